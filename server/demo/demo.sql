-- Demo data around today's date: every purchase and redispatch situation of the
-- checking workspace shows up for company 1 with the default date range (today).

insert into tavro_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, uf) values
    (1, 'FRIGORIFICO VALE VERDE LTDA', 'VALE VERDE MATRIZ', pg_temp.cnpj('11222333', '0001'), 'LAJEADO', 'RS'),
    (2, 'FRIGORIFICO VALE VERDE LTDA - DESOSSA', 'VALE VERDE DESOSSA', pg_temp.cnpj('11222333', '0002'), 'ESTRELA', 'RS'),
    (3, 'FRIGORIFICO VALE VERDE LTDA - NORTE', 'VALE VERDE NORTE', pg_temp.cnpj('11222333', '0003'), 'SINOP', 'MT');

insert into tavro.usuario_empresa (usuario, codigo_empresa) values
    ('demo', 1), ('demo', 2), ('demo2', 1);

insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir) values
    (1, 'demo', 1, 1), (2, 'demo', 1, 1);

insert into tavro_mat.unidade_medida (codigo_unidade_medida, descricao) values
    ('UN', 'UNIDADE'), ('PC', 'PECA'), ('PR', 'PAR'), ('KG', 'QUILOGRAMA'), ('CX', 'CAIXA'),
    ('LT', 'LITRO'), ('RL', 'ROLO'), ('MT', 'METRO');

insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida, tipo_material, enderecamento) values
    (1001, 'LUVA NITRILICA DESCARTAVEL TAM M', 'CX', 'M', 'A-01-01'),
    (1002, 'BOTA DE BORRACHA BRANCA CANO LONGO N 41', 'PR', 'M', 'A-01-02'),
    (1003, 'FACA DESOSSA LAMINA 6 POL', 'UN', 'M', 'A-02-01'),
    (1004, 'AVENTAL PVC BRANCO 1,20 M', 'UN', 'M', 'A-02-02'),
    (1005, 'FILME STRETCH 500 MM X 25 MICRAS', 'RL', 'M', 'B-01-01'),
    (1006, 'CAIXA PAPELAO ONDULADO 60X40X20', 'UN', 'M', 'B-01-02'),
    (1007, 'DETERGENTE ALCALINO CLORADO', 'LT', 'M', 'C-01-01'),
    (1008, 'ETIQUETA TERMICA 100X150 MM', 'RL', 'M', 'B-02-01'),
    (1009, 'SACO PARA VACUO 30X40 CM', 'PC', 'M', 'B-02-02'),
    (1010, 'TOUCA DESCARTAVEL TNT BRANCA', 'PC', 'M', 'A-03-01'),
    (1011, 'LAMINA SERRA FITA 2,80 M', 'UN', 'M', 'A-03-02'),
    (1012, 'OLEO LUBRIFICANTE GRAU ALIMENTICIO', 'LT', 'M', 'C-01-02'),
    (1013, 'FITA ADESIVA TRANSPARENTE 48 MM', 'RL', 'M', 'B-03-01'),
    (1014, 'SAL GROSSO', 'KG', 'M', 'C-02-01'),
    (1015, 'SERVICO DE MANUTENCAO', 'UN', 'S', null);

-- 1011 is blocked; 1012 was blocked and released again.
insert into tavro_mat.historico_bloqueio_material (codigo_material, data, tipo, usuario, motivo) values
    (1011, current_date - 30, 'B', 'demo', 'FORNECEDOR EM AVALIACAO'),
    (1012, current_date - 60, 'B', 'demo', 'LOTE REPROVADO'),
    (1012, current_date - 20, 'D', 'demo', 'LOTE SUBSTITUIDO');

insert into tavro_mat.material_saida_codbarras (codigo_material, codigo_empresa, tipo_codigo_barra) values
    (1001, 1, 0), (1003, 1, 0), (1005, 1, 1), (1006, 1, 1), (1009, 1, 1), (1014, 1, 1),
    (1001, 2, 0), (1006, 2, 1);

