-- The electronic invoice beside the count. Each authorised invoice's XML is kept once, by
-- its access key, exactly as it was received (the bytes its signature covers), with who
-- stored it, when and from where (a file picked in the checking window, or the folder
-- importer).
create table tavro_mat.xml_nfe (
    chave_acesso_nfe     varchar(44) primary key check (chave_acesso_nfe ~ '^[0-9]{44}$'),
    documento            bytea not null,
    numero_nota          numeric(10),
    serie                varchar(3),
    cnpj_emitente        varchar(14),
    cnpj_destinatario    varchar(14),
    usuario              varchar(63) not null default session_user,
    data_armazenamento   timestamp not null default localtimestamp(0),
    origem               varchar(1000)
);

-- What a supplier calls a material in its invoices (its product code), taught by the
-- people who receive goods: the invoice's items that quote no order line are matched
-- through it.
create table tavro_mat.material_fornecedor_nfe (
    codigo_fornecedor     numeric(10) not null references tavro_mat.fornecedor,
    codigo_produto        varchar(60) not null,
    codigo_material       numeric(10) not null references tavro_mat.material,
    usuario               varchar(63) not null default session_user,
    data_cadastro         timestamp not null default localtimestamp(0),
    primary key (codigo_fornecedor, codigo_produto)
);

-- Known conversions between units: one unit of `unidade_origem` is `fator` units of
-- `unidade_destino`; for one material, or for every material when it is null.
create table tavro_mat.conversao_unidade_medida (
    id_conversao      integer primary key generated always as identity,
    codigo_material   numeric(10) references tavro_mat.material,
    unidade_origem    varchar(6) not null references tavro_mat.unidade_medida,
    unidade_destino   varchar(6) not null references tavro_mat.unidade_medida,
    fator             numeric(18,8) not null check (fator > 0),
    unique nulls not distinct (codigo_material, unidade_origem, unidade_destino)
);
