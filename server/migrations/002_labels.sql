-- Label production: label layouts (templates and field-based), weighing-station and
-- numbering parameters, production lines, products, production orders, boxes
-- (lote_entrada) with their side records, shelves, and the slaughter registry.

---------------------------------------------------------------------------------------
-- Companies: sanitary inspection code printed in box numbers and labels
---------------------------------------------------------------------------------------
alter table tavro_fis.empresa add column sif varchar(10);

---------------------------------------------------------------------------------------
-- Languages, warehouses, products
---------------------------------------------------------------------------------------
create table tavro_ven.idioma (
    id_idioma  numeric(4) primary key,
    descricao  varchar(60) not null
);

create table tavro_mat.almoxarifado (
    codigo_almoxarifado numeric(6) primary key,
    codigo_empresa      numeric(4) not null references tavro_fis.empresa,
    descricao           varchar(60) not null
);

alter table tavro_mat.material
    add column codigo_almoxarifado numeric(6) references tavro_mat.almoxarifado;

-- Product groups and families (yield parameters of production).
create table tavro_pcp.familia (
    id_familia numeric(10) primary key,
    descricao  varchar(60) not null
);

create table tavro_pcp.grupo (
    id_grupo   numeric(10) primary key,
    id_familia numeric(10) references tavro_pcp.familia,
    descricao  varchar(60) not null
);

-- Raw materials a family is made from.
create table tavro_pcp.familia_materia_prima (
    id_familia      numeric(10) not null references tavro_pcp.familia,
    codigo_material numeric(10) not null references tavro_mat.material,
    primary key (id_familia, codigo_material)
);

create sequence tavro_ven.sq_produto;
create table tavro_ven.produto (
    sequencial_produto    numeric(10) primary key default nextval('tavro_ven.sq_produto'),
    codigo_produto        varchar(20) not null unique,
    descricao             varchar(120) not null,
    codigo_material       numeric(10) references tavro_mat.material,
    codigo_unidade_medida varchar(6) references tavro_mat.unidade_medida,
    codigo_almoxarifado   numeric(6) references tavro_mat.almoxarifado,
    id_grupo              numeric(10) references tavro_pcp.grupo,
    tipo_peca             varchar(10),
    peso_padrao           numeric(15,3),
    dias_validade         numeric(5),
    ativo                 numeric(1) not null default 1
);
create index produto_material on tavro_ven.produto (codigo_material);

-- Product description per label language.
create table tavro_ven.produto_pcp (
    sequencial_produto numeric(10) not null references tavro_ven.produto on delete cascade,
    id_idioma          numeric(4) not null references tavro_ven.idioma,
    descricao          varchar(200) not null,
    primary key (sequencial_produto, id_idioma)
);

---------------------------------------------------------------------------------------
-- Label layouts. A template layout (novo_layout = 1) holds an SQL record source and
-- one ZPL text per printer resolution (203, 300, 600 dpi) with <<COLUMN>> and
-- <<UNICODE COLUMN>> placeholders. A field-based layout describes output lines
-- (layout_exp_registro) made of fields (layout_exp_campo) over the same SQL.
---------------------------------------------------------------------------------------
create sequence tavro_ven.sq_layout_exp;
alter table tavro_ven.layout_exp
    alter column id_layout_exp set default nextval('tavro_ven.sq_layout_exp'),
    add column prefixo                varchar(20),
    add column extensao               varchar(10),
    add column tipo                   varchar(10),
    add column novo_layout            numeric(1) default 0,
    add column layout_etiqueta        text,
    add column layout_etiqueta_300dpi text,
    add column layout_etiqueta_600dpi text,
    add column codigo_empresa         numeric(4) references tavro_fis.empresa,
    add foreign key (id_idioma) references tavro_ven.idioma;

