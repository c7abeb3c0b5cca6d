-- Counts replaced by another workstation. When two workstations change the same row and
-- the second to save keeps its own count over the first's, the first is told at its next
-- save or close: a notice per replaced row, addressed to the login whose count it was,
-- kept until that login has been shown it.

-- Who wrote each counted row's current count (the server stamps it), so that a notice
-- knows whom to tell.
alter table tavro_mat.item_conferencia_fisica_oc add column usuario_contagem varchar(63);
alter table tavro_mat.ordem_compra_redespacho add column usuario_contagem varchar(63);

create table tavro_mat.aviso_contagem_substituida (
    id_aviso_contagem_substituida bigint generated always as identity primary key,
    ano_ordem_compra              numeric(4) not null,
    numero_ordem_compra           numeric(10) not null,
    -- the check whose item was replaced; null for a redispatch count's row
    id_conferencia_fisica_oc      numeric(12) references tavro_mat.conferencia_fisica_oc on delete cascade,
    codigo_material               numeric(10) not null references tavro_mat.material,
    quantidade_substituida        numeric(15,4),
    quantidade_nova               numeric(15,4),
    usuario_substituido           varchar(63) not null,
    usuario_substituicao          varchar(63) not null,
    -- the replacing connection (tavro.session_key()): a login working at two workstations
    -- is told at the other one only
    sessao_substituicao           text not null,
    data_substituicao             timestamp not null,
    data_ciencia                  timestamp,
    foreign key (ano_ordem_compra, numero_ordem_compra) references tavro_mat.ordem_compra on delete cascade
);
-- A window asks for its login's notices of its order at every save.
create index aviso_contagem_substituida_pendente on tavro_mat.aviso_contagem_substituida
    (usuario_substituido, ano_ordem_compra, numero_ordem_compra) where data_ciencia is null;
-- The checks' cascade.
create index aviso_contagem_substituida_conferencia on tavro_mat.aviso_contagem_substituida
    (id_conferencia_fisica_oc);