-- Suppliers; 21 and 22 belong to one head-office network.
insert into tavro_mat.fornecedor (codigo_fornecedor, razao_social, tipo_pessoa, cgc, cgc_matriz, cidade, uf) values
    (20, 'EPI SUL EQUIPAMENTOS DE PROTECAO LTDA', 'J', pg_temp.cnpj('12345678', '0001'), null, 'CAXIAS DO SUL', 'RS'),
    (21, 'EMBALAGENS PAMPA S.A.', 'J', pg_temp.cnpj('23456789', '0001'), pg_temp.cnpj('23456789', '0001'), 'CANOAS', 'RS'),
    (22, 'EMBALAGENS PAMPA S.A. - FILIAL SC', 'J', pg_temp.cnpj('23456789', '0002'), pg_temp.cnpj('23456789', '0001'), 'JOINVILLE', 'SC'),
    (23, 'QUIMICA LIMPA INDUSTRIAL LTDA', 'J', pg_temp.cnpj('34567890', '0001'), null, 'NOVO HAMBURGO', 'RS'),
    (24, 'CUTELARIA SERRANA LTDA', 'J', pg_temp.cnpj('45678901', '0001'), null, 'FARROUPILHA', 'RS'),
    (25, 'JOAO CARLOS PEREIRA', 'F', pg_temp.cpf('123456789'), null, 'LAJEADO', 'RS');

insert into tavro_mat.local_entrega (sequencial_local_entrega, codigo_empresa, descricao_local) values
    (1, 1, 'ALMOXARIFADO CENTRAL'), (2, 1, 'DOCA 2 - EMBALAGENS'), (3, 2, 'ALMOXARIFADO DESOSSA'),
    (4, 3, 'ALMOXARIFADO NORTE');

insert into tavro_mat.transportadora (sequencial_transportadora, razao_social) values
    (1, 'TRANSPORTES SERRA GAUCHA LTDA'), (2, 'RODOVIARIO PLANALTO LTDA');

-- Purchase orders. pg_temp.oc adds an approved order with its items.
create function pg_temp.oc(p_numero int, p_empresa int, p_fornecedor int, p_previsao timestamp,
                           p_itens numeric[][], p_redespacho int default 0,
                           p_situacao_redespacho char default null, p_aprovado char default 'S')
returns void language plpgsql as $$
declare
    ano int := extract(year from current_date);
begin
    insert into tavro_mat.ordem_compra
           (ano_ordem_compra, numero_ordem_compra, codigo_empresa, codigo_fornecedor, numero_ordem,
            data_emissao, previsao_entrega, data_faturamento, aprovado, data_aprovado, direta,
            observacao, sequencial_local_entrega, sequencial_transportadora, redespacho,
            situacao_redespacho, usuario_criacao, data_criacao)
    values (ano, p_numero, p_empresa, p_fornecedor, 'PC-' || p_numero,
            current_date - 10, p_previsao, current_date - 5, p_aprovado,
            case when p_aprovado = 'S' then current_date - 9 end, 'N',
            'ORDEM DE DEMONSTRACAO ' || p_numero,
            case p_empresa when 1 then 1 when 2 then 3 else 4 end, 1, p_redespacho,
            p_situacao_redespacho, 'demo', current_date - 10);
    for i in 1..array_length(p_itens, 1) loop
        insert into tavro_mat.item_ordem_compra
               (ano_ordem_compra, numero_ordem_compra, sequencia, codigo_material, quantidade,
                codigo_unidade_medida, preco_unitario)
        select ano, p_numero, i, m.codigo_material, p_itens[i][2], m.codigo_unidade_medida, p_itens[i][3]
          from tavro_mat.material m where m.codigo_material = p_itens[i][1];
    end loop;
end $$;

-- Adds a release with its access key and an incoming invoice for that key.
create function pg_temp.libera(p_numero int, p_fornecedor int, p_nota int, p_placa text, p_motorista text,
                               p_dias_atras int default 0)
returns numeric language plpgsql as $$
declare
    ano int := extract(year from current_date);
    id numeric := nextval('tavro_mat.sq_liberacao_confere_fisica');
    empresa numeric;
    cnpj text;
    chave text;
begin
    select oc.codigo_empresa into empresa from tavro_mat.ordem_compra oc
     where oc.ano_ordem_compra = ano and oc.numero_ordem_compra = p_numero;
    select f.cgc into cnpj from tavro_mat.fornecedor f where f.codigo_fornecedor = p_fornecedor;
    chave := pg_temp.chave_nfe(current_date - 3, cnpj, 1, p_nota);
    insert into tavro_mat.liberacao_confere_fisica
           (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra, placa_veiculo,
            nome_motorista, chave_acesso_nfe, usuario_liberacao, data_liberacao)
    values (id, ano, p_numero, p_placa, p_motorista, chave, 'demo',
            localtimestamp(0) - make_interval(days => p_dias_atras, hours => 2));
    insert into tavro_mat.nota_entrada
           (codigo_empresa, codigo_fornecedor, nota_entrada, serie, data_emissao, data_entrada,
            situacao, chave_acesso_nfe, valor_total)
    values (empresa, p_fornecedor, p_nota, '001', current_date - 3, current_date, 'A', chave, 1500.00);
    return id;
