-- Connection-private views over the session-keyed tables (see tavro.session_key()).
-- Each connection sees, inserts, changes and deletes only its own rows.

-- The key of the calling connection's private rows: the backend's pid and a random
-- token drawn on the session's first use and kept in a session setting. Both are
-- readable by every role for its own session, also after SET ROLE (the backend's start
-- time is not: PostgreSQL shows it only to the session's own login role). The token
-- keeps a later connection that happens to get the same pid away from rows left behind
-- by an earlier one. Stable within a statement; not parallel safe, since it reads the
-- backend's pid and may write the session setting.
create or replace function tavro.session_key() returns text
language plpgsql stable parallel unsafe as $$
declare
    token text := current_setting('tavro.session_token', true);
begin
    if token is null or token = '' then
        token := replace(gen_random_uuid()::text, '-', '');
        perform set_config('tavro.session_token', token, false);
    end if;
    return pg_backend_pid()::text || '@' || token;
end
$$;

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
-- writes its session parameters, so the private tables do not grow without end. A key
-- names its connection by the backend's pid (the part before the '@').
create or replace function tavro.purge_dead_sessions() returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    delete from tavro.tavro_session_data d
     where split_part(d.session_key, '@', 1) not in (select a.pid::text from pg_stat_get_activity(null) a);
    delete from tavro.clausula_in_data d
     where split_part(d.session_key, '@', 1) not in (select a.pid::text from pg_stat_get_activity(null) a);
    delete from tavro_fis.inconsistencia_contabilizacao_data d
     where split_part(d.session_key, '@', 1) not in (select a.pid::text from pg_stat_get_activity(null) a);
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
