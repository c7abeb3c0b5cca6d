-- The triggers that advance the versions of checks, redispatch counts and their rows
-- (see migration 009). Every update of a row advances its own version, whatever the
-- statement sets it to; writes of item rows advance their check's (or order's) version
-- once per statement.

---------------------------------------------------------------------------------------
-- A closed count is not written
---------------------------------------------------------------------------------------
-- Counts of a check are written while it is waiting or being checked ('A', 'E'); those
-- of a redispatch while it is pending ('P', or none yet). A statement of a warehouse
-- login that writes item rows of a check or redispatch in any other situation is refused,
-- whatever client sends it; administrators may correct history.
-- The version triggers below call these after updating (and so locking) the parent rows,
-- so a close committed meanwhile by another workstation is seen.
create or replace function tavro_mat.recusa_contagem_fechada_conferencia(p_ids numeric[]) returns void
language plpgsql as $$
declare
    fechada record;
begin
    if pg_has_role(session_user, 'tavro_administrador', 'MEMBER') then
        return; -- an administrator (or the superuser) correcting history
    end if;
    select c.id_conferencia_fisica_oc, c.situacao into fechada
      from tavro_mat.conferencia_fisica_oc c
     where c.id_conferencia_fisica_oc = any (p_ids)
       and c.situacao not in ('A', 'E')
     limit 1;
    if found then
        raise exception 'A conferência % está fechada (situação %): suas contagens não podem ser alteradas.',
            fechada.id_conferencia_fisica_oc, fechada.situacao
            using errcode = 'P0001', hint = 'Reabra a conferência antes de alterar as contagens.';
    end if;
end $$;

drop function if exists tavro_mat.recusa_contagem_fechada_redespacho(text[]);
create or replace function tavro_mat.recusa_contagem_fechada_redespacho(p_anos numeric[], p_numeros numeric[])
returns void
language plpgsql as $$
declare
    fechada record;
begin
    if pg_has_role(session_user, 'tavro_administrador', 'MEMBER') then
        return;
    end if;
    select o.ano_ordem_compra, o.numero_ordem_compra, o.situacao_redespacho into fechada
      from tavro_mat.ordem_compra o
     where (o.ano_ordem_compra, o.numero_ordem_compra) in (select u.a, u.n from unnest(p_anos, p_numeros) u(a, n))
       and coalesce(o.situacao_redespacho, 'P') <> 'P'
     limit 1;
    if found then
        raise exception 'O redespacho da Ordem de Compra %/% está fechado (situação %): suas contagens não podem ser alteradas.',
            fechada.ano_ordem_compra, fechada.numero_ordem_compra, fechada.situacao_redespacho
            using errcode = 'P0001', hint = 'Reabra o redespacho antes de alterar as contagens.';
    end if;
end $$;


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
-- It runs with its owner's rights: the versions are the server's to advance, and the
-- application holds no right to write them.
create or replace function tavro_mat.item_conferencia_versao() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    ids numeric[];
begin
    if tg_op = 'INSERT' then
        ids := array(select distinct n.id_conferencia_fisica_oc from novos n);
    elsif tg_op = 'DELETE' then
        ids := array(select distinct a.id_conferencia_fisica_oc from antigos a);
    else
        ids := array(select n.id_conferencia_fisica_oc from novos n
                     union select a.id_conferencia_fisica_oc from antigos a);
    end if;
    update tavro_mat.conferencia_fisica_oc c set versao = c.versao + 1
     where c.id_conferencia_fisica_oc = any (ids);
    perform tavro_mat.recusa_contagem_fechada_conferencia(ids);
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
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    anos numeric[];
    numeros numeric[];
begin
    if tg_op = 'INSERT' then
        select array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra) into anos, numeros
          from (select distinct n.ano_ordem_compra, n.numero_ordem_compra from novos n) x;
    elsif tg_op = 'DELETE' then
        select array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra) into anos, numeros
          from (select distinct a.ano_ordem_compra, a.numero_ordem_compra from antigos a) x;
    else
        select array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra) into anos, numeros
          from (select n.ano_ordem_compra, n.numero_ordem_compra from novos n
                union select a.ano_ordem_compra, a.numero_ordem_compra from antigos a) x;
    end if;
    update tavro_mat.ordem_compra o set versao_redespacho = o.versao_redespacho + 1
     where (o.ano_ordem_compra, o.numero_ordem_compra) in (select u.a, u.n from unnest(anos, numeros) u(a, n));
    -- Rows made without a count (opening a count makes one per material) count nothing.
    if tg_op = 'INSERT' then
        select array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra) into anos, numeros
          from (select distinct n.ano_ordem_compra, n.numero_ordem_compra from novos n
                 where n.quantidade_conferida is not null) x;
    elsif tg_op = 'UPDATE' then
        select array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra) into anos, numeros
          from (select distinct n.ano_ordem_compra, n.numero_ordem_compra
                  from novos n
                  left join antigos a on a.id_ordem_compra_redespacho = n.id_ordem_compra_redespacho
                 where a.id_ordem_compra_redespacho is null
                    or n.quantidade_conferida is distinct from a.quantidade_conferida
                    or n.codigo_material is distinct from a.codigo_material) x;
    end if;
    if anos is not null then
        perform tavro_mat.recusa_contagem_fechada_redespacho(anos, numeros);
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