end $$;

-- Turns the release into a check (as the application does) and fills its invoice data
-- and quantities; p_situacao 'E', 'F' or 'C'; p_nota_fechada closes the invoice.
create function pg_temp.confere(p_numero int, p_liberacao numeric, p_situacao char, p_nota_fechada boolean default false)
returns numeric language plpgsql as $$
declare
    ano int := extract(year from current_date);
    id numeric;
    lib record;
    nota record;
begin
    perform tavro_mat.gera_conferencia_fisica_oc(ano, p_numero, p_liberacao);
    select max(id_conferencia_fisica_oc) into id from tavro_mat.conferencia_fisica_oc
     where ano_ordem_compra = ano and numero_ordem_compra = p_numero;
    select * into lib from tavro_mat.liberacao_confere_fisica where id_liberacao_confere_fisica = p_liberacao;
    select * into nota from tavro_mat.nota_entrada where chave_acesso_nfe = lib.chave_acesso_nfe;
    -- counted quantities (written while the check is open): what was ordered, the last
    -- item one unit short
    update tavro_mat.item_conferencia_fisica_oc it
       set quantidade_conferida = greatest(i.quantidade - case when i.sequencia = 1 then 0 else 1 end, 0)
      from tavro_mat.item_ordem_compra i
     where it.id_conferencia_fisica_oc = id
       and i.ano_ordem_compra = it.ano_ordem_compra and i.numero_ordem_compra = it.numero_ordem_compra
       and i.codigo_material = it.codigo_material
       and p_situacao in ('F', 'C');
    update tavro_mat.conferencia_fisica_oc
       set usuario_criacao = 'demo',
           numero_nota_entrada = nota.nota_entrada, serie = nota.serie,
           codigo_fornecedor_nota = nota.codigo_fornecedor, chave_acesso_nfe = lib.chave_acesso_nfe,
           sequencial_nota_entrada = case when p_situacao in ('F', 'C') then nota.sequencial_nota_entrada end,
           situacao = p_situacao,
           usuario_fechamento = case when p_situacao in ('F', 'C') then 'demo' end,
           data_fechamento = case when p_situacao in ('F', 'C') then localtimestamp(0) - interval '1 hour' end
     where id_conferencia_fisica_oc = id;
    if p_nota_fechada then
        update tavro_mat.nota_entrada set situacao = 'F' where sequencial_nota_entrada = nota.sequencial_nota_entrada;
    end if;
    return id;
end $$;

do $$
declare
    hoje timestamp := current_date;
    lib numeric;
