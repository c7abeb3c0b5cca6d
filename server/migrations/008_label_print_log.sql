-- What each print of a material's labels did: who printed where, with which layout, how
-- many labels were asked, reached the printer or failed, and why the first one failed.
-- A row is written when the print starts and counted up as its labels end.
create sequence tavro_mat.sq_registro_impressao_etiqueta;
create table tavro_mat.registro_impressao_etiqueta (
    id_registro_impressao_etiqueta numeric(12) primary key
                                   default nextval('tavro_mat.sq_registro_impressao_etiqueta'),
    ano_ordem_compra               numeric(4) not null,
    numero_ordem_compra            numeric(10) not null,
    codigo_material                numeric(10) not null,
    id_layout_exp                  numeric(10),
    porta                          varchar(200),
    estacao                        varchar(63),
    usuario                        varchar(63) not null default session_user,
    data_impressao                 timestamp not null default localtimestamp(0),
    etiquetas_pedidas              integer not null,
    etiquetas_enviadas             integer not null default 0,
    etiquetas_com_falha            integer not null default 0,
    falha                          varchar(4000)
);
create index registro_impressao_etiqueta_oc on tavro_mat.registro_impressao_etiqueta
    (ano_ordem_compra, numero_ordem_compra, data_impressao);
