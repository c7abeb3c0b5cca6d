-- A box is on one shelf position at most.
drop index if exists tavro_pcp.item_prateleira_lote;
create unique index item_prateleira_lote on tavro_pcp.item_prateleira (id_lote_entrada)
    where id_lote_entrada is not null;