begin
    -- Company 1, ordinary purchases
    perform pg_temp.oc(1, 1, 20, hoje, '{{1001,50,32.90},{1002,20,58.00},{1010,1000,0.12}}');
    perform pg_temp.oc(2, 1, 21, hoje, '{{1005,30,89.50},{1006,500,3.20}}');
    perform pg_temp.oc(3, 1, 23, hoje, '{{1007,200,12.40},{1012,40,35.00}}');
    lib := pg_temp.libera(3, 23, 4501, 'IJK 4A21', 'CARLOS ALBERTO SOUZA');
    perform pg_temp.oc(4, 1, 24, hoje, '{{1003,24,45.00},{1004,30,27.50},{1011,5,120.00}}');
    lib := pg_temp.libera(4, 24, 7788, 'MNO 1234', 'PEDRO HENRIQUE LIMA');
    perform pg_temp.confere(4, lib, 'E');
    perform pg_temp.oc(5, 1, 22, hoje, '{{1006,800,3.10},{1009,2000,0.45}}');
    lib := pg_temp.libera(5, 22, 15020, 'QRS 5B67', 'ANDRE LUIZ MARTINS');
    perform pg_temp.confere(5, lib, 'F');
    perform pg_temp.oc(6, 1, 20, hoje, '{{1001,40,32.90},{1010,500,0.12}}');
    lib := pg_temp.libera(6, 20, 9911, 'TUV 8C90', 'MARCOS ANTONIO ROCHA');
    perform pg_temp.confere(6, lib, 'C', true);
    -- Order 7 has two check records, as older versions could leave behind (a release now
    -- gets one check only, so the first one is detached from the release before the
    -- second is generated): listed twice.
    perform pg_temp.oc(7, 1, 21, hoje, '{{1005,10,89.50},{1013,60,4.80}}');
    lib := pg_temp.libera(7, 21, 15533, 'WXY 2D34', 'FERNANDO GOMES');
    perform pg_temp.confere(7, lib, 'F');
    update tavro_mat.conferencia_fisica_oc set id_liberacao_confere_fisica = null
     where id_liberacao_confere_fisica = lib;
    perform pg_temp.confere(7, lib, 'E');
    perform pg_temp.oc(8, 1, 23, hoje, '{{1007,50,12.40}}', 0, null, 'N');  -- not approved
    perform pg_temp.oc(9, 1, 24, hoje + interval '1 day', '{{1003,12,45.00}}');
    perform pg_temp.oc(10, 1, 20, hoje - interval '1 day', '{{1002,10,58.00}}');
    lib := pg_temp.libera(10, 20, 9950, 'ABC 1E23', 'RICARDO NUNES', 1);
    perform pg_temp.oc(11, 1, 25, hoje + interval '15 hours', '{{1014,300,1.10}}'); -- delivery with a time of day

    -- Company 1, redispatched purchases, one per redispatch situation
    perform pg_temp.oc(20, 1, 21, hoje, '{{1006,300,3.20},{1008,40,18.00}}', 1, 'P');
    perform pg_temp.oc(21, 1, 22, hoje, '{{1009,1000,0.45}}', 1, null);
    perform pg_temp.oc(22, 1, 20, hoje, '{{1001,30,32.90},{1004,10,27.50}}', 1, 'P');
    perform tavro_mat.gera_ordem_compra_redespacho(extract(year from current_date), 22);
    update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 10
     where ano_ordem_compra = extract(year from current_date) and numero_ordem_compra = 22;
    update tavro_mat.ordem_compra set situacao_redespacho = 'F',
                                      usuario_fechamento_redespacho = 'demo', data_fechamento_redespacho = current_date,
                                      data_chegada_redespacho = hoje + interval '8 hours', documento_redespacho = 'CTE 3321'
     where ano_ordem_compra = extract(year from current_date) and numero_ordem_compra = 22;
    -- 'F' without closing user and date: listed under no filter
    perform pg_temp.oc(23, 1, 23, hoje, '{{1007,20,12.40}}', 1, 'F');
    perform pg_temp.oc(24, 1, 24, hoje, '{{1003,6,45.00}}', 1, 'A');
    perform pg_temp.oc(25, 1, 20, hoje, '{{1010,200,0.12}}', 1, 'R');
    perform pg_temp.oc(26, 1, 21, hoje, '{{1005,5,89.50}}', 1, 'C');
    lib := pg_temp.libera(26, 21, 15600, 'DEF 6F78', 'LUCAS PEREIRA');
    perform pg_temp.confere(26, lib, 'C', true);

    -- Company 2
    perform pg_temp.oc(40, 2, 20, hoje, '{{1001,100,32.90},{1010,2000,0.12}}');
    perform pg_temp.oc(41, 2, 21, hoje, '{{1006,1000,3.20}}');
    lib := pg_temp.libera(41, 21, 15700, 'GHI 9J01', 'VALDIR SCHMITT');
    perform pg_temp.oc(42, 2, 22, hoje, '{{1009,500,0.45}}', 1, 'P');

    -- Company 3 (the demo user may not use it)
    perform pg_temp.oc(60, 3, 23, hoje, '{{1007,80,12.40}}');
end
$$;

-- Accounting: company 1 has a complete rule for NF-E only, so its waiting documents of
-- other kinds are inconsistent when the online accounting runs.
insert into tavro_fis.regra_contabil (codigo_empresa, especie, conta_debito, conta_credito) values
    (1, 'NF-E', '1.1.04.001', '2.1.01.001'),
    (1, 'CT-E', '3.1.02.005', null);
insert into tavro_fis.contabilizacao_pendente (codigo_empresa, data, chave, especie, documento, valor) values
    (1, current_date, 4501, 'NF-E', 'NF 4501/001', 2480.00),
    (1, current_date, 3321, 'CT-E', 'CTE 3321/1', 380.00),
    (1, current_date, 88, 'RPA', 'RPA 88', 150.00);
