-- Online accounting and its inconsistencies.
-- Documents wait in contabilizacao_pendente until they are accounted; a document can
-- be accounted when its company has a complete rule (debit and credit accounts) for
-- its kind and its value is positive. When accounting fails the error text carries
-- the marker CTB_ONLINE; the application then asks for the list of problems
-- (grava_inconsistencia), shows it and clears it (zera_inconsistencia).

create or replace function tavro_fis.inconsistencias_pendentes(p_codigo_empresa numeric)
returns table (codigo_empresa numeric, data timestamp, chave numeric, especie varchar,
               documento varchar, descricao_erro varchar)
language sql stable as $$
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento,
           (case
                when r.especie is null then
                    'Não existe regra contábil para a espécie ' || p.especie ||
                    ' na empresa ' || p.codigo_empresa || '.'
                when r.conta_debito is null then
                    'Conta débito não informada na regra contábil da espécie ' || p.especie || '.'
                when r.conta_credito is null then
                    'Conta crédito não informada na regra contábil da espécie ' || p.especie || '.'
                else
                    'Valor do documento deve ser maior que zero.'
            end)::varchar
      from tavro_fis.contabilizacao_pendente p
      left join tavro_fis.regra_contabil r
             on r.codigo_empresa = p.codigo_empresa and r.especie = p.especie
     where (p_codigo_empresa is null or p.codigo_empresa = p_codigo_empresa)
       and (r.especie is null or r.conta_debito is null or r.conta_credito is null
            or p.valor <= 0)
$$;

-- Accounts the current company's waiting documents, or fails with CTB_ONLINE. The
-- waiting documents are not the application's to remove: this runs with the owner's
-- rights, for a current company the session's login may use.
create or replace function tavro_fis.pkg_contabilizacao_online_contabiliza() returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    empresa numeric := tavro.pkg_tavro_get_empresa();
    problemas integer;
begin
    if empresa is null or tavro.permissao_empresa(empresa) <> 1 then
        raise exception 'O usuário % não pode contabilizar a empresa %.', session_user, coalesce(empresa::text, '(nenhuma)')
            using errcode = '42501';
    end if;
    select count(*) into problemas from tavro_fis.inconsistencias_pendentes(empresa);
    if problemas > 0 then
        raise exception 'CTB_ONLINE: a contabilização on-line encontrou % inconsistência(s).', problemas;
    end if;
    delete from tavro_fis.contabilizacao_pendente p
     where empresa is null or p.codigo_empresa = empresa;
end
$$;

-- Stores, for this connection, the problems that keep the current company's documents
-- from being accounted.
create or replace function tavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia() returns void
language plpgsql as $$
begin
    delete from tavro_fis.inconsistencia_contabilizacao;
    insert into tavro_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select i.codigo_empresa, i.data, i.chave, i.especie, i.documento, i.descricao_erro
      from tavro_fis.inconsistencias_pendentes(tavro.pkg_tavro_get_empresa()) i;
end
$$;

-- Forgets this connection's stored problems.
create or replace function tavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia() returns void
language plpgsql as $$
begin
    delete from tavro_fis.inconsistencia_contabilizacao;
end
$$;
