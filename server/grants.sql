-- Rights of the application role, re-applied after every change of the schema.
grant usage on schema tavro, tavro_fis, tavro_mat, tavro_pcp, tavro_ven, tavro_pec to tavro_user;
grant select, insert, update, delete on all tables in schema tavro, tavro_fis, tavro_mat, tavro_pcp, tavro_ven, tavro_pec to tavro_user;
grant usage, select on all sequences in schema tavro, tavro_fis, tavro_mat, tavro_pcp, tavro_ven, tavro_pec to tavro_user;
grant execute on all functions in schema tavro, tavro_fis, tavro_mat, tavro_pcp, tavro_ven, tavro_pec to tavro_user;
-- The module checks the schema's version when it connects.
grant select on public.schema_migration to tavro_user;

-- Connection-private rows are reached only through their views, which filter by the
-- caller's session: the tables behind them stay closed to the application.
revoke all on tavro.tavro_session_data, tavro.clausula_in_data,
              tavro_fis.inconsistencia_contabilizacao_data from tavro_user;

-- Boxes whose label was not printed are recorded by the delete trigger of lote_entrada;
-- the record is kept as written.
revoke update, delete on tavro_pcp.lote_entrada_nao_impresso from tavro_user;

-- The production totals of the orders are kept by the boxes' triggers alone.
revoke insert, update, delete on tavro_pcp.producao_tabela_pcp from tavro_user;

-- The label print log is what the label runs did: a row written when a print starts and
-- its counts added to as its labels end; nobody rewrites or removes it.
revoke update, delete on tavro_mat.registro_impressao_etiqueta from tavro_user;
grant update (etiquetas_enviadas, etiquetas_com_falha, falha) on tavro_mat.registro_impressao_etiqueta to tavro_user;

-- A stored invoice XML is the document as received: kept, never rewritten or removed by
-- the application. (Guarded: these rights are also applied over a schema that an older
-- package's migrations left without the table.)
do $$
begin
    if to_regclass('tavro_mat.xml_nfe') is not null then
        revoke update, delete on tavro_mat.xml_nfe from tavro_user;
        -- who stored it and when are the server's to write
        revoke insert on tavro_mat.xml_nfe from tavro_user;
        grant insert (chave_acesso_nfe, documento, numero_nota, serie, cnpj_emitente, cnpj_destinatario, origem)
            on tavro_mat.xml_nfe to tavro_user;
    end if;
end
$$;
