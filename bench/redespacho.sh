#!/usr/bin/env bash
# The redispatch detail window on an order with 2,000 redispatch items: adds to the large
# data set a redispatched order of company 101, due today, with 2,000 materials (once; a
# second run finds it), then runs build/bench/bench_redespacho. Loads the data set first
# when it is missing (BENCH_ORDERS orders, default one million).
. "$(dirname "$0")/../scripts/common.sh"
db="${BENCH_DB:-bench_large}"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env
if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    BENCH_KEEP=1 "$ROOT_DIR/bench/load_data.sh" "${BENCH_ORDERS:-1000000}"
fi
[ -x "$ROOT_DIR/build/bench/bench_redespacho" ] || die "build the benchmarks first (scripts/build.sh bench_redespacho)"

psql_admin -d "$db" -f - <<'SQL'
do $$
declare
    ano int := extract(year from current_date);
    numero int := 9000002;      -- above the generated orders
begin
    if exists (select 1 from tavro_mat.ordem_compra where ano_ordem_compra = ano and numero_ordem_compra = numero) then
        return;
    end if;
    insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida)
    select 800000 + g, 'MATERIAL DE CONFERENCIA ' || g, m.codigo_unidade_medida
      from generate_series(1, 2000) g
     cross join (select codigo_unidade_medida from tavro_mat.material where codigo_material = 1001) m
    on conflict do nothing;
    insert into tavro_mat.ordem_compra
           (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
            data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, situacao_redespacho,
            usuario_criacao, data_criacao)
    values (ano, numero, 101, 20, 'RD-2000-ITENS', current_date - 10, current_date, 'S', current_date - 9, 1, 'P',
            'demo', current_date - 10);
    insert into tavro_mat.item_ordem_compra
           (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade, codigo_unidade_medida, preco_unitario)
    select ano, numero, g, m.codigo_material, 5, m.codigo_unidade_medida, 2.5
      from generate_series(1, 2000) g
      join tavro_mat.material m on m.codigo_material = 800000 + g;
end $$;
analyze tavro_mat.ordem_compra_redespacho;
SQL
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_redespacho"
