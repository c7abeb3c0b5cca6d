-- Materials, purchase orders and physical checks.

create or replace view tavro_mat.v_material as
    select m.codigo_material, m.nome, m.codigo_unidade_medida, m.tipo_material, m.enderecamento
      from tavro_mat.material m;

-- Creates a new physical check for the order of a release: situation 'E', one item per
-- material of the order, origin 'A', no quantity yet. The check and the release are
-- linked both ways. A release that already has its check gets no second one: the call
-- then does nothing.
create or replace function tavro_mat.gera_conferencia_fisica_oc(
    p_ano_ordem_compra numeric,
    p_numero_ordem_compra numeric,
    p_id_liberacao_confere_fisica numeric) returns void
language plpgsql as $$
declare
    nova numeric;
    liberacao_oc record;
begin
    perform 1 from tavro_mat.ordem_compra oc
     where oc.ano_ordem_compra = p_ano_ordem_compra
       and oc.numero_ordem_compra = p_numero_ordem_compra
       for update;
    if not found then
        raise exception 'Ordem de Compra %/% não encontrada.', p_ano_ordem_compra, p_numero_ordem_compra;
    end if;

    if p_id_liberacao_confere_fisica is not null then
        select l.ano_ordem_compra, l.numero_ordem_compra into liberacao_oc
          from tavro_mat.liberacao_confere_fisica l
         where l.id_liberacao_confere_fisica = p_id_liberacao_confere_fisica;
        if not found then
            raise exception 'Liberação % não encontrada.', p_id_liberacao_confere_fisica;
        end if;
        if liberacao_oc.ano_ordem_compra <> p_ano_ordem_compra
           or liberacao_oc.numero_ordem_compra <> p_numero_ordem_compra then
            raise exception 'A liberação % não pertence à Ordem de Compra %/%.',
                p_id_liberacao_confere_fisica, p_ano_ordem_compra, p_numero_ordem_compra;
        end if;
        -- One check per release: a second workstation that pressed "Conferir" on the
        -- same release waited for the order's lock above and now finds the check the
        -- first one generated, so it leaves it as it is.
        perform 1 from tavro_mat.conferencia_fisica_oc c
         where c.id_liberacao_confere_fisica = p_id_liberacao_confere_fisica;
        if found then
            return;
        end if;
    end if;

    nova := nextval('tavro_mat.sq_conferencia_fisica_oc');
    insert into tavro_mat.conferencia_fisica_oc
           (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao,
            id_liberacao_confere_fisica, usuario_criacao, data_criacao)
    values (nova, p_ano_ordem_compra, p_numero_ordem_compra, 'E',
            p_id_liberacao_confere_fisica, session_user, localtimestamp(0));

    insert into tavro_mat.item_conferencia_fisica_oc
           (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra,
            numero_ordem_compra, codigo_material, quantidade_conferida, origem)
    select nextval('tavro_mat.sq_item_conferencia_fisica_oc'), nova, p_ano_ordem_compra,
           p_numero_ordem_compra, i.codigo_material, null, 'A'
      from (select distinct codigo_material
              from tavro_mat.item_ordem_compra
             where ano_ordem_compra = p_ano_ordem_compra
               and numero_ordem_compra = p_numero_ordem_compra
             order by codigo_material) i;

    if p_id_liberacao_confere_fisica is not null then
        update tavro_mat.liberacao_confere_fisica
           set id_conferencia_fisica_oc = nova
         where id_liberacao_confere_fisica = p_id_liberacao_confere_fisica;
    end if;
end
$$;

-- Makes sure a redispatched order has its count rows, one per material. Rows that
-- exist already are kept with their counted quantities.
create or replace function tavro_mat.gera_ordem_compra_redespacho(
    p_ano_ordem_compra numeric,
    p_numero_ordem_compra numeric) returns void
language plpgsql as $$
begin
    perform 1 from tavro_mat.ordem_compra oc
     where oc.ano_ordem_compra = p_ano_ordem_compra
       and oc.numero_ordem_compra = p_numero_ordem_compra;
    if not found then
        raise exception 'Ordem de Compra %/% não encontrada.', p_ano_ordem_compra, p_numero_ordem_compra;
    end if;

    insert into tavro_mat.ordem_compra_redespacho
           (ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade_conferida)
    select distinct p_ano_ordem_compra, p_numero_ordem_compra, i.codigo_material, null::numeric
      from tavro_mat.item_ordem_compra i
     where i.ano_ordem_compra = p_ano_ordem_compra
       and i.numero_ordem_compra = p_numero_ordem_compra
    on conflict (ano_ordem_compra, numero_ordem_compra, codigo_material) do nothing;
end
$$;
