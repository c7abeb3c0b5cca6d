-- Helpers for generating consistent demo data (valid CNPJ, CPF and NF-e access keys).
-- They live in pg_temp and vanish with the loading session.

-- Check digit of a NF-e access key: weights 2..9 from the right, modulo 11.
create function pg_temp.dv_mod11(p text) returns text language plpgsql immutable as $$
declare
    soma int := 0; peso int := 2; r int;
begin
    for i in reverse length(p)..1 loop
        soma := soma + substr(p, i, 1)::int * peso;
        peso := case when peso = 9 then 2 else peso + 1 end;
    end loop;
    r := soma % 11;
    return case when r < 2 then '0' else (11 - r)::text end;
end $$;

-- CNPJ digits (14) from the 8-digit root and the 4-digit branch.
create function pg_temp.cnpj(p_raiz text, p_filial text) returns text language plpgsql immutable as $$
declare
    base text := lpad(p_raiz, 8, '0') || lpad(p_filial, 4, '0');
    d1 text; d2 text;
begin
    d1 := pg_temp.dv_mod11(base);
    d2 := pg_temp.dv_mod11(base || d1);
    return base || d1 || d2;
end $$;

-- CPF digits (11) from its first nine digits.
create function pg_temp.cpf(p_base text) returns text language plpgsql immutable as $$
declare
    base text := lpad(p_base, 9, '0'); s int; d1 int; d2 int;
begin
    s := 0;
    for i in 1..9 loop s := s + substr(base, i, 1)::int * (11 - i); end loop;
    d1 := case when s % 11 < 2 then 0 else 11 - s % 11 end;
    s := 0;
    for i in 1..9 loop s := s + substr(base, i, 1)::int * (12 - i); end loop;
    s := s + d1 * 2;
    d2 := case when s % 11 < 2 then 0 else 11 - s % 11 end;
    return base || d1 || d2;
end $$;

-- A model-55 access key: state 43 (RS), issue year and month, issuer, series, number,
-- emission type 1, an 8-digit code, check digit.
create function pg_temp.chave_nfe(p_emissao date, p_cnpj text, p_serie int, p_numero int)
returns text language plpgsql immutable as $$
declare
    k text;
begin
    k := '43' || to_char(p_emissao, 'YYMM') || lpad(p_cnpj, 14, '0') || '55' ||
         lpad(p_serie::text, 3, '0') || lpad(p_numero::text, 9, '0') || '1' ||
         lpad(((p_numero * 7919) % 100000000)::text, 8, '0');
    return k || pg_temp.dv_mod11(k);
end $$;
