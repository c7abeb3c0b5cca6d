-- Base schema of the supplies checking module: companies, suppliers, materials,
-- purchase orders, releases, physical checks, incoming invoices, accounting
-- inconsistencies and the connection-private tables.

create schema tavro;       -- session, IN-list, shared functions
create schema tavro_fis;   -- companies, accounting
create schema tavro_mat;   -- materials, purchase orders, checks, releases, invoices
create schema tavro_pcp;   -- production lines, boxes, lots, shelves
create schema tavro_ven;   -- products, label layouts
create schema tavro_pec;   -- slaughter, deboning

---------------------------------------------------------------------------------------
-- Connection-private storage.
-- A connection is identified by its backend pid and the moment the backend started,
-- which together never repeat. Rows carry that key and are read and written through
-- views that show only the caller's own rows, the way temporary tables behave.
---------------------------------------------------------------------------------------
create or replace function tavro.session_key() returns text
language sql stable parallel safe as $$
    select pg_backend_pid()::text || '@' ||
           (select extract(epoch from a.backend_start)::text
              from pg_stat_get_activity(pg_backend_pid()) a)
$$;

create table tavro.tavro_session_data (
    session_key text not null default tavro.session_key(),
    name        varchar(100) not null,
    c_value     varchar(4000),
    n_value     numeric,
    d_value     timestamp
);
create index tavro_session_data_key on tavro.tavro_session_data (session_key, name);

create table tavro.clausula_in_data (
    session_key text not null default tavro.session_key(),
    chave       numeric not null,
    numero      numeric,
    data        timestamp,
    caracter    varchar(4000)
);
create index clausula_in_data_key on tavro.clausula_in_data (session_key, chave);

---------------------------------------------------------------------------------------
-- Companies and who may use them
---------------------------------------------------------------------------------------
create table tavro_fis.empresa (
    codigo_empresa  numeric(4) primary key,
    razao_social    varchar(100) not null,
    nome_fantasia   varchar(60),
    cnpj            varchar(14),
    cidade          varchar(60),
    uf              char(2),
    logotipo        bytea
);

create table tavro.usuario_empresa (
    usuario         varchar(63) not null,
    codigo_empresa  numeric(4) not null references tavro_fis.empresa,
    primary key (usuario, codigo_empresa)
);

---------------------------------------------------------------------------------------
-- Online accounting: rules per document kind, documents waiting to be accounted, and
-- the inconsistencies found for the user (connection-private).
---------------------------------------------------------------------------------------
create table tavro_fis.regra_contabil (
    codigo_empresa  numeric(4) not null references tavro_fis.empresa,
    especie         varchar(30) not null,
    conta_debito    varchar(20),
    conta_credito   varchar(20),
    primary key (codigo_empresa, especie)
);

create sequence tavro_fis.sq_contabilizacao_pendente;
create table tavro_fis.contabilizacao_pendente (
    id_contabilizacao_pendente numeric(12) primary key
                                default nextval('tavro_fis.sq_contabilizacao_pendente'),
    codigo_empresa  numeric(4) not null references tavro_fis.empresa,
    data            timestamp not null,
    chave           numeric(12) not null,
    especie         varchar(30) not null,
    documento       varchar(60) not null,
    valor           numeric(15,2) not null default 0
);
create index contabilizacao_pendente_empresa on tavro_fis.contabilizacao_pendente (codigo_empresa);

create table tavro_fis.inconsistencia_contabilizacao_data (
    session_key     text not null default tavro.session_key(),
    codigo_empresa  numeric(4),
    data            timestamp,
    chave           numeric(12),
    especie         varchar(30),
    documento       varchar(60),
    descricao_erro  varchar(4000)
);
create index inconsistencia_contabilizacao_key on tavro_fis.inconsistencia_contabilizacao_data (session_key);

---------------------------------------------------------------------------------------
-- Materials
---------------------------------------------------------------------------------------
create table tavro_mat.unidade_medida (
    codigo_unidade_medida varchar(6) primary key,
    descricao             varchar(60) not null
);

create table tavro_mat.material (
    codigo_material       numeric(10) primary key,
    nome                  varchar(120) not null,
    codigo_unidade_medida varchar(6) not null references tavro_mat.unidade_medida,
    tipo_material         char(1) not null default 'M',
    enderecamento         varchar(30)
);
create index material_nome on tavro_mat.material (nome);

-- Blocking history: a material is blocked while its latest entry has tipo 'B'.
create table tavro_mat.historico_bloqueio_material (
    codigo_material numeric(10) not null references tavro_mat.material,
    data            timestamp not null,
    tipo            char(1) not null check (tipo in ('B', 'D')),
    usuario         varchar(63),
    motivo          varchar(200),
    primary key (codigo_material, data)
);

-- Outgoing barcode setting of a material per company (label printing).
create table tavro_mat.material_saida_codbarras (
    codigo_material   numeric(10) not null references tavro_mat.material,
    codigo_empresa    numeric(4) not null references tavro_fis.empresa,
    tipo_codigo_barra numeric(1) not null default 0 check (tipo_codigo_barra in (0, 1)),
    primary key (codigo_material, codigo_empresa)
);

