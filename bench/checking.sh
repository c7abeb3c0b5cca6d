#!/usr/bin/env bash
# The purchase checking window on checks of 2,000 and of 10,000 items: adds to the large
# data set two orders of company 101, due today, with materials of their own, releases
# them and generates their checks through tavro_mat.gera_conferencia_fisica_oc (once; a
# second run finds them), then runs build/bench/bench_checking. Loads the data set first when it is
# missing (BENCH_ORDERS orders, default one million).
. "$(dirname "$0")/../scripts/common.sh"
db="${BENCH_DB:-bench_large}"
"$ROOT_DIR/scripts/db-start.sh" --no-demo >/dev/null
load_db_env
if ! psql_admin -d postgres -tAc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    BENCH_KEEP=1 "$ROOT_DIR/bench/load_data.sh" "${BENCH_ORDERS:-1000000}"
fi
[ -x "$ROOT_DIR/build/bench/bench_checking" ] || die "build the benchmarks first (scripts/build.sh bench_checking)"

# One check per size: order 9000001 with 2,000 items, 9000002 with 10,000.
psql_admin -d "$db" -f "$ROOT_DIR/server/demo/functions.sql" -f - <<'SQL'
do $$
declare
    ano int := extract(year from current_date);
    numero int;
    itens int;
begin
    foreach numero in array array[9000001, 9000002] loop
        itens := case numero when 9000001 then 2000 else 10000 end;
        if exists (select 1 from tavro_mat.conferencia_fisica_oc
                    where ano_ordem_compra = ano and numero_ordem_compra = numero) then
            continue;
        end if;
        insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida)
        select 800000 + g, 'MATERIAL DE CONFERENCIA ' || g, m.codigo_unidade_medida
          from generate_series(1, itens) g
         cross join (select codigo_unidade_medida from tavro_mat.material where codigo_material = 1001) m
        on conflict do nothing;
        insert into tavro_mat.ordem_compra
               (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
                data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, usuario_criacao, data_criacao)
        values (ano, numero, 101, 20, 'PC-' || itens || '-ITENS', current_date - 10, current_date, 'S', current_date - 9, 0,
                'demo', current_date - 10);
        insert into tavro_mat.item_ordem_compra
               (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade, codigo_unidade_medida, preco_unitario)
        select ano, numero, g, m.codigo_material, 5, m.codigo_unidade_medida, 2.5
          from generate_series(1, itens) g
          join tavro_mat.material m on m.codigo_material = 800000 + g;
        insert into tavro_mat.liberacao_confere_fisica
               (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra, placa_veiculo, nome_motorista,
                usuario_liberacao, data_liberacao)
        values (numero, ano, numero, 'BBB 2B22', 'MOTORISTA', 'demo', localtimestamp(0));
        perform tavro_mat.gera_conferencia_fisica_oc(ano, numero, numero);
    end loop;
end $$;
-- invoice data that passes the closing rules: a valid access key of the purchase supplier
update tavro_mat.conferencia_fisica_oc c
   set chave_acesso_nfe = pg_temp.chave_nfe(current_date, f.cgc, 1, (c.numero_ordem_compra - 8910000)::int),
       numero_nota_entrada = c.numero_ordem_compra, serie = '001', codigo_fornecedor_nota = f.codigo_fornecedor
  from tavro_mat.fornecedor f
 where f.codigo_fornecedor = 20 and c.numero_ordem_compra in (9000001, 9000002)
   and c.ano_ordem_compra = extract(year from current_date);
analyze tavro_mat.item_conferencia_fisica_oc;
analyze tavro_mat.material;
SQL
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_checking"
