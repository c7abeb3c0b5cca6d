#!/usr/bin/env bash
# Label validation on a large production order: adds to the demo data set of
# bench/etiquetas.sh (BENCH_LABELS_DB, default bench_labels) production order 9001 of a
# deboning line with 3,000 heads weighed and 50,000 boxes of four products (and 150,000
# boxes of another order beside them), once; then runs build/bench/bench_validacao, which
# prints the remaining-pieces query (goal < 20 ms) and a whole label validation.
. "$(dirname "$0")/common.sh"
use_labels_db
require_program bench_validacao

psql_admin -d "$db" -q -f - <<'SQL'
do $$
begin
    if exists (select 1 from tavro_pcp.tabela_pcp where id_tabela_pcp = 9001) then
        return;
    end if;
    insert into tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, data_programacao, situacao)
    values (9001, 1, 1, current_date, 'I'), (9002, 1, 1, current_date - 1, 'C');
    insert into tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                           quantidade_produzir, quantidade_produzida, tolerancia, fator_rastreabilidade_desossa)
    select 9000 + p, 9001, p, 'A', 10000000, 0, 5, case p when 1 then 40 when 2 then 20 else 1 end from generate_series(1, 4) p
    union all
    select 9100 + p, 9002, p, 'C', 10000000, 0, 5, 1 from generate_series(1, 4) p;
    insert into tavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa, data_producao)
    select 9000 + o, 9001, 1, current_date from generate_series(1, 30) o;
    insert into tavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, peso, data_pesagem)
    select 9000000 + g, 9001 + g % 30, 3, 20, current_date from generate_series(1, 3000) g;
    insert into tavro_pcp.familia_composicao_produto (id_familia_composicao_produto, id_grupo, id_grupo_composicao)
    values (9001, 1, 2) on conflict do nothing;
    -- 50,000 boxes on order 9001: 30,000 of product 1, 10,000 of 2, 8,000 of 3, 2,000 of 4
    insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
                                        id_tabela_pcp, id_item_tabela_pcp, data_producao)
    select 9000000 + g, 'PC' || g, p, 10, 1, 9001, 9000 + p, current_date
      from (select g, case when g <= 30000 then 1 when g <= 40000 then 2 when g <= 48000 then 3 else 4 end p
              from generate_series(1, 50000) g) s;
    insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
                                        id_tabela_pcp, id_item_tabela_pcp, data_producao)
    select 9100000 + g, 'PD' || g, 1 + g % 4, 10, 1, 9002, 9101 + g % 4, current_date - 1
      from generate_series(1, 150000) g;
end $$;
vacuum analyze tavro_pcp.lote_entrada;
vacuum analyze tavro_pec.pesagem_desossa;
vacuum analyze tavro_pcp.ordem_producao;
vacuum analyze tavro_pcp.producao_tabela_pcp;
SQL
BENCH_LABELS_DB="$db" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_validacao"
