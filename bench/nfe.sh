#!/usr/bin/env bash
# The invoice beside the count: adds to the demo data set of bench/etiquetas.sh
# (BENCH_LABELS_DB, default bench_labels), once, order 99001 of 2,000 lines of 2,000
# materials with a closed check that counted every line; then runs build/bench/bench_nfe,
# which prints reading a 990-item invoice XML alone, importing it (read, check, store)
# beside the bare insert of the same bytes, and the three-way view of that check (goal
# < 300 ms each).
. "$(dirname "$0")/common.sh"
use_labels_db
require_program bench_nfe

psql_admin -d "$db" -q -f - <<'SQL'
do $$
declare
    ano numeric := extract(year from current_date);
begin
    if exists (select 1 from tavro_mat.ordem_compra where numero_ordem_compra = 99001) then
        return;
    end if;
    insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida)
    select 900000 + g, 'MATERIAL DE BANCADA ' || g, case when g % 10 = 0 then 'CX' else 'UN' end
      from generate_series(1, 2000) g;
    insert into tavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor,
                                        data_emissao, previsao_entrega, aprovado)
    values (ano, 99001, 1, 20, current_date - 5, current_date, 'S');
    insert into tavro_mat.item_ordem_compra (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material,
                                             quantidade, codigo_unidade_medida)
    select ano, 99001, g, 900000 + g, 10 + g % 7, case when g % 10 = 0 then 'CX' else 'UN' end
      from generate_series(1, 2000) g;
    insert into tavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao,
                                                 codigo_fornecedor_nota, chave_acesso_nfe, numero_nota_entrada, serie)
    values (99001, ano, 99001, 'F', 20, '43261212345678000195550010000990011000990012', 99001, '1');
    insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc,
                                                      ano_ordem_compra, numero_ordem_compra, codigo_material,
                                                      quantidade_conferida, origem)
    select 99000000 + g, 99001, ano, 99001, 900000 + g, 10 + g % 7 - case when g % 50 = 0 then 1 else 0 end, 'A'
      from generate_series(1, 2000) g;
end $$;
-- the invoices an earlier run stored
delete from tavro_mat.xml_nfe where origem = 'bench' or numero_nota = 99001;
vacuum analyze tavro_mat.item_ordem_compra;
vacuum analyze tavro_mat.item_conferencia_fisica_oc;
SQL
BENCH_LABELS_DB="$db" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_nfe"
