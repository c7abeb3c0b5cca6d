-- Versions of what two workstations may change at once. Every write of a check (its
-- invoice data, its items, its situation) advances the check's version, and its invoice
-- data has a version of its own; every write of a redispatch count or situation advances
-- the order's redispatch version; each item row of either has its own. A window writes
-- only while what it read still holds, and a close certifies exactly what its checker saw.
-- The triggers of the routines advance them; nobody sets them by hand.
alter table tavro_mat.conferencia_fisica_oc
    add column versao bigint not null default 1,
    add column versao_cabecalho bigint not null default 1;
alter table tavro_mat.item_conferencia_fisica_oc add column versao bigint not null default 1;
alter table tavro_mat.ordem_compra add column versao_redespacho bigint not null default 1;
alter table tavro_mat.ordem_compra_redespacho add column versao bigint not null default 1;
