-- Label layouts.

-- Records that a label layout was used now, and by whom.
create or replace function tavro_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric)
returns void
language plpgsql as $$
begin
    update tavro_ven.layout_exp
       set data_utilizacao = localtimestamp(0),
           usuario_utilizacao = session_user
     where id_layout_exp = p_id_layout_exp;
    if not found then
        raise exception 'Layout % não encontrado.', p_id_layout_exp;
    end if;
end
$$;
