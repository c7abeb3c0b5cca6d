-- A large data set for the benchmarks, on top of the demo data: :orders purchase
-- orders (psql variable, default set by the caller) over 20 companies and five years
-- up to today, three items each, releases for about 70%, checks with items for about
-- half of those, and an incoming invoice for each check.

insert into tavro_fis.empresa (codigo_empresa, razao_social, cnpj, uf)
select 100 + c, 'EMPRESA DE CARGA ' || c, lpad((11222333000100 + c)::text, 14, '0'), 'RS'
  from generate_series(1, 20) c;

insert into tavro.usuario_empresa (usuario, codigo_empresa)
select 'demo', 100 + c from generate_series(1, 20) c;

insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir)
select 100 + c, 'demo', 1, 1 from generate_series(1, 20) c;

insert into tavro_mat.ordem_compra
       (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
        data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, situacao_redespacho,
        usuario_criacao, data_criacao)
select extract(year from p.previsao), 100000 + g, 101 + g % 20, 20 + g % 6, 'PC-' || g,
       p.previsao - interval '10 days', p.previsao,
       case when g % 23 = 0 then 'N' else 'S' end, p.previsao - interval '9 days',
       case when g % 17 = 1 then 1 else 0 end,
       case when g % 17 = 1 then (array['P', 'F', 'A', 'R', 'C'])[1 + g % 5] end,
       'demo', p.previsao - interval '10 days'
  from generate_series(1, :orders) g,
       lateral (select current_date - ((g * 7) % 1826) * interval '1 day' as previsao) p;

insert into tavro_mat.item_ordem_compra
       (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade, codigo_unidade_medida, preco_unitario)
select oc.ano_ordem_compra, oc.numero_ordem_compra, k, m.codigo_material, 10 * k, m.codigo_unidade_medida, 1.5
  from tavro_mat.ordem_compra oc
 cross join generate_series(1, 3) k
  join tavro_mat.material m on m.codigo_material = 1001 + (oc.numero_ordem_compra + k * 4) % 14
 where oc.numero_ordem_compra > 100000;

insert into tavro_mat.liberacao_confere_fisica
       (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra, placa_veiculo, nome_motorista,
        usuario_liberacao, data_liberacao)
select 1000000 + oc.numero_ordem_compra, oc.ano_ordem_compra, oc.numero_ordem_compra, 'AAA 1A11', 'MOTORISTA',
       'demo', oc.previsao_entrega
  from tavro_mat.ordem_compra oc
 where oc.numero_ordem_compra > 100000 and oc.numero_ordem_compra % 13 < 9 and oc.aprovado = 'S';

insert into tavro_mat.nota_entrada
       (sequencial_nota_entrada, codigo_empresa, codigo_fornecedor, nota_entrada, serie, situacao)
select 1000000 + oc.numero_ordem_compra, oc.codigo_empresa, oc.codigo_fornecedor, oc.numero_ordem_compra, '001',
       case when (oc.numero_ordem_compra / 7)::int % 4 = 2 then 'F' else 'A' end
  from tavro_mat.ordem_compra oc
 where oc.numero_ordem_compra > 100000 and oc.numero_ordem_compra % 13 < 9 and oc.numero_ordem_compra % 11 < 6
   and oc.aprovado = 'S';

insert into tavro_mat.conferencia_fisica_oc
       (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao, numero_nota_entrada, serie,
        sequencial_nota_entrada, codigo_fornecedor_nota, id_liberacao_confere_fisica, usuario_criacao, data_criacao,
        usuario_fechamento, data_fechamento)
select 1000000 + oc.numero_ordem_compra, oc.ano_ordem_compra, oc.numero_ordem_compra,
       (array['E', 'F', 'C', 'F'])[1 + (oc.numero_ordem_compra / 7)::int % 4],
       oc.numero_ordem_compra, '001',
       case when (oc.numero_ordem_compra / 7)::int % 4 in (1, 2) then 1000000 + oc.numero_ordem_compra end,
       oc.codigo_fornecedor, 1000000 + oc.numero_ordem_compra, 'demo', oc.previsao_entrega,
       case when (oc.numero_ordem_compra / 7)::int % 4 <> 0 then 'demo' end,
       case when (oc.numero_ordem_compra / 7)::int % 4 <> 0 then oc.previsao_entrega + interval '2 hours' end
  from tavro_mat.ordem_compra oc
 where oc.numero_ordem_compra > 100000 and oc.numero_ordem_compra % 13 < 9 and oc.numero_ordem_compra % 11 < 6
   and oc.aprovado = 'S';

insert into tavro_mat.item_conferencia_fisica_oc
       (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,
        codigo_material, quantidade_conferida, origem)
select 3000000 + i.numero_ordem_compra * 3 + i.sequencia, c.id_conferencia_fisica_oc, i.ano_ordem_compra,
       i.numero_ordem_compra, i.codigo_material, i.quantidade, 'A'
  from tavro_mat.item_ordem_compra i
  join tavro_mat.conferencia_fisica_oc c
    on c.ano_ordem_compra = i.ano_ordem_compra and c.numero_ordem_compra = i.numero_ordem_compra
 where i.numero_ordem_compra > 100000
on conflict do nothing;

select setval('tavro_mat.sq_liberacao_confere_fisica', (select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica)::bigint);
select setval('tavro_mat.sq_conferencia_fisica_oc', (select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc)::bigint);
select setval('tavro_mat.sq_item_conferencia_fisica_oc', (select max(id_item_conferencia_fisica_oc) from tavro_mat.item_conferencia_fisica_oc)::bigint);
select setval('tavro_mat.sq_nota_entrada', (select max(sequencial_nota_entrada) from tavro_mat.nota_entrada)::bigint);
analyze;
