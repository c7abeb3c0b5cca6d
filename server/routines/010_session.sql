-- Connection-private views over the session-keyed tables (see tavro.session_key()).
-- Each connection sees, inserts, changes and deletes only its own rows.

create or replace view tavro.tavro_session as
    select name, c_value, n_value, d_value
      from tavro.tavro_session_data
     where session_key = tavro.session_key()
    with cascaded check option;

create or replace view tavro.clausula_in as
    select chave, numero, data, caracter
      from tavro.clausula_in_data
     where session_key = tavro.session_key()
    with cascaded check option;

create or replace view tavro_fis.inconsistencia_contabilizacao as
    select codigo_empresa, data, chave, especie, documento, descricao_erro
      from tavro_fis.inconsistencia_contabilizacao_data
     where session_key = tavro.session_key()
    with cascaded check option;

-- Rows left behind by connections that no longer exist are removed whenever a host
-- writes its session parameters, so the private tables do not grow without end.
create or replace function tavro.purge_dead_sessions() returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    delete from tavro.tavro_session_data d
     where not exists (select 1 from pg_stat_get_activity(null) a
                        where a.pid::text || '@' || extract(epoch from a.backend_start)::text
                              = d.session_key);
    delete from tavro.clausula_in_data d
     where not exists (select 1 from pg_stat_get_activity(null) a
                        where a.pid::text || '@' || extract(epoch from a.backend_start)::text
                              = d.session_key);
    delete from tavro_fis.inconsistencia_contabilizacao_data d
     where not exists (select 1 from pg_stat_get_activity(null) a
                        where a.pid::text || '@' || extract(epoch from a.backend_start)::text
                              = d.session_key);
end
$$;

create or replace function tavro.tavro_session_after_insert() returns trigger
language plpgsql as $$
begin
    perform tavro.purge_dead_sessions();
    return null;
end
$$;

drop trigger if exists tavro_session_purge on tavro.tavro_session_data;
create trigger tavro_session_purge after insert on tavro.tavro_session_data
    for each statement execute function tavro.tavro_session_after_insert();
