-- Rights of the application's roles, re-applied after every change of the schema. Every
-- right is taken away first and given again here, so this file is the whole story
-- (ARCHITECTURE.md has the table of what each right is for). Rows are further limited by
-- the policies of routines/090_rights.sql (a login's companies).
do $$
declare
    esquemas constant text := 'tavro, tavro_fis, tavro_mat, tavro_pcp, tavro_ven, tavro_pec';
begin
    execute 'revoke all on all tables in schema ' || esquemas || ' from public, tavro_user, tavro_administrador';
    execute 'revoke all on all sequences in schema ' || esquemas || ' from public, tavro_user, tavro_administrador';
    execute 'grant usage on schema ' || esquemas || ' to tavro_user, tavro_administrador';
    -- Reading: the windows read the ERP's master data, orders and checks, and a label
    -- layout's own SQL may read any of it. Company rows are filtered by the policies.
    execute 'grant select on all tables in schema ' || esquemas || ' to tavro_user, tavro_administrador';
    execute 'grant execute on all functions in schema ' || esquemas || ' to tavro_user, tavro_administrador';
end
$$;
-- The module checks the schema's version when it connects.
grant select on public.schema_migration to tavro_user, tavro_administrador;

-- Connection-private rows are reached only through their views, which filter by the
-- caller's session: the tables behind them stay closed.
revoke all on tavro.tavro_session_data, tavro.clausula_in_data,
              tavro_fis.inconsistencia_contabilizacao_data from tavro_user, tavro_administrador;
grant insert, delete on tavro.tavro_session, tavro.clausula_in, tavro_fis.inconsistencia_contabilizacao
    to tavro_user, tavro_administrador;

---------------------------------------------------------------------------------------
-- What the checking module writes
---------------------------------------------------------------------------------------
-- Releases: made and undone by the workspace; the check generated for one is linked to it.
grant insert, delete, update (id_conferencia_fisica_oc) on tavro_mat.liberacao_confere_fisica to tavro_user;
-- Checks: generated per release; the window writes the invoice data, the situation and
-- who closed it (the server stamps the login). Versions are the server's.
grant insert (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao,
              id_liberacao_confere_fisica, usuario_criacao, data_criacao),
      update (numero_nota_entrada, serie, codigo_fornecedor_nota, chave_acesso_nfe, sequencial_nota_entrada,
              situacao, usuario_fechamento, data_fechamento)
    on tavro_mat.conferencia_fisica_oc to tavro_user;
-- Counted items: generated, counted, manual rows added and removed.
grant insert (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,
              codigo_material, quantidade_conferida, origem, nome_material, unidade_medida),
      update (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,
              codigo_material, quantidade_conferida, nome_material, unidade_medida,
              old_nome_material, old_unidade_medida),
      delete
    on tavro_mat.item_conferencia_fisica_oc to tavro_user;
-- Redispatch counts: their rows generated and counted, the order's redispatch closed or
-- re-opened (locking the order row for it).
grant insert (ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade_conferida),
      update (quantidade_conferida)
    on tavro_mat.ordem_compra_redespacho to tavro_user;
grant update (situacao_redespacho, usuario_fechamento_redespacho, data_fechamento_redespacho)
    on tavro_mat.ordem_compra to tavro_user;
-- The label print log: a row when a print starts, its counts as its labels end; who and
-- when are the server's.
grant insert (id_registro_impressao_etiqueta, ano_ordem_compra, numero_ordem_compra, codigo_material,
              id_layout_exp, porta, estacao, etiquetas_pedidas),
      update (etiquetas_enviadas, etiquetas_com_falha, falha)
    on tavro_mat.registro_impressao_etiqueta to tavro_user;

-- Boxes of the label runs: numbered and recorded, marked as second copies or
-- reprocessed, cancelled (the cancel routine removes the box; its trigger keeps a record).
grant insert, delete, update (segunda_via, reprocessamento, cancelado) on tavro_pcp.lote_entrada to tavro_user;
grant insert on tavro_pcp.lote_entrada_nao_impresso to tavro_user;
grant insert, update (quantidade_peca) on tavro_pcp.lote_entrada_lote_abate to tavro_user;
grant insert (id_lote_entrada, id_motivo_segunda_via, estacao) on tavro_pcp.segunda_via to tavro_user;
grant insert on tavro_pcp.producao_automatica to tavro_user;
grant insert, delete on tavro_pcp.conta_corrente_lote to tavro_user;
grant update (id_lote_entrada) on tavro_pcp.etiqueta_interna, tavro_pcp.item_prateleira to tavro_user;
-- A production order's item finished by its last label; a slaughter record printed.
grant update (situacao) on tavro_pcp.item_tabela_pcp to tavro_user;
grant update (imprimiu, segunda_via, usuario_segunda_via) on tavro_pec.registro_abate to tavro_user;

-- A save's token, written in its transaction and looked up by inserting it again after a
-- lost commit (old ones are removed by tavro.purga_gravacoes_confirmadas).
do $$
begin
    if to_regclass('tavro.gravacao_confirmada') is not null then
        grant insert on tavro.gravacao_confirmada to tavro_user;
    end if;
end
$$;

-- Numbers drawn by the module's statements, its routines and its columns' defaults
-- (and read back).
grant usage, select on sequence tavro_mat.sq_liberacao_confere_fisica, tavro_mat.sq_conferencia_fisica_oc,
                        tavro_mat.sq_item_conferencia_fisica_oc, tavro_mat.sq_ordem_compra_redespacho,
                        tavro_mat.sq_registro_impressao_etiqueta,
                        tavro_pcp.sq_lote_entrada, tavro_pcp.sq_lote_entrada_lote_abate,
                        tavro_pcp.sq_producao_automatica, tavro_pcp.sq_numero_caixa, tavro_pcp.sq_segunda_via,
                        tavro_pcp.sq_conta_corrente_lote, tavro_pcp.sq_lote_entrada_nao_impresso
    to tavro_user;

-- Stored invoice XML, supplier codes and a layout's date of use are written only through
-- their routines (routines/090_rights.sql, 060_ven.sql), which check the caller. Routines
-- that run with their owner's rights are for the application's roles only.
do $$
declare
    rotina regprocedure;
begin
    for rotina in
        select p.oid::regprocedure
          from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where p.prosecdef
           and n.nspname in ('tavro', 'tavro_fis', 'tavro_mat', 'tavro_pcp', 'tavro_ven', 'tavro_pec')
    loop
        execute format('revoke execute on function %s from public', rotina);
        execute format('grant execute on function %s to tavro_user, tavro_administrador', rotina);
    end loop;
end
$$;

---------------------------------------------------------------------------------------
-- What the site's administrators maintain
---------------------------------------------------------------------------------------
-- Who may use which company and how the workspace opens for them; label layouts and
-- their fields; box numbering; unit conversions; supplier codes; printers and scales;
-- material and lot parameters of the labels.
grant insert, update, delete on tavro.usuario_empresa, tavro_mat.parametro_mat_conf_cega,
                                tavro_ven.layout_exp, tavro_ven.layout_exp_registro, tavro_ven.layout_exp_campo,
                                tavro_pcp.parametro_numero_etiqueta, tavro_mat.conversao_unidade_medida,
                                tavro_mat.material_fornecedor_nfe, tavro_pcp.parametro_balanca,
                                tavro_mat.parametro_materiais, tavro_pcp.parametro_lote
    to tavro_administrador;
do $$
begin
    if to_regclass('tavro_ven.sq_layout_exp') is not null then
        grant usage on sequence tavro_ven.sq_layout_exp to tavro_administrador;
    end if;
    if to_regclass('tavro_ven.sq_layout_exp_registro') is not null then
        grant usage on sequence tavro_ven.sq_layout_exp_registro to tavro_administrador;
    end if;
    if to_regclass('tavro_ven.sq_layout_exp_campo') is not null then
        grant usage on sequence tavro_ven.sq_layout_exp_campo to tavro_administrador;
    end if;
end
$$;
grant usage on sequence tavro_pcp.sq_parametro_balanca, tavro_pcp.sq_parametro_lote to tavro_administrador;
