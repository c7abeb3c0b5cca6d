-- Counts replaced by another workstation (migration 013). A counted row carries the login
-- that wrote its count. A window that met a row counted elsewhere since it read it, and
-- whose user kept the count typed there, names that row in its save's transaction (the
-- setting tavro.substitui_itens_conferencia or tavro.substitui_redespacho: row ids,
-- comma-separated); writing the row then leaves a notice for the login whose count it
-- replaced, with both counts, the replacing login and the time, all taken by the server.
-- The replaced login's window reads its notices (once) at its next save or close.
-- (Applied only over a schema that has the notices' migration: an older package's
-- migrations leave it out.)
select to_regclass('tavro_mat.aviso_contagem_substituida') is not null as tem_avisos \gset
\if :tem_avisos

---------------------------------------------------------------------------------------
-- Who wrote a row's count
---------------------------------------------------------------------------------------
create or replace function tavro_mat.carimba_usuario_contagem() returns trigger
language plpgsql as $$
begin
    if tg_op = 'INSERT' then
        new.usuario_contagem := case when new.quantidade_conferida is null then null else session_user end;
    elsif new.quantidade_conferida is distinct from old.quantidade_conferida then
        new.usuario_contagem := session_user;
    else
        new.usuario_contagem := old.usuario_contagem;
    end if;
    return new;
end $$;

drop trigger if exists item_conferencia_usuario_contagem on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_usuario_contagem before insert or update on tavro_mat.item_conferencia_fisica_oc
    for each row execute function tavro_mat.carimba_usuario_contagem();
drop trigger if exists redespacho_usuario_contagem on tavro_mat.ordem_compra_redespacho;
create trigger redespacho_usuario_contagem before insert or update on tavro_mat.ordem_compra_redespacho
    for each row execute function tavro_mat.carimba_usuario_contagem();

---------------------------------------------------------------------------------------
-- The notice
---------------------------------------------------------------------------------------
-- It runs with its owner's rights: the application has no right to write notices, so
-- nobody can address one by hand; whom it tells and the values are the rows' own.
create or replace function tavro_mat.avisa_contagem_substituida() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    nomeados text;
    id_linha numeric;
    id_conferencia numeric;
begin
    if tg_table_name = 'item_conferencia_fisica_oc' then
        nomeados := current_setting('tavro.substitui_itens_conferencia', true);
        id_linha := new.id_item_conferencia_fisica_oc;
        id_conferencia := new.id_conferencia_fisica_oc;
    else
        nomeados := current_setting('tavro.substitui_redespacho', true);
        id_linha := new.id_ordem_compra_redespacho;
        id_conferencia := null;
    end if;
    if coalesce(nomeados, '') = '' or old.usuario_contagem is null or new.codigo_material is null
       or not (id_linha = any (string_to_array(nomeados, ',')::numeric[])) then
        return null;
    end if;
    insert into tavro_mat.aviso_contagem_substituida
        (ano_ordem_compra, numero_ordem_compra, id_conferencia_fisica_oc, codigo_material,
         quantidade_substituida, quantidade_nova, usuario_substituido, usuario_substituicao,
         sessao_substituicao, data_substituicao)
    values (new.ano_ordem_compra, new.numero_ordem_compra, id_conferencia, new.codigo_material,
            old.quantidade_conferida, new.quantidade_conferida, old.usuario_contagem, session_user,
            tavro.session_key(), localtimestamp(0));
    return null;
end $$;

drop trigger if exists item_conferencia_avisa_substituicao on tavro_mat.item_conferencia_fisica_oc;
create trigger item_conferencia_avisa_substituicao after update on tavro_mat.item_conferencia_fisica_oc
    for each row when (old.quantidade_conferida is distinct from new.quantidade_conferida)
    execute function tavro_mat.avisa_contagem_substituida();
drop trigger if exists redespacho_avisa_substituicao on tavro_mat.ordem_compra_redespacho;
create trigger redespacho_avisa_substituicao after update on tavro_mat.ordem_compra_redespacho
    for each row when (old.quantidade_conferida is distinct from new.quantidade_conferida)
    execute function tavro_mat.avisa_contagem_substituida();

-- The caller's notices for an order's check (p_id_conferencia) or its redispatch count
-- (null), not yet shown and not made by the caller's own connection, marked as shown as
-- they are returned (so each is shown once). With its owner's rights, as the application
-- may not change notices: it checks that the order is one of the login's companies.
create or replace function tavro_mat.ciencia_contagens_substituidas(p_ano numeric, p_numero numeric,
                                                                    p_id_conferencia numeric)
returns table (codigo_material numeric, nome_material varchar, quantidade_substituida numeric,
               quantidade_nova numeric, usuario_substituicao varchar, data_substituicao timestamp)
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if not pg_has_role(session_user, 'tavro_administrador', 'MEMBER')
       and not exists (select 1 from tavro_mat.ordem_compra o
                         join tavro.usuario_empresa ue on ue.codigo_empresa = o.codigo_empresa
                        where o.ano_ordem_compra = p_ano and o.numero_ordem_compra = p_numero
                          and ue.usuario = session_user) then
        return;
    end if;
    return query
    with vistos as (
        update tavro_mat.aviso_contagem_substituida a
           set data_ciencia = localtimestamp(0)
         where a.usuario_substituido = session_user
           and a.ano_ordem_compra = p_ano and a.numero_ordem_compra = p_numero
           and a.id_conferencia_fisica_oc is not distinct from p_id_conferencia
           and a.data_ciencia is null
           and a.sessao_substituicao <> tavro.session_key()
        returning a.*)
    select v.codigo_material, m.nome, v.quantidade_substituida, v.quantidade_nova,
           v.usuario_substituicao, v.data_substituicao
      from vistos v join tavro_mat.material m on m.codigo_material = v.codigo_material
     order by v.data_substituicao, v.codigo_material, v.id_aviso_contagem_substituida;
end $$;

---------------------------------------------------------------------------------------
-- Rights: a notice belongs to its order's company
---------------------------------------------------------------------------------------
-- The application reads notices like every table (select, grants.sql) and writes none;
-- the two routines above write them.
alter table tavro_mat.aviso_contagem_substituida enable row level security;
drop policy if exists empresa_do_usuario on tavro_mat.aviso_contagem_substituida;
create policy empresa_do_usuario on tavro_mat.aviso_contagem_substituida to tavro_user
    using (exists (select 1 from tavro_mat.ordem_compra o
                    where o.ano_ordem_compra = aviso_contagem_substituida.ano_ordem_compra
                      and o.numero_ordem_compra = aviso_contagem_substituida.numero_ordem_compra))
    with check (exists (select 1 from tavro_mat.ordem_compra o
                         where o.ano_ordem_compra = aviso_contagem_substituida.ano_ordem_compra
                           and o.numero_ordem_compra = aviso_contagem_substituida.numero_ordem_compra));
drop policy if exists administracao on tavro_mat.aviso_contagem_substituida;
create policy administracao on tavro_mat.aviso_contagem_substituida to tavro_administrador
    using (true) with check (true);
\endif
