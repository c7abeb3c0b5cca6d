-- Demo label setup: languages, warehouses, products, production lines, weighing
-- stations, box numbering, lots, a production order, shelves, second-copy reasons, the
-- material label layouts of companies 1 and 2 (ZPL templates at 203, 300 and 600 dpi)
-- and a field-based box label layout of company 1.
-- Loaded after demo.sql (companies and materials).

update tavro_fis.empresa set sif = '1234' where codigo_empresa = 1;
update tavro_fis.empresa set sif = '5678' where codigo_empresa = 2;

insert into tavro_ven.idioma (id_idioma, descricao) values
    (1, 'PORTUGUES'), (2, 'ESPANHOL'), (3, 'INGLES');

insert into tavro_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) values
    (10, 1, 'ALMOXARIFADO CENTRAL'), (11, 1, 'CAMARA DE ESTOCAGEM'), (20, 2, 'ALMOXARIFADO DESOSSA');
update tavro_mat.material set codigo_almoxarifado = 10;

insert into tavro_pcp.familia (id_familia, descricao) values (1, 'CORTES BOVINOS');
insert into tavro_pcp.grupo (id_grupo, id_familia, descricao) values
    (1, 1, 'TRASEIRO'), (2, 1, 'DIANTEIRO');

insert into tavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida,
                               codigo_almoxarifado, id_grupo, tipo_peca, peso_padrao, dias_validade) values
    (1, '50101', 'PICANHA BOVINA RESFRIADA', 'KG', 11, 1, 'PIC', 1.200, 60),
    (2, '50102', 'CONTRAFILE BOVINO RESFRIADO', 'KG', 11, 1, 'CTF', 4.500, 60),
    (3, '50201', 'ACEM BOVINO CONGELADO', 'KG', 11, 2, 'ACM', 20.000, 365),
    (4, '50202', 'PALETA BOVINA CONGELADA', 'KG', 11, 2, 'PAL', 25.000, 365);
select setval('tavro_ven.sq_produto', 4);

insert into tavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values
    (1, 1, 'PICANHA BOVINA RESFRIADA'), (1, 2, 'PICAÑA DE RES REFRIGERADA'), (1, 3, 'CHILLED BEEF RUMP CAP'),
    (2, 1, 'CONTRAFILÉ BOVINO RESFRIADO'), (2, 3, 'CHILLED BEEF STRIPLOIN'),
    (3, 1, 'ACÉM BOVINO CONGELADO'), (3, 3, 'FROZEN BEEF CHUCK'),
    (4, 1, 'PALETA BOVINA CONGELADA');

-- Production lines; the factory code is appended to box numbers where the company
-- asks for it.
insert into tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica, tipo_processo) values
    (1, 1, 'DESOSSA LINHA 1', '7', 'D'),
    (2, 1, 'ABATE', '7', 'M'),
    (3, 2, 'EMBALAGEM SECUNDARIA', '12', 'T');
select setval('tavro_pcp.sq_linha_producao', 3);

-- Weighing stations and the resolution of their label printers (1 = 203, 2 = 300,
-- 3 = 600 dpi).
insert into tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, descricao,
                                         id_linha_producao, porta_impressora, resolucao_impressora_zebra) values
    (1, 1, 'BALANCA01', 'BALANCA DESOSSA 1', 1, 'LPT1', 1),
    (2, 1, 'BALANCA02', 'BALANCA DESOSSA 2', 1, 'GENERIC', 2),
    (3, 2, 'BALANCA21', 'BALANCA EMBALAGEM', 3, 'LPT1', 3);
select setval('tavro_pcp.sq_parametro_balanca', 3);

-- Box numbering: company 1 prints eight digits and the factory code (xxxxxxxx007),
-- company 2 ten digits.
insert into tavro_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) values
    (1, '00000000', 1),
    (2, '0000000000', 0);

insert into tavro_pcp.parametro_lote (id_parametro_lote, codigo_empresa, numero_lote, data_producao, descricao) values
    (1, 1, 2401, current_date, 'LOTE DO DIA'),
    (2, 2, 2401, current_date, 'LOTE DO DIA');
select setval('tavro_pcp.sq_parametro_lote', 2);

insert into tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, data_programacao, situacao) values
    (1, 1, 1, current_date, 'I');