---------------------------------------------------------------------------------------
-- Suppliers, delivery places, carriers
---------------------------------------------------------------------------------------
create table tavro_mat.fornecedor (
    codigo_fornecedor numeric(10) primary key,
    razao_social      varchar(100) not null,
    tipo_pessoa       char(1) not null default 'J' check (tipo_pessoa in ('J', 'F')),
    cgc               varchar(14) not null,      -- CNPJ or CPF, digits only
    cgc_matriz        varchar(14),               -- head office CNPJ of a branch network
    cidade            varchar(60),
    uf                char(2)
);
create index fornecedor_cgc on tavro_mat.fornecedor (cgc);

create table tavro_mat.local_entrega (
    sequencial_local_entrega numeric(10) primary key,
    codigo_empresa           numeric(4) not null references tavro_fis.empresa,
    descricao_local          varchar(100) not null
);

create table tavro_mat.transportadora (
    sequencial_transportadora numeric(10) primary key,
    razao_social              varchar(100) not null
);

---------------------------------------------------------------------------------------
-- Purchase orders
---------------------------------------------------------------------------------------
create table tavro_mat.ordem_compra (
    ano_ordem_compra              numeric(4) not null,
    numero_ordem_compra           numeric(10) not null,
    codigo_empresa                numeric(4) not null references tavro_fis.empresa,
    codigo_fornecedor             numeric(10) not null references tavro_mat.fornecedor,
    numero_ordem                  varchar(20),
    data_emissao                  timestamp not null,
    previsao_entrega              timestamp,
    data_faturamento              timestamp,
    aprovado                      char(1) not null default 'N' check (aprovado in ('S', 'N')),
    data_aprovado                 timestamp,
    direta                        char(1) not null default 'N' check (direta in ('S', 'N')),
    observacao                    varchar(2000),
    sequencial_local_entrega      numeric(10) references tavro_mat.local_entrega,
    sequencial_transportadora     numeric(10) references tavro_mat.transportadora,
    redespacho                    numeric(1) not null default 0 check (redespacho in (0, 1)),
    situacao_redespacho           char(1) check (situacao_redespacho in ('P', 'F', 'A', 'R', 'C')),
    data_chegada_redespacho       timestamp,
    documento_redespacho          varchar(30),
    usuario_fechamento_redespacho varchar(63),
    data_fechamento_redespacho    timestamp,
    usuario_criacao               varchar(63),
    data_criacao                  timestamp,
    primary key (ano_ordem_compra, numero_ordem_compra)
);
-- The workspace lists one company's orders over a range of expected delivery dates,
-- in this order.
create index ordem_compra_lista on tavro_mat.ordem_compra
    (codigo_empresa, previsao_entrega, ano_ordem_compra, numero_ordem_compra);

create table tavro_mat.item_ordem_compra (
    ano_ordem_compra      numeric(4) not null,
    numero_ordem_compra   numeric(10) not null,
    sequencia             numeric(5) not null,
    codigo_material       numeric(10) not null references tavro_mat.material,
    quantidade            numeric(15,4) not null check (quantidade > 0),
    codigo_unidade_medida varchar(6) not null references tavro_mat.unidade_medida,
    preco_unitario        numeric(15,4) not null default 0,
    primary key (ano_ordem_compra, numero_ordem_compra, sequencia),
    foreign key (ano_ordem_compra, numero_ordem_compra)
        references tavro_mat.ordem_compra on delete cascade
);
create index item_ordem_compra_material on tavro_mat.item_ordem_compra (codigo_material);

-- Count of a redispatched order, one row per material.
create sequence tavro_mat.sq_ordem_compra_redespacho;
create table tavro_mat.ordem_compra_redespacho (
    id_ordem_compra_redespacho numeric(12) primary key
                               default nextval('tavro_mat.sq_ordem_compra_redespacho'),
    ano_ordem_compra           numeric(4) not null,
    numero_ordem_compra        numeric(10) not null,
    codigo_material            numeric(10) not null references tavro_mat.material,
    quantidade_conferida       numeric(15,4) check (quantidade_conferida >= 0),
    unique (ano_ordem_compra, numero_ordem_compra, codigo_material),
    foreign key (ano_ordem_compra, numero_ordem_compra)
        references tavro_mat.ordem_compra on delete cascade
);

---------------------------------------------------------------------------------------
-- Incoming invoices
---------------------------------------------------------------------------------------
create sequence tavro_mat.sq_nota_entrada;
create table tavro_mat.nota_entrada (
    sequencial_nota_entrada numeric(12) primary key
                            default nextval('tavro_mat.sq_nota_entrada'),
    codigo_empresa          numeric(4) not null references tavro_fis.empresa,
    codigo_fornecedor       numeric(10) not null references tavro_mat.fornecedor,
    nota_entrada            numeric(10) not null,
    serie                   varchar(3) not null,
    data_emissao            timestamp,
    data_entrada            timestamp,
    situacao                char(1) not null default 'A'
                            check (situacao in ('A', 'F', 'C', 'D', 'V', 'R')),
    chave_acesso_nfe        varchar(44),
    valor_total             numeric(15,2)
);
create index nota_entrada_documento on tavro_mat.nota_entrada
    (nota_entrada, serie, codigo_fornecedor, codigo_empresa);

