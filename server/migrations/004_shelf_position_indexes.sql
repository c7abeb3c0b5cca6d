-- Shelf placement reads each shelf's last position, lowest free and highest taken order.
create index item_prateleira_ultima on tavro_pcp.item_prateleira (id_prateleira, id_item_prateleira);
create index item_prateleira_livre on tavro_pcp.item_prateleira (id_prateleira, ordem) where id_lote_entrada is null;
create index item_prateleira_ocupada on tavro_pcp.item_prateleira (id_prateleira, ordem) where id_lote_entrada is not null;
