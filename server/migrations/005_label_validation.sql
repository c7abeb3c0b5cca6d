-- Label validation: what a traced receiving item shows besides its weights, how a
-- family's composition is listed, and the indexes the validation queries go through.

-- The traced receiving item as received: the sanitary inspection code, the document it
-- came with, its dates and the supplier's lot.
alter table tavro_pcp.recepcao_item_rastreado
    add column sif            varchar(10),
    add column tipo_documento varchar(10),
    add column documento      varchar(20),
    add column data_producao  timestamp,
    add column data_validade  timestamp,
    add column lote           varchar(30);

-- A row names either a group (id_grupo_composicao) or a product (sequencial_produto)
-- whose pieces make up the products of the group id_grupo.
comment on table tavro_pcp.familia_composicao_produto is
    'Groups or products whose pieces make up the products of a group';
create index familia_composicao_grupo on tavro_pcp.familia_composicao_produto (id_grupo);

-- The heads of a slaughter line are the day's carcasses, found through their purchase
-- and lot.
create index ordem_producao_tabela_pcp on tavro_pcp.ordem_producao (id_tabela_pcp);
create index ordem_compra_gado_abate on tavro_pec.ordem_compra_gado (codigo_empresa, data_abate);
create index lote_abate_ordem_compra_gado on tavro_pec.lote_abate (id_ordem_compra_gado);
create index carcaca_pesagem_lote on tavro_pec.carcaca_pesagem (id_lote_abate);
create index destino_abate_ordem_venda on tavro_pec.destino_abate (id_ordem_venda);
create index entrada_desossa_retorno_ordem on tavro_pec.entrada_desossa_retorno (id_ordem_producao);
