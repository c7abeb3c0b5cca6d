-- Label layouts.

-- Records that a label layout was used now, and by whom. Layouts are the
-- administrators'; a print may only stamp its use, so this runs with the owner's rights
-- and writes nothing but the date and the session's login.
create or replace function tavro_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric)
returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if not tavro.usuario_da_aplicacao() then
        raise exception 'O usuário % não pode usar layouts de etiqueta.', session_user using errcode = '42501';
    end if;
    update tavro_ven.layout_exp
       set data_utilizacao = localtimestamp(0),
           usuario_utilizacao = session_user
     where id_layout_exp = p_id_layout_exp;
    if not found then
        raise exception 'Layout % não encontrado.', p_id_layout_exp;
    end if;
end
$$;
