-- Session state and small shared functions of schema tavro.

-- Current company of the session (a session setting, like a package variable).
create or replace function tavro.pkg_tavro_set_empresa(p_empresa numeric) returns void
language plpgsql as $$
begin
    perform set_config('tavro.empresa', coalesce(p_empresa::text, ''), false);
end
$$;

create or replace function tavro.pkg_tavro_get_empresa() returns numeric
language sql stable as $$
    select nullif(current_setting('tavro.empresa', true), '')::numeric
$$;

-- National-language settings the application expects of a session: day/month/year
-- dates and ISO output.
create or replace function tavro.set_nls_parameters() returns void
language plpgsql as $$
begin
    perform set_config('DateStyle', 'ISO, DMY', false);
    perform set_config('IntervalStyle', 'postgres', false);
end
$$;

-- 1 when the session's user may work for the company, else 0.
create or replace function tavro.permissao_empresa(p_codigo_empresa numeric) returns numeric
language sql stable as $$
    select case when exists (select 1 from tavro.usuario_empresa u
                              where u.usuario = session_user
                                and u.codigo_empresa = p_codigo_empresa)
                then 1 else 0 end::numeric
$$;

-- Digits of a text; null when there are none (an empty text is null, as the
-- application has always treated it).
create or replace function tavro.so_numero(p_texto text) returns text
language sql immutable parallel safe as $$
    select nullif(regexp_replace(p_texto, '[^0-9]', '', 'g'), '')
$$;

-- 12.345.678/0001-99; a value with more than 14 digits is returned as typed.
create or replace function tavro.formata_cnpj(p_texto text) returns text
language plpgsql immutable parallel safe as $$
declare
    d text := tavro.so_numero(p_texto);
begin
    if d is null or length(d) > 14 then
        return p_texto;
    end if;
    d := lpad(d, 14, '0');
    return substr(d, 1, 2) || '.' || substr(d, 3, 3) || '.' || substr(d, 6, 3) || '/' ||
           substr(d, 9, 4) || '-' || substr(d, 13, 2);
end
$$;

-- 123.456.789-01; a value with more than 11 digits is returned as typed.
create or replace function tavro.formata_cpf(p_texto text) returns text
language plpgsql immutable parallel safe as $$
declare
    d text := tavro.so_numero(p_texto);
begin
    if d is null or length(d) > 11 then
        return p_texto;
    end if;
    d := lpad(d, 11, '0');
    return substr(d, 1, 3) || '.' || substr(d, 4, 3) || '.' || substr(d, 7, 3) || '-' ||
           substr(d, 10, 2);
end
$$;