---------------------------------------------------------------------------------------
-- Releases and physical checks
---------------------------------------------------------------------------------------
create sequence tavro_mat.sq_liberacao_confere_fisica;
create sequence tavro_mat.sq_conferencia_fisica_oc;
create sequence tavro_mat.sq_item_conferencia_fisica_oc;

create table tavro_mat.liberacao_confere_fisica (
    id_liberacao_confere_fisica numeric(12) primary key,
    ano_ordem_compra            numeric(4) not null,
    numero_ordem_compra         numeric(10) not null,
    placa_veiculo               varchar(8),
    nome_motorista              varchar(60),
    chave_acesso_nfe            varchar(44),
    usuario_liberacao           varchar(63),
    data_liberacao              timestamp,
    id_conferencia_fisica_oc    numeric(12),
    foreign key (ano_ordem_compra, numero_ordem_compra) references tavro_mat.ordem_compra
);
create index liberacao_confere_fisica_oc on tavro_mat.liberacao_confere_fisica
    (ano_ordem_compra, numero_ordem_compra);

create table tavro_mat.conferencia_fisica_oc (
    id_conferencia_fisica_oc    numeric(12) primary key,
    ano_ordem_compra            numeric(4) not null,
    numero_ordem_compra         numeric(10) not null,
    situacao                    char(1) not null default 'A'
                                check (situacao in ('A', 'E', 'F', 'C')),
    numero_nota_entrada         numeric(10),
    serie                       varchar(3),
    sequencial_nota_entrada     numeric(12) references tavro_mat.nota_entrada on delete set null,
    codigo_fornecedor_nota      numeric(10) references tavro_mat.fornecedor,
    chave_acesso_nfe            varchar(44),
    id_liberacao_confere_fisica numeric(12)
                                references tavro_mat.liberacao_confere_fisica on delete set null,
    usuario_criacao             varchar(63),
    data_criacao                timestamp,
    usuario_fechamento          varchar(63),
    data_fechamento             timestamp,
    foreign key (ano_ordem_compra, numero_ordem_compra) references tavro_mat.ordem_compra
);
create index conferencia_fisica_oc_oc on tavro_mat.conferencia_fisica_oc
    (ano_ordem_compra, numero_ordem_compra);

alter table tavro_mat.liberacao_confere_fisica
    add foreign key (id_conferencia_fisica_oc)
        references tavro_mat.conferencia_fisica_oc on delete set null;

create table tavro_mat.item_conferencia_fisica_oc (
    id_item_conferencia_fisica_oc numeric(12) primary key,
    id_conferencia_fisica_oc      numeric(12) not null
                                  references tavro_mat.conferencia_fisica_oc on delete cascade,
    ano_ordem_compra              numeric(4) not null,
    numero_ordem_compra           numeric(10) not null,
    codigo_material               numeric(10) references tavro_mat.material,
    quantidade_conferida          numeric(15,4) check (quantidade_conferida >= 0),
    origem                        char(1) default 'A' check (origem in ('A', 'M')),
    nome_material                 varchar(120),
    unidade_medida                varchar(6) references tavro_mat.unidade_medida,
    old_nome_material             varchar(120),
    old_unidade_medida            varchar(6),
    -- a material appears once per check
    unique (id_conferencia_fisica_oc, codigo_material)
);
create index item_conferencia_fisica_oc_oc on tavro_mat.item_conferencia_fisica_oc
    (ano_ordem_compra, numero_ordem_compra);

-- Who may release and who may check, per company.
create table tavro_mat.parametro_mat_conf_cega (
    codigo_empresa numeric(4) not null references tavro_fis.empresa,
    usuario        varchar(63) not null,
    liberar        numeric(1) check (liberar in (0, 1)),
    conferir       numeric(1) check (conferir in (0, 1)),
    primary key (codigo_empresa, usuario)
);

---------------------------------------------------------------------------------------
-- Label layouts (the label subsystem extends this)
---------------------------------------------------------------------------------------
create table tavro_ven.layout_exp (
    id_layout_exp      numeric(10) primary key,
    descricao          varchar(100) not null,
    id_idioma          numeric(4),
    ativo              numeric(1) not null default 1,
    sql                text,
    layout             text,
    data_utilizacao    timestamp,
    usuario_utilizacao varchar(63)
);

---------------------------------------------------------------------------------------
-- Production sequences used by label printing
---------------------------------------------------------------------------------------
create sequence tavro_pcp.sq_numero_caixa;
create sequence tavro_pcp.sq_lote_entrada;
create sequence tavro_pcp.sq_lote_entrada_lote_abate;
create sequence tavro_pcp.sq_producao_automatica;