create sequence tavro_ven.sq_layout_exp_registro;
create table tavro_ven.layout_exp_registro (
    id_layout_exp_registro numeric(10) primary key
                           default nextval('tavro_ven.sq_layout_exp_registro'),
    id_layout_exp          numeric(10) not null references tavro_ven.layout_exp on delete cascade,
    ordem                  numeric(5) not null,
    descricao              varchar(100),
    fixo                   numeric(1) not null default 0 check (fixo in (0, 1)),
    unique (id_layout_exp, ordem)
);

create sequence tavro_ven.sq_layout_exp_campo;
create table tavro_ven.layout_exp_campo (
    id_layout_exp_campo    numeric(10) primary key
                           default nextval('tavro_ven.sq_layout_exp_campo'),
    id_layout_exp_registro numeric(10) not null
                           references tavro_ven.layout_exp_registro on delete cascade,
    ordem                  numeric(5) not null,
    nome                   varchar(60),
    -- 'V' a column of the record source, 'U' a column holding hexadecimal UTF-16 text,
    -- anything else literal text
    tipo                   varchar(1) not null default 'L',
    formato                varchar(60),
    tamanho                numeric(5) not null default 0,
    conteudo               varchar(4000),
    elimina_espaco_vazio   numeric(1) not null default 0 check (elimina_espaco_vazio in (0, 1)),
    unique (id_layout_exp_registro, ordem)
);

-- Materials parameters per company: the material label layout and the stock horizon.
create table tavro_mat.parametro_materiais (
    codigo_empresa         numeric(4) primary key references tavro_fis.empresa,
    id_layout_etq_material numeric(10) references tavro_ven.layout_exp,
    dias_futuros_estoque   numeric(5)
);

---------------------------------------------------------------------------------------
-- Production lines, weighing stations, box numbering
---------------------------------------------------------------------------------------
create sequence tavro_pcp.sq_linha_producao;
create table tavro_pcp.linha_producao (
    id_linha_producao numeric(10) primary key default nextval('tavro_pcp.sq_linha_producao'),
    codigo_empresa    numeric(4) not null references tavro_fis.empresa,
    descricao         varchar(60) not null,
    -- factory code appended to box numbers and barcodes; numeric text
    codigo_fabrica    varchar(10),
    -- 'D' deboning, 'M' slaughter, 'T' and others as the line's process origin
    tipo_processo     varchar(1),
    ativo             numeric(1) not null default 1
);

create sequence tavro_pcp.sq_parametro_balanca;
create table tavro_pcp.parametro_balanca (
    id_parametro_balanca       numeric(10) primary key
                               default nextval('tavro_pcp.sq_parametro_balanca'),
    codigo_empresa             numeric(4) not null references tavro_fis.empresa,
    estacao                    varchar(63) not null,
    descricao                  varchar(60),
    id_linha_producao          numeric(10) references tavro_pcp.linha_producao,
    porta_impressora           varchar(100),
    -- 1 = 203 dpi, 2 = 300 dpi, 3 = 600 dpi
    resolucao_impressora_zebra numeric(1) not null default 1,
    unique (codigo_empresa, estacao)
);
create index parametro_balanca_estacao on tavro_pcp.parametro_balanca (upper(estacao));

-- Box number format per company: formato_numero_caixa is a number pattern ('0' digit,
-- '#' optional digit); imprime_empresa = 1 appends the line's factory code.
create table tavro_pcp.parametro_numero_etiqueta (
    codigo_empresa       numeric(4) primary key references tavro_fis.empresa,
    formato_numero_caixa varchar(30),
    imprime_empresa      numeric(1) not null default 0 check (imprime_empresa in (0, 1))
);

---------------------------------------------------------------------------------------
-- Production lots and production orders
---------------------------------------------------------------------------------------
create sequence tavro_pcp.sq_parametro_lote;
create table tavro_pcp.parametro_lote (
    id_parametro_lote numeric(10) primary key default nextval('tavro_pcp.sq_parametro_lote'),
    codigo_empresa    numeric(4) not null references tavro_fis.empresa,
    numero_lote       numeric(10) not null,
    data_producao     timestamp,
    descricao         varchar(60),
    unique (codigo_empresa, numero_lote)
);
create index parametro_lote_numero on tavro_pcp.parametro_lote (numero_lote);

