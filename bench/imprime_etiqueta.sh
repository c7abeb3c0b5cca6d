#!/usr/bin/env bash
# The checking label window printing 1,000 labels: adds to the demo data set of
# bench/etiquetas.sh (BENCH_LABELS_DB, default bench_labels) a checked order of company 1
# with 200 materials that have an outgoing barcode (once), then runs
# build/bench/bench_imprime_etiqueta: 5 labels of each material to a local raw TCP printer.
. "$(dirname "$0")/common.sh"
use_labels_db
require_program bench_imprime_etiqueta
psql_admin -d "$db" -f - <<'SQL'
do $$
declare
    ano int := extract(year from current_date);
    numero int := 9000003;
    liberacao numeric := 9000003;
begin
    if exists (select 1 from tavro_mat.ordem_compra where ano_ordem_compra = ano and numero_ordem_compra = numero) then
        -- made on an earlier day: due today again, so the window lists it
        update tavro_mat.ordem_compra set previsao_entrega = current_date
         where ano_ordem_compra = ano and numero_ordem_compra = numero;
        return;
    end if;
    insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida)
    select 820000 + g, 'MATERIAL COM ETIQUETA ' || g, m.codigo_unidade_medida
      from generate_series(1, 200) g
     cross join (select codigo_unidade_medida from tavro_mat.material where codigo_material = 1001) m
    on conflict do nothing;
    insert into tavro_mat.material_saida_codbarras (codigo_material, codigo_empresa, tipo_codigo_barra)
    select 820000 + g, 1, 1 from generate_series(1, 200) g on conflict do nothing;
    insert into tavro_mat.ordem_compra
           (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
            data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, usuario_criacao, data_criacao)
    values (ano, numero, 1, 20, 'PC-ETIQUETAS', current_date - 10, current_date, 'S', current_date - 9, 0,
            'demo', current_date - 10);
    insert into tavro_mat.item_ordem_compra
           (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade, codigo_unidade_medida, preco_unitario)
    select ano, numero, g, 820000 + g, 5, m.codigo_unidade_medida, 2.5
      from generate_series(1, 200) g
     cross join (select codigo_unidade_medida from tavro_mat.material where codigo_material = 1001) m;
    insert into tavro_mat.liberacao_confere_fisica
           (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra, placa_veiculo, nome_motorista,
            usuario_liberacao, data_liberacao)
    values (liberacao, ano, numero, 'CCC 3C33', 'MOTORISTA', 'demo', localtimestamp(0));
    perform tavro_mat.gera_conferencia_fisica_oc(ano, numero, liberacao);
    update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5
     where ano_ordem_compra = ano and numero_ordem_compra = numero;
    update tavro_mat.conferencia_fisica_oc set situacao = 'F', usuario_fechamento = 'demo', data_fechamento = localtimestamp(0)
     where ano_ordem_compra = ano and numero_ordem_compra = numero;
end $$;
SQL
BENCH_LABELS_DB="$db" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT_DIR/build/bench/bench_imprime_etiqueta"
