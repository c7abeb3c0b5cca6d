-- What each production order has produced so far, per product and item: boxes, pieces
-- and weight. The boxes' own triggers keep it (see the routines), so the checks of a
-- label read a few rows instead of every box of a large order. Only those triggers
-- write it.
create table tavro_pcp.producao_tabela_pcp (
    id_tabela_pcp      numeric(10) not null,
    sequencial_produto numeric(10),
    id_item_tabela_pcp numeric(10),
    caixas             bigint not null default 0,
    quantidade         numeric not null default 0,
    peso               numeric not null default 0,
    constraint producao_tabela_pcp_chave
        unique nulls not distinct (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp)
);

insert into tavro_pcp.producao_tabela_pcp
       (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, caixas, quantidade, peso)
select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp,
       count(*), coalesce(sum(quantidade), 0), coalesce(sum(peso), 0)
  from tavro_pcp.lote_entrada
 where id_tabela_pcp is not null
 group by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp;