create sequence tavro_pcp.sq_tabela_pcp;
create table tavro_pcp.tabela_pcp (
    id_tabela_pcp     numeric(10) primary key default nextval('tavro_pcp.sq_tabela_pcp'),
    codigo_empresa    numeric(4) not null references tavro_fis.empresa,
    id_linha_producao numeric(10) references tavro_pcp.linha_producao,
    data_programacao  timestamp,
    -- situation kept by the production control: 'A' open, 'I' started, 'C' closed
    situacao          varchar(1) not null default 'A'
);

create sequence tavro_pcp.sq_item_tabela_pcp;
create table tavro_pcp.item_tabela_pcp (
    id_item_tabela_pcp            numeric(10) primary key
                                  default nextval('tavro_pcp.sq_item_tabela_pcp'),
    id_tabela_pcp                 numeric(10) not null references tavro_pcp.tabela_pcp on delete cascade,
    sequencial_produto            numeric(10) not null references tavro_ven.produto,
    -- 'A' open, 'P' paused, 'C' closed
    situacao                      varchar(1) not null default 'A',
    quantidade_produzir           numeric(15,3),
    quantidade_produzida          numeric(15,3),
    tolerancia                    numeric(7,3),
    fator_rastreabilidade_desossa numeric(15,6),
    id_ordem_venda                numeric(12)
);
create index item_tabela_pcp_ordem on tavro_pcp.item_tabela_pcp (id_tabela_pcp);

-- Traced receiving of raw material and its items.
create table tavro_ven.recepcao_produto (
    id_recepcao_produto numeric(12) primary key,
    codigo_empresa      numeric(4) references tavro_fis.empresa,
    data_recepcao       timestamp not null
);

create table tavro_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado numeric(12) primary key,
    id_recepcao_produto        numeric(12) not null references tavro_ven.recepcao_produto,
    sequencial_produto         numeric(10) not null references tavro_ven.produto,
    ignorar_recepcao           numeric(1) default 0
);

---------------------------------------------------------------------------------------
-- Slaughter: lots and the registry of classified carcasses
---------------------------------------------------------------------------------------
create table tavro_pec.lote_abate (
    id_lote_abate  numeric(12) primary key,
    codigo_empresa numeric(4) not null references tavro_fis.empresa,
    data_abate     timestamp not null,
    numero_lote    numeric(10),
    quantidade     numeric(7)
);

create table tavro_pec.registro_abate (
    id_registro_abate       numeric(12) primary key,
    codigo_empresa          numeric(4) not null references tavro_fis.empresa,
    data_abate              timestamp not null,
    -- carcass tag; its first four characters identify the carcass's rows
    cracha                  varchar(20) not null,
    id_lote_abate           numeric(12) references tavro_pec.lote_abate,
    resultado_classificacao varchar(2),
    imprimiu                numeric(1) default 0,
    segunda_via             numeric(1) default 0,
    usuario_segunda_via     varchar(63)
);
create index registro_abate_cracha on tavro_pec.registro_abate
    (codigo_empresa, data_abate, substr(cracha, 1, 4));

