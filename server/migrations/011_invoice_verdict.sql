-- What the chain check said of a stored invoice: whether its signing certificate was
-- traced to the roots the site installed (a document stored without them, or before they
-- were installed, is not), in the importer's or window's words. A document that reached
-- the server unverified gives way to a verified one of the same key; the one it replaced
-- is kept beside it.
alter table tavro_mat.xml_nfe
    add column cadeia_verificada boolean not null default false,
    add column veredito varchar(1000);

create table tavro_mat.xml_nfe_substituido (
    id_xml_nfe_substituido bigint primary key generated always as identity,
    chave_acesso_nfe       varchar(44) not null,
    documento              bytea not null,
    numero_nota            numeric(10),
    serie                  varchar(3),
    cnpj_emitente          varchar(14),
    cnpj_destinatario      varchar(14),
    usuario                varchar(63) not null,
    data_armazenamento     timestamp not null,
    origem                 varchar(1000),
    veredito               varchar(1000),
    usuario_substituicao   varchar(63) not null default session_user,
    data_substituicao      timestamp not null default localtimestamp(0)
);
create index xml_nfe_substituido_chave on tavro_mat.xml_nfe_substituido (chave_acesso_nfe);
