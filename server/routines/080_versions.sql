-- The triggers that advance the versions of checks, redispatch counts and their rows
-- (see migration 009). Every update of a row advances its own version, whatever the
-- statement sets it to; writes of item rows advance their check's (or order's) version
-- once per statement.

create or replace function tavro_mat.avanca_versao() returns trigger
language plpgsql as $$
begin
    new.versao := old.versao + 1;
    return new;
end $$;

create or replace function tavro_mat.avanca_versao_cabecalho() returns trigger
language plpgsql as $$
begin
    new.versao_cabecalho := old.versao_cabecalho + 1;
    return new;
end $$;

create or replace function tavro_mat.avanca_versao_redespacho() returns trigger
language plpgsql as $$
begin
    new.versao_redespacho := old.versao_redespacho + 1;
    return new;
end $$;

-- A check: any update; its invoice data: an update that sets any of its columns.
drop trigger if exists conferencia_fisica_oc_versao on tavro_mat.conferencia_fisica_oc;
create trigger conferencia_fisica_oc_versao before update on tavro_mat.conferencia_fisica_oc
    for each row execute function tavro_mat.avanca_versao();
drop trigger if exists conferencia_fisica_oc_versao_cabecalho on tavro_mat.conferencia_fisica_oc;
create trigger conferencia_fisica_oc_versao_cabecalho
    before update of numero_nota_entrada, serie, codigo_fornecedor_nota, chave_acesso_nfe
    on tavro_mat.conferencia_fisica_oc
    for each row execute function tavro_mat.avanca_versao_cabecalho();

drop trigger if exists item_conferencia_fisica_oc_versao on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_fisica_oc_versao before update on tavro_mat.item_conferencia_fisica_oc
    for each row execute function tavro_mat.avanca_versao();

-- The checks whose items a statement wrote. A statement trigger names only the transition
-- tables of its own event, and PL/pgSQL plans a statement when it first runs it, so one
-- function serves the three events by their names.
create or replace function tavro_mat.item_conferencia_versao() returns trigger
language plpgsql as $$
begin
    if tg_op = 'INSERT' then
        update tavro_mat.conferencia_fisica_oc c set versao = c.versao + 1
         where c.id_conferencia_fisica_oc in (select n.id_conferencia_fisica_oc from novos n);
    elsif tg_op = 'DELETE' then
        update tavro_mat.conferencia_fisica_oc c set versao = c.versao + 1
         where c.id_conferencia_fisica_oc in (select a.id_conferencia_fisica_oc from antigos a);
    else
        update tavro_mat.conferencia_fisica_oc c set versao = c.versao + 1
         where c.id_conferencia_fisica_oc in (select n.id_conferencia_fisica_oc from novos n
                                              union select a.id_conferencia_fisica_oc from antigos a);
    end if;
    return null;
end $$;
drop trigger if exists item_conferencia_versao_inclusao on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_versao_inclusao after insert on tavro_mat.item_conferencia_fisica_oc
    referencing new table as novos for each statement execute function tavro_mat.item_conferencia_versao();
drop trigger if exists item_conferencia_versao_alteracao on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_versao_alteracao after update on tavro_mat.item_conferencia_fisica_oc
    referencing old table as antigos new table as novos
    for each statement execute function tavro_mat.item_conferencia_versao();
drop trigger if exists item_conferencia_versao_exclusao on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_versao_exclusao after delete on tavro_mat.item_conferencia_fisica_oc
    referencing old table as antigos for each statement execute function tavro_mat.item_conferencia_versao();

-- A redispatch: its situation and closing, and its count rows.
drop trigger if exists ordem_compra_versao_redespacho on tavro_mat.ordem_compra;
create trigger ordem_compra_versao_redespacho
    before update of situacao_redespacho, usuario_fechamento_redespacho, data_fechamento_redespacho
    on tavro_mat.ordem_compra
    for each row execute function tavro_mat.avanca_versao_redespacho();

drop trigger if exists ordem_compra_redespacho_versao on tavro_mat.ordem_compra_redespacho;
create trigger ordem_compra_redespacho_versao before update on tavro_mat.ordem_compra_redespacho
    for each row execute function tavro_mat.avanca_versao();

create or replace function tavro_mat.redespacho_versao() returns trigger
language plpgsql as $$
begin
    if tg_op = 'INSERT' then
        update tavro_mat.ordem_compra o set versao_redespacho = o.versao_redespacho + 1
         where (o.ano_ordem_compra, o.numero_ordem_compra) in (select n.ano_ordem_compra, n.numero_ordem_compra from novos n);
    elsif tg_op = 'DELETE' then
        update tavro_mat.ordem_compra o set versao_redespacho = o.versao_redespacho + 1
         where (o.ano_ordem_compra, o.numero_ordem_compra) in (select a.ano_ordem_compra, a.numero_ordem_compra from antigos a);
    else
        update tavro_mat.ordem_compra o set versao_redespacho = o.versao_redespacho + 1
         where (o.ano_ordem_compra, o.numero_ordem_compra) in (select n.ano_ordem_compra, n.numero_ordem_compra from novos n
                                                              union select a.ano_ordem_compra, a.numero_ordem_compra from antigos a);
    end if;
    return null;
end $$;
drop trigger if exists redespacho_versao_inclusao on tavro_mat.ordem_compra_redespacho;
create trigger redespacho_versao_inclusao after insert on tavro_mat.ordem_compra_redespacho
    referencing new table as novos for each statement execute function tavro_mat.redespacho_versao();
drop trigger if exists redespacho_versao_alteracao on tavro_mat.ordem_compra_redespacho;
create trigger redespacho_versao_alteracao after update on tavro_mat.ordem_compra_redespacho
    referencing old table as antigos new table as novos
    for each statement execute function tavro_mat.redespacho_versao();
drop trigger if exists redespacho_versao_exclusao on tavro_mat.ordem_compra_redespacho;
create trigger redespacho_versao_exclusao after delete on tavro_mat.ordem_compra_redespacho
    referencing old table as antigos for each statement execute function tavro_mat.redespacho_versao();

-- Functions of an earlier form of these triggers.
drop function if exists tavro_mat.item_conferencia_versao_inclusao(), tavro_mat.item_conferencia_versao_alteracao(),
    tavro_mat.item_conferencia_versao_exclusao(), tavro_mat.redespacho_versao_inclusao(),
    tavro_mat.redespacho_versao_alteracao(), tavro_mat.redespacho_versao_exclusao();