---------------------------------------------------------------------------------------
-- Boxes (production records) and their side records
---------------------------------------------------------------------------------------
create table tavro_pcp.lote_entrada (
    id_lote_entrada           numeric(12) primary key,
    numero_caixa              varchar(30),
    data_producao             timestamp,
    sequencial_produto        numeric(10) references tavro_ven.produto,
    peso                      numeric(15,3),
    quantidade                numeric(10),
    tipo_movimento            numeric(5),
    especie_movimento         varchar(10),
    id_parametro_lote         numeric(10) references tavro_pcp.parametro_lote,
    data_validade             timestamp,
    tipo_embalagem            numeric(10),
    tara_total                numeric(15,3),
    tara_embalagem            numeric(15,3),
    tara_caixa                numeric(15,3),
    reimpressao               numeric(5) default 0,
    producao                  numeric(1) default 0,
    reprocessamento           numeric(1) default 0,
    cancelado                 numeric(1) default 0,
    segunda_via               numeric(1) default 0,
    id_tabela_pcp             numeric(10) references tavro_pcp.tabela_pcp,
    id_item_tabela_pcp        numeric(10) references tavro_pcp.item_tabela_pcp,
    id_idioma                 numeric(4) references tavro_ven.idioma,
    data_impressa             timestamp,
    data_abate                timestamp,
    data_congelamento         timestamp,
    id_lote_anterior          numeric(12) references tavro_pcp.lote_entrada,
    sexo                      varchar(2),
    codigo_sif                varchar(10),
    id_local_producao         numeric(10),
    id_linha_producao         numeric(10) references tavro_pcp.linha_producao,
    id_ordem_venda            numeric(12),
    sequencial_pedido         numeric(10),
    id_pallet                 numeric(12),
    nome_terminal             varchar(63),
    peso_padrao_real          numeric(15,3),
    id_processo               numeric(10),
    agruparprocesso           varchar(30),
    utiliza_processo_producao numeric(1) default 0,
    qtde_vara                 numeric(10,3),
    id_recipiente_industrial  numeric(10),
    tara_total_vara           numeric(15,3),
    peso_recipiente           numeric(15,3),
    id_recepcao_origem        numeric(12),
    id_rastreio_origem        numeric(12) references tavro_pcp.recepcao_item_rastreado,
    codigo_almoxarifado       numeric(6) references tavro_mat.almoxarifado,
    id_item_recepcao_produto  numeric(12),
    id_item_lote_devolucao    numeric(12),
    usuario_criacao           varchar(63) default session_user,
    data_criacao              timestamp default localtimestamp(0)
);
create index lote_entrada_numero_caixa on tavro_pcp.lote_entrada (numero_caixa);
create index lote_entrada_tabela_pcp on tavro_pcp.lote_entrada (id_tabela_pcp, id_item_tabela_pcp);
create index lote_entrada_rastreio on tavro_pcp.lote_entrada (id_rastreio_origem);

-- Boxes deleted because their label was not printed, with the reason ("01-".."06-").
create sequence tavro_pcp.sq_lote_entrada_nao_impresso;
create table tavro_pcp.lote_entrada_nao_impresso (
    id_lote_entrada_nao_impresso numeric(12) primary key
                                 default nextval('tavro_pcp.sq_lote_entrada_nao_impresso'),
    id_lote_entrada              numeric(12) not null,
    numero_caixa                 varchar(30),
    sequencial_produto           numeric(10),
    peso                         numeric(15,3),
    quantidade                   numeric(10),
    id_linha_producao            numeric(10),
    nome_terminal                varchar(63),
    motivo                       varchar(4000),
    usuario                      varchar(63) not null default session_user,
    data                         timestamp not null default localtimestamp(0)
);

-- Pieces of each slaughter lot in a box.
create table tavro_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate numeric(12) primary key,
    id_lote_entrada            numeric(12) not null references tavro_pcp.lote_entrada on delete cascade,
    id_lote_abate              numeric(12) not null references tavro_pec.lote_abate,
    quantidade_peca            numeric(10) not null default 0,
    unique (id_lote_entrada, id_lote_abate)
);

-- Second copies of box labels and why they were printed.
create table tavro_pcp.motivo_segunda_via (
    id_motivo_segunda_via numeric(10) primary key,
    descricao             varchar(60) not null
);