select setval('tavro_pcp.sq_tabela_pcp', 1);
insert into tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, quantidade_produzida, tolerancia) values
    (1, 1, 1, 'A', 500, 0, 5),
    (2, 1, 2, 'A', 800, 0, 5);
select setval('tavro_pcp.sq_item_tabela_pcp', 2);

insert into tavro_pcp.motivo_segunda_via (id_motivo_segunda_via, descricao) values
    (1, 'ETIQUETA DANIFICADA'), (2, 'ETIQUETA ILEGIVEL'), (3, 'REEMBALAGEM');

-- Shelves: two for picanha, one loose; three positions each.
insert into tavro_pcp.prateleira (id_prateleira, numero_prateleira, sequencial_produto, corredor) values
    (1, 1, 1, 'A'), (2, 2, 1, 'A'), (3, 10, null, 'B');
select setval('tavro_pcp.sq_prateleira', 3);
insert into tavro_pcp.item_prateleira (id_prateleira, ordem)
select p.id_prateleira, o.ordem
  from tavro_pcp.prateleira p, generate_series(1, 3) o(ordem)
 order by p.id_prateleira, o.ordem;

---------------------------------------------------------------------------------------
-- Material label layouts (template layouts). The checking label window binds QUANTIDADE
-- (pieces) and CODIGO_PRODUTO (the material code); the label thread also binds
-- CODIGO_EMPRESA. codigo_barras carries the "(2)" and "(Q)" parts that labels of more
-- than one piece need. Texts that come from data are escaped by tavro.zpl_fh and
-- printed in ^FH fields, so a name holding ^ or ~ prints as it is.
---------------------------------------------------------------------------------------
insert into tavro_ven.layout_exp (id_layout_exp, descricao, id_idioma, ativo, novo_layout, codigo_empresa, tipo, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) values
    (1, 'ETIQUETA MATERIAL 100X60 - MATRIZ', 1, 1, 1, 1, 'ZPL',
'select m.codigo_material codigo_produto,
       tavro.zpl_fh(m.nome) descricao,
       tavro.zpl_fh(m.codigo_unidade_medida) unidade,
       tavro.to_char_nls(cast(:QUANTIDADE as numeric), ''FM999G990'') quantidade,
       ''(2)'' || lpad(cast(m.codigo_material as text), 6, ''0'') ||
       ''(Q)'' || lpad(cast(round(cast(:QUANTIDADE as numeric)) as text), 4, ''0'') codigo_barras,
       tavro.texto_para_hex_utf16(tavro.zpl_fh(m.nome)) descricao_hex,
       tavro.zpl_fh(coalesce(e.nome_fantasia, e.razao_social)) empresa_nome,
       to_char(localtimestamp(0), ''DD/MM/YYYY HH24:MI'') data_impressao
  from tavro_mat.material m
  left join tavro_fis.empresa e on e.codigo_empresa = cast(:CODIGO_EMPRESA as numeric)
 where m.codigo_material = cast(:CODIGO_PRODUTO as numeric)',
'^XA
^CI28
^PW799
^LL480
^LH0,0
^FO40,30^A0N,30,30^FH^FD<<EMPRESA_NOME>>^FS
^FO40,75^A0N,44,44^FH^FD<<DESCRICAO>>^FS
^FO40,135^A0N,30,30^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO40,175^A0N,30,30^FDQuantidade: <<QUANTIDADE>>^FS
^FO40,215^A0N,26,26^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO40,260^BY2^BCN,110,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO40,425^A0N,22,22^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ',
'^XA
^CI28
^PW1198
^LL720
^LH0,0
^FO60,45^A0N,45,45^FH^FD<<EMPRESA_NOME>>^FS
^FO60,112^A0N,66,66^FH^FD<<DESCRICAO>>^FS
^FO60,202^A0N,45,45^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO60,262^A0N,45,45^FDQuantidade: <<QUANTIDADE>>^FS
^FO60,322^A0N,39,39^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO60,390^BY3^BCN,165,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO60,638^A0N,33,33^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ',
'^XA
^CI28
^PW2397
^LL1440
^LH0,0
^FO120,90^A0N,90,90^FH^FD<<EMPRESA_NOME>>^FS
^FO120,225^A0N,132,132^FH^FD<<DESCRICAO>>^FS
^FO120,405^A0N,90,90^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO120,525^A0N,90,90^FDQuantidade: <<QUANTIDADE>>^FS
^FO120,645^A0N,78,78^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO120,780^BY6^BCN,330,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO120,1275^A0N,66,66^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ');

insert into tavro_ven.layout_exp (id_layout_exp, descricao, id_idioma, ativo, novo_layout, codigo_empresa, tipo, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) values
    (2, 'ETIQUETA MATERIAL 100X60 - DESOSSA', 1, 1, 1, 2, 'ZPL',
'select m.codigo_material codigo_produto,
       tavro.zpl_fh(m.nome) descricao,
       tavro.zpl_fh(m.codigo_unidade_medida) unidade,
       tavro.to_char_nls(cast(:QUANTIDADE as numeric), ''FM999G990'') quantidade,
       ''(2)'' || lpad(cast(m.codigo_material as text), 6, ''0'') ||
       ''(Q)'' || lpad(cast(round(cast(:QUANTIDADE as numeric)) as text), 4, ''0'') codigo_barras,
       tavro.texto_para_hex_utf16(tavro.zpl_fh(m.nome)) descricao_hex,
       tavro.zpl_fh(coalesce(e.nome_fantasia, e.razao_social)) empresa_nome,
       to_char(localtimestamp(0), ''DD/MM/YYYY HH24:MI'') data_impressao
  from tavro_mat.material m
  left join tavro_fis.empresa e on e.codigo_empresa = cast(:CODIGO_EMPRESA as numeric)
 where m.codigo_material = cast(:CODIGO_PRODUTO as numeric)',
'^XA
^CI28
^PW799
^LL480
^LH0,0
^FO40,30^A0N,30,30^FH^FD<<EMPRESA_NOME>>^FS
^FO40,75^A0N,44,44^FH^FD<<DESCRICAO>>^FS
^FO40,135^A0N,30,30^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO40,175^A0N,30,30^FDQuantidade: <<QUANTIDADE>>^FS
^FO40,215^A0N,26,26^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO40,260^BY2^BCN,110,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO40,425^A0N,22,22^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ',
'^XA
^CI28
^PW1198
^LL720
^LH0,0
^FO60,45^A0N,45,45^FH^FD<<EMPRESA_NOME>>^FS
^FO60,112^A0N,66,66^FH^FD<<DESCRICAO>>^FS
^FO60,202^A0N,45,45^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO60,262^A0N,45,45^FDQuantidade: <<QUANTIDADE>>^FS
^FO60,322^A0N,39,39^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO60,390^BY3^BCN,165,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO60,638^A0N,33,33^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ',
'^XA
^CI28
^PW2397
^LL1440
^LH0,0
^FO120,90^A0N,90,90^FH^FD<<EMPRESA_NOME>>^FS
^FO120,225^A0N,132,132^FH^FD<<DESCRICAO>>^FS
^FO120,405^A0N,90,90^FH^FDCódigo: <<CODIGO_PRODUTO>>   Unidade: <<UNIDADE>>^FS
^FO120,525^A0N,90,90^FDQuantidade: <<QUANTIDADE>>^FS
^FO120,645^A0N,78,78^FH^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO120,780^BY6^BCN,330,Y,N,N^FD<<CODIGO_PRODUTO>>^FS
^FO120,1275^A0N,66,66^FD<<CODIGO_BARRAS>>   <<DATA_IMPRESSAO>>^FS
^XZ');
---------------------------------------------------------------------------------------
-- Field-based box label of company 1 (novo_layout = 0). Each line (registro) is one
-- line of the print file; its fields are literal text, columns of the record source
-- formatted by the server, padded to their width on a fixed line (fixo = 1) or
-- written as they come on a free line. The record source names its columns in upper
-- case between double quotes, because fields name them exactly. Its print file is
-- written in Latin-1, which ^CI27 declares (template labels and layouts with Unicode
-- fields leave as UTF-8 and declare ^CI28); names go through tavro.zpl_fh into a ^FH
-- field, so a "^" or "~" in them prints as text.
---------------------------------------------------------------------------------------
insert into tavro_ven.layout_exp (id_layout_exp, descricao, id_idioma, ativo, novo_layout, codigo_empresa,
                                  prefixo, extensao, tipo, sql) values
    (3, 'ETIQUETA CAIXA DESOSSA (CAMPOS)', 1, 1, 0, 1, 'etiqueta_', null, 'ZPL',
'select tavro.zpl_fh(rpad(p.codigo_produto, 8)) "CODIGO_PRODUTO",
       tavro.zpl_fh(rpad(coalesce(pp.descricao, p.descricao), 40)) "DESCRICAO",
       cast(:PESO as numeric) "PESO_LIQUIDO",
       cast(:QUANTIDADE as numeric) "QUANTIDADE",
       cast(:NUMERO_CAIXA as varchar(30)) "NUMERO_CAIXA",
       cast(:DATA_PRODUCAO as timestamp) "DATA_PRODUCAO",
       cast(:DATA_VALIDADE as timestamp) "DATA_VALIDADE"
  from tavro_ven.produto p
  left join tavro_ven.produto_pcp pp
         on pp.sequencial_produto = p.sequencial_produto
        and pp.id_idioma = cast(:ID_IDIOMA as numeric)
 where p.codigo_produto = cast(:CODIGO_PRODUTO as varchar(20))');
select setval('tavro_ven.sq_layout_exp', 3);

insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, descricao, fixo) values
    (1, 3, 1, 'INICIO', 0),
    (2, 3, 2, 'PRODUTO', 0),
    (3, 3, 3, 'PESO E PECAS (LINHA LIVRE)', 0),
    (4, 3, 4, 'DATAS', 0),
    (5, 3, 5, 'CODIGO DE BARRAS', 0),
    (6, 3, 6, 'FIM', 0);
select setval('tavro_ven.sq_layout_exp_registro', 6);

insert into tavro_ven.layout_exp_campo (id_layout_exp_registro, ordem, nome, tipo, formato, tamanho,
                                        conteudo, elimina_espaco_vazio) values
    (1, 1, 'INICIO', 'L', null, 0, '^XA^CI27^PW799^LL480', 0),
    -- product code in 8 positions, description in 40: the record source pads (and cuts)
    -- them before escaping, so an escape is never cut in two by a fixed width
    (2, 1, 'ABRE CAMPO', 'L', null, 0, '^FO40,40^A0N,36,36^FH^FD', 0),
    (2, 2, 'CODIGO', 'V', null, 0, 'CODIGO_PRODUTO', 0),
    (2, 3, 'SEPARADOR', 'L', null, 0, ' - ', 0),
    (2, 4, 'DESCRICAO', 'V', null, 0, 'DESCRICAO', 0),
    (2, 5, 'FECHA CAMPO', 'L', null, 0, '^FS', 0),
    -- free line: values as formatted, the weight with decimal comma
    (3, 1, 'ABRE CAMPO', 'L', null, 0, '^FO40,100^A0N,30,30^FDPeso liquido: ', 0),
    (3, 2, 'PESO', 'V', '999G990D000', 0, 'PESO_LIQUIDO', 1),
    (3, 3, 'TEXTO', 'L', null, 0, ' kg   Pecas: ', 0),
    (3, 4, 'PECAS', 'V', 'FM9990', 0, 'QUANTIDADE', 1),
    (3, 5, 'FECHA CAMPO', 'L', null, 0, '^FS', 0),
    (4, 1, 'ABRE CAMPO', 'L', null, 0, '^FO40,150^A0N,30,30^FDProducao: ', 0),
    (4, 2, 'PRODUCAO', 'V', 'DD/MM/YYYY', 0, 'DATA_PRODUCAO', 0),
    (4, 3, 'TEXTO', 'L', null, 0, '   Validade: ', 0),
    (4, 4, 'VALIDADE', 'V', 'DD/MM/YYYY', 0, 'DATA_VALIDADE', 0),
    (4, 5, 'FECHA CAMPO', 'L', null, 0, '^FS', 0),
    (5, 1, 'ABRE CAMPO', 'L', null, 0, '^FO40,200^BY2^BCN,110,Y,N,N^FD', 0),
    (5, 2, 'CAIXA', 'V', null, 0, 'NUMERO_CAIXA', 1),
    (5, 3, 'FECHA CAMPO', 'L', null, 0, '^FS', 0),
    (6, 1, 'FIM', 'L', null, 0, '^XZ', 0);

-- The material label layout of each company.
insert into tavro_mat.parametro_materiais (codigo_empresa, id_layout_etq_material, dias_futuros_estoque) values
    (1, 1, 30),
    (2, 2, 30);