create sequence tavro_pcp.sq_segunda_via;
create table tavro_pcp.segunda_via (
    id_segunda_via        numeric(12) primary key default nextval('tavro_pcp.sq_segunda_via'),
    id_lote_entrada       numeric(12) references tavro_pcp.lote_entrada on delete cascade,
    id_motivo_segunda_via numeric(10) references tavro_pcp.motivo_segunda_via,
    estacao               varchar(63),
    usuario               varchar(63) default session_user,
    data                  timestamp default localtimestamp(0)
);

-- Boxes produced automatically from a pre-label read at the line.
create table tavro_pcp.producao_automatica (
    id_producao_automatica numeric(12) primary key,
    id_linha_producao      numeric(10) references tavro_pcp.linha_producao,
    id_pre_etiqueta        numeric(12),
    id_lote_entrada        numeric(12) references tavro_pcp.lote_entrada on delete set null,
    data_producao          timestamp,
    data_criacao           timestamp,
    usuario_criacao        varchar(63),
    string_plc             varchar(4000),
    mensagem_erro          varchar(4000),
    id_tabela_pcp          numeric(10) references tavro_pcp.tabela_pcp,
    origem_automatica      numeric(1) default 0
);

-- Internal labels, linked to the box they end up in.
create sequence tavro_pcp.sq_etiqueta_interna;
create table tavro_pcp.etiqueta_interna (
    id_etiqueta_interna numeric(12) primary key default nextval('tavro_pcp.sq_etiqueta_interna'),
    sequencial_produto  numeric(10) references tavro_ven.produto,
    codigo_barras       varchar(100),
    quantidade          numeric(10),
    id_lote_entrada     numeric(12) references tavro_pcp.lote_entrada on delete set null,
    data_criacao        timestamp default localtimestamp(0)
);

-- Stock account of boxes: one entry per movement of a box into or out of stock.
create sequence tavro_pcp.sq_conta_corrente_lote;
create table tavro_pcp.conta_corrente_lote (
    id_conta_corrente_lote numeric(12) primary key default nextval('tavro_pcp.sq_conta_corrente_lote'),
    id_lote_entrada        numeric(12) not null,
    id_nota_fiscal         numeric(12),
    id_ordem_venda         numeric(12),
    sequencial_pedido      numeric(10),
    id_pallet              numeric(12),
    id_carga               numeric(12),
    sequencial_produto     numeric(10),
    codigo_almoxarifado    numeric(6),
    numero_caixa           varchar(30),
    data_producao          timestamp,
    peso                   numeric(15,3),
    id_documento           numeric(12),
    tipo_movimento         numeric(5),
    especie_movimento      varchar(10),
    observacao             varchar(200),
    -- 'E' into stock, 'S' out of stock
    entrada_saida          varchar(1) not null check (entrada_saida in ('E', 'S')),
    em_estoque             numeric(1) not null default 0,
    usuario_criacao        varchar(63) not null default session_user,
    data_criacao           timestamp not null default localtimestamp(0)
);
create index conta_corrente_lote_lote on tavro_pcp.conta_corrente_lote (id_lote_entrada, data_criacao);

---------------------------------------------------------------------------------------
-- Shelves: numbered shelves, dedicated to a product or loose (no product), and their
-- positions filled in order.
---------------------------------------------------------------------------------------
create sequence tavro_pcp.sq_prateleira;
create table tavro_pcp.prateleira (
    id_prateleira      numeric(10) primary key default nextval('tavro_pcp.sq_prateleira'),
    numero_prateleira  numeric(6) not null,
    sequencial_produto numeric(10) references tavro_ven.produto,
    corredor           varchar(10)
);

create sequence tavro_pcp.sq_item_prateleira;
create table tavro_pcp.item_prateleira (
    id_item_prateleira numeric(12) primary key default nextval('tavro_pcp.sq_item_prateleira'),
    id_prateleira      numeric(10) not null references tavro_pcp.prateleira on delete cascade,
    ordem              numeric(6) not null,
    id_lote_entrada    numeric(12) references tavro_pcp.lote_entrada on delete set null,
    unique (id_prateleira, ordem)
);
create index item_prateleira_lote on tavro_pcp.item_prateleira (id_lote_entrada);

---------------------------------------------------------------------------------------
-- Production tables read by label validation: deboning orders and weighings, product
-- composition of families, slaughter purchases, carcass weighings and destinations,
-- and the return of raw material to stock.
---------------------------------------------------------------------------------------
-- Groups whose products make up a product of a family (traced pieces).
create table tavro_pcp.familia_composicao_produto (
    id_familia_composicao_produto numeric(10) primary key,
    id_grupo                      numeric(10) not null references tavro_pcp.grupo,
    id_grupo_composicao           numeric(10) references tavro_pcp.grupo,
    sequencial_produto            numeric(10) references tavro_ven.produto
);

-- Products weighed as raw material of a group.
create table tavro_pcp.grupo_materia_prima (
    id_grupo           numeric(10) not null references tavro_pcp.grupo,
    sequencial_produto numeric(10) not null references tavro_ven.produto,
    primary key (id_grupo, sequencial_produto)
);

-- Deboning orders of a production order.
create table tavro_pcp.ordem_producao (
    id_ordem_producao numeric(12) primary key,
    id_tabela_pcp     numeric(10) not null references tavro_pcp.tabela_pcp,
    codigo_empresa    numeric(4) not null references tavro_fis.empresa,
    data_producao     timestamp
);

create table tavro_pec.pesagem_desossa (
    id_pesagem_desossa numeric(12) primary key,
    id_ordem_producao  numeric(12) not null references tavro_pcp.ordem_producao,
    sequencial_produto numeric(10) references tavro_ven.produto,
    peso               numeric(15,3),
    data_pesagem       timestamp
);
create index pesagem_desossa_ordem on tavro_pec.pesagem_desossa (id_ordem_producao);

-- Cattle purchases and the day they are slaughtered.
create table tavro_pec.ordem_compra_gado (
    id_ordem_compra_gado numeric(12) primary key,
    codigo_empresa       numeric(4) not null references tavro_fis.empresa,
    data_abate           timestamp
);
alter table tavro_pec.lote_abate
    add column id_ordem_compra_gado numeric(12) references tavro_pec.ordem_compra_gado;

create table tavro_pec.carcaca_pesagem (
    id_carcaca_pesagem numeric(12) primary key,
    id_lote_abate      numeric(12) not null references tavro_pec.lote_abate,
    id_registro_abate  numeric(12) references tavro_pec.registro_abate,
    banda              numeric(1),
    peso               numeric(15,3),
    data_pesagem       timestamp
);

-- Where the slaughter of a sales order goes and which traceability model it follows
-- ('N', 'S' or 'B').
create table tavro_pec.destino_abate (
    id_destino_abate       numeric(12) primary key,
    id_ordem_venda         numeric(12),
    modelo_rastreabilidade varchar(1),
    mercado_interno        numeric(1) default 0,
    tipo_destino           varchar(1)
);

-- Production parameters per company, and the piece type a return product takes back.
create table tavro_pcp.parametros (
    id_parametros  numeric(10) primary key,
    codigo_empresa numeric(4) not null unique references tavro_fis.empresa
);

create table tavro_pcp.parametros_produto_retorno (
    id_parametros      numeric(10) not null references tavro_pcp.parametros,
    sequencial_produto numeric(10) not null references tavro_ven.produto,
    tipo_peca_retorno  varchar(10),
    primary key (id_parametros, sequencial_produto)
);

create table tavro_pec.entrada_desossa_retorno (
    id_entrada_desossa_retorno numeric(12) primary key,
    id_ordem_producao          numeric(12) not null references tavro_pcp.ordem_producao,
    sequencial_produto         numeric(10) references tavro_ven.produto,
    peso_retorno               numeric(15,3)
);
