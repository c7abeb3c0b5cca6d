-- Label production: number formatting for field-based layouts, text encoding for
-- Unicode label fields, box records (cancelling, reprocessing, slaughter lots, stock
-- account), the slaughter registry's printed flags and shelf placement.

---------------------------------------------------------------------------------------
-- Number formatting with explicit decimal and group characters.
-- Field-based layouts format numbers with a model such as '999G990D00' and the
-- separators comma (decimal) and dot (group): 1234.5 prints as '1.234,50' whatever
-- the server's lc_numeric. PostgreSQL's to_char takes D and G from lc_numeric, so the
-- function runs to_char under lc_numeric 'C' (D gives '.', G gives ',') and then
-- swaps those two characters for the requested ones. A model that uses D or G may not
-- also use the literal '.' and ',' elements (the same rule as the original format
-- models); a model without D and G is formatted as written, its '.' and ',' printed
-- as they are.
-- p_nls is either the two characters themselves (',.') or the text
-- NLS_NUMERIC_CHARACTERS=',.' as the layouts write it; null means ',.'.
---------------------------------------------------------------------------------------
create or replace function tavro.to_char_nls(p_valor numeric, p_formato text,
                                             p_nls text default ',.')
returns text
language plpgsql immutable
set lc_numeric = 'C'
as $$
declare
    chars text := coalesce(p_nls, ',.');
    decimal_char text;
    group_char text;
    sem_literais text;
    r text;
begin
    if p_valor is null then
        return null;
    end if;
    if p_formato is null then
        return p_valor::text;
    end if;
    -- NLS_NUMERIC_CHARACTERS = ',.' (quotes and blanks optional)
    if position('=' in chars) > 0 then
        chars := substr(chars, position('=' in chars) + 1);
    end if;
    chars := replace(replace(chars, '''', ''), ' ', '');
    decimal_char := coalesce(nullif(substr(chars, 1, 1), ''), ',');
    group_char := coalesce(nullif(substr(chars, 2, 1), ''), '.');

    r := to_char(p_valor, p_formato);
    -- D and G outside double-quoted literal text decide whether to substitute.
    sem_literais := upper(regexp_replace(p_formato, '"[^"]*"', '', 'g'));
    if sem_literais ~ '[DG]' then
        r := translate(r, '.,', chr(1) || chr(2));
        r := replace(replace(r, chr(1), decimal_char), chr(2), group_char);
    end if;
    return r;
end
$$;

create or replace function tavro.to_char_nls(p_valor double precision, p_formato text,
                                             p_nls text default ',.')
returns text
language sql immutable as $$
    select tavro.to_char_nls(p_valor::numeric, p_formato, p_nls)
$$;

-- Dates in field-based layouts are formatted by to_char itself; this overload lets one
-- call shape serve every field type.
create or replace function tavro.to_char_nls(p_valor timestamp, p_formato text,
                                             p_nls text default ',.')
returns text
language sql stable as $$
    select to_char(p_valor, p_formato)
$$;

---------------------------------------------------------------------------------------
-- A text as the data of a ZPL field that starts with ^FH: the printer's command
-- characters ^ and ~, and the escape character _ itself, travel as _5E, _7E and _5F, so
-- data (a material's name, a company's) can never end the field or start a command. A
-- layout selects tavro.zpl_fh(column) and writes ^FH^FD<<COLUMN>>^FS.
---------------------------------------------------------------------------------------
create or replace function tavro.zpl_fh(p_texto text)
returns text
language sql immutable parallel safe as $$
    select replace(replace(replace(p_texto, '_', '_5F'), '^', '_5E'), '~', '_7E')
$$;

---------------------------------------------------------------------------------------
-- Hexadecimal text of the UTF-16 code units of a text, low byte first: the form in
-- which Unicode label fields travel ("<<UNICODE COLUMN>>" placeholders and 'U' fields),
-- decoded by the label printing on the workstation.
---------------------------------------------------------------------------------------
create or replace function tavro.texto_para_hex_utf16(p_texto text)
returns text
language plpgsql immutable parallel safe as $$
declare
    r text := '';
    cp integer;
    unidade integer;
    unidades integer[];
begin
    if p_texto is null then
        return null;
    end if;
    for i in 1..length(p_texto) loop
        cp := ascii(substr(p_texto, i, 1));
        if cp >= 65536 then
            cp := cp - 65536;
            unidades := array[55296 + (cp >> 10), 56320 + (cp & 1023)];
        else
            unidades := array[cp];
        end if;
        foreach unidade in array unidades loop
            r := r || lpad(to_hex(unidade & 255), 2, '0') || lpad(to_hex(unidade >> 8), 2, '0');
        end loop;
    end loop;
    return upper(r);
end
$$;

---------------------------------------------------------------------------------------
-- Boxes: cancelling a box whose label was not printed.
-- The flag "cancelling a print" and its reason live in session settings, as package
-- variables did: the label thread sets them, deletes the box, and clears the flag.
-- The delete trigger of lote_entrada reads them and keeps the reason.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.pkg_lote_entrada_set_cancelando_impressao(p_valor numeric)
returns void
language plpgsql as $$
begin
    perform set_config('tavro_pcp.cancelando_impressao', coalesce(p_valor, 0)::text, false);
end
$$;

create or replace function tavro_pcp.pkg_lote_entrada_get_cancelando_impressao()
returns numeric
language sql stable as $$
    select coalesce(nullif(current_setting('tavro_pcp.cancelando_impressao', true), ''), '0')::numeric
$$;

create or replace function tavro_pcp.pkg_lote_entrada_set_motivo_nao_impressao(p_motivo text)
returns void
language plpgsql as $$
begin
    perform set_config('tavro_pcp.motivo_nao_impressao', coalesce(p_motivo, ''), false);
end
$$;

create or replace function tavro_pcp.pkg_lote_entrada_get_motivo_nao_impressao()
returns text
language sql stable as $$
    select nullif(current_setting('tavro_pcp.motivo_nao_impressao', true), '')
$$;

-- Deletes the box of a label that was not printed, keeping the reason. The flag is
-- cleared however the delete ends.
create or replace function tavro_pcp.pkg_lote_entrada_cancelar_impressao(
    p_id_lote_entrada numeric, p_motivo text)
returns void
language plpgsql as $$
begin
    perform tavro_pcp.pkg_lote_entrada_set_cancelando_impressao(1);
    perform tavro_pcp.pkg_lote_entrada_set_motivo_nao_impressao(p_motivo);
    begin
        delete from tavro_pcp.lote_entrada where id_lote_entrada = p_id_lote_entrada;
    exception when others then
        perform tavro_pcp.pkg_lote_entrada_set_cancelando_impressao(0);
        raise;
    end;
    perform tavro_pcp.pkg_lote_entrada_set_cancelando_impressao(0);
end
$$;

-- A box deleted while a print is being cancelled is recorded with the reason.
create or replace function tavro_pcp.tg_lote_entrada_excluir()
returns trigger
language plpgsql as $$
begin
    if tavro_pcp.pkg_lote_entrada_get_cancelando_impressao() = 1 then
        insert into tavro_pcp.lote_entrada_nao_impresso
               (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
                id_linha_producao, nome_terminal, motivo)
        values (old.id_lote_entrada, old.numero_caixa, old.sequencial_produto, old.peso,
                old.quantidade, old.id_linha_producao, old.nome_terminal,
                tavro_pcp.pkg_lote_entrada_get_motivo_nao_impressao());
    end if;
    return old;
end
$$;

drop trigger if exists lote_entrada_excluir on tavro_pcp.lote_entrada;
create trigger lote_entrada_excluir
    before delete on tavro_pcp.lote_entrada
    for each row execute function tavro_pcp.tg_lote_entrada_excluir();

---------------------------------------------------------------------------------------
-- Production totals of the orders (tavro_pcp.producao_tabela_pcp), kept per statement on
-- the boxes: each statement adds its boxes' differences grouped by order, product and
-- item, in the order of that key so that concurrent statements lock the totals in the
-- same order. The function runs with its owner's rights: the application cannot write
-- the totals by itself.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.tg_lote_entrada_producao()
returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if tg_op = 'INSERT' then
        insert into tavro_pcp.producao_tabela_pcp as p
               (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, caixas, quantidade, peso)
        select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp,
               count(*), coalesce(sum(quantidade), 0), coalesce(sum(peso), 0)
          from novas
         where id_tabela_pcp is not null
         group by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
         order by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
        on conflict (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp) do update
           set caixas = p.caixas + excluded.caixas,
               quantidade = p.quantidade + excluded.quantidade,
               peso = p.peso + excluded.peso;
    elsif tg_op = 'DELETE' then
        insert into tavro_pcp.producao_tabela_pcp as p
               (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, caixas, quantidade, peso)
        select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp,
               -count(*), -coalesce(sum(quantidade), 0), -coalesce(sum(peso), 0)
          from antigas
         where id_tabela_pcp is not null
         group by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
         order by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
        on conflict (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp) do update
           set caixas = p.caixas + excluded.caixas,
               quantidade = p.quantidade + excluded.quantidade,
               peso = p.peso + excluded.peso;
    elsif tg_op = 'UPDATE' then
        insert into tavro_pcp.producao_tabela_pcp as p
               (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, caixas, quantidade, peso)
        select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, sum(c), sum(q), sum(w)
          from (select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp,
                       1 c, coalesce(quantidade, 0) q, coalesce(peso, 0) w
                  from novas
                union all
                select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp,
                       -1, -coalesce(quantidade, 0), -coalesce(peso, 0)
                  from antigas) d
         where id_tabela_pcp is not null
         group by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
        -- updates of other columns change no total and write nothing
        having sum(c) <> 0 or sum(q) <> 0 or sum(w) <> 0
         order by id_tabela_pcp, sequencial_produto, id_item_tabela_pcp
        on conflict (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp) do update
           set caixas = p.caixas + excluded.caixas,
               quantidade = p.quantidade + excluded.quantidade,
               peso = p.peso + excluded.peso;
    else -- TRUNCATE
        delete from tavro_pcp.producao_tabela_pcp;
    end if;
    return null;
end
$$;

drop trigger if exists lote_entrada_producao_inclusao on tavro_pcp.lote_entrada;
create trigger lote_entrada_producao_inclusao
    after insert on tavro_pcp.lote_entrada referencing new table as novas
    for each statement execute function tavro_pcp.tg_lote_entrada_producao();
drop trigger if exists lote_entrada_producao_alteracao on tavro_pcp.lote_entrada;
create trigger lote_entrada_producao_alteracao
    after update on tavro_pcp.lote_entrada referencing old table as antigas new table as novas
    for each statement execute function tavro_pcp.tg_lote_entrada_producao();
drop trigger if exists lote_entrada_producao_exclusao on tavro_pcp.lote_entrada;
create trigger lote_entrada_producao_exclusao
    after delete on tavro_pcp.lote_entrada referencing old table as antigas
    for each statement execute function tavro_pcp.tg_lote_entrada_producao();
drop trigger if exists lote_entrada_producao_limpeza on tavro_pcp.lote_entrada;
create trigger lote_entrada_producao_limpeza
    after truncate on tavro_pcp.lote_entrada
    for each statement execute function tavro_pcp.tg_lote_entrada_producao();

---------------------------------------------------------------------------------------
-- Stock account of boxes
---------------------------------------------------------------------------------------
-- Records one movement of a box. 'E' enters the stock, 'S' leaves it; p_em_estoque
-- tells whether the box is in stock after the movement.
create or replace function tavro_pcp.pkg_conta_corrente_lote_incluir(
    p_id_lote_entrada     numeric,
    p_id_nota_fiscal      numeric,
    p_id_ordem_venda      numeric,
    p_sequencial_pedido   numeric,
    p_id_pallet           numeric,
    p_id_carga            numeric,
    p_sequencial_produto  numeric,
    p_codigo_almoxarifado numeric,
    p_numero_caixa        text,
    p_data_producao       timestamp,
    p_peso                numeric,
    p_id_documento        numeric,
    p_tipo_movimento      numeric,
    p_especie_movimento   text,
    p_observacao          text,
    p_entrada_saida       text,
    p_em_estoque          numeric)
returns numeric
language plpgsql as $$
declare
    novo numeric := nextval('tavro_pcp.sq_conta_corrente_lote');
begin
    insert into tavro_pcp.conta_corrente_lote
           (id_conta_corrente_lote, id_lote_entrada, id_nota_fiscal, id_ordem_venda,
            sequencial_pedido, id_pallet, id_carga, sequencial_produto, codigo_almoxarifado,
            numero_caixa, data_producao, peso, id_documento, tipo_movimento,
            especie_movimento, observacao, entrada_saida, em_estoque)
    values (novo, p_id_lote_entrada, p_id_nota_fiscal, p_id_ordem_venda,
            p_sequencial_pedido, p_id_pallet, p_id_carga, p_sequencial_produto,
            p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso, p_id_documento,
            p_tipo_movimento, p_especie_movimento, p_observacao, upper(p_entrada_saida),
            coalesce(p_em_estoque, 0));
    return novo;
end
$$;

---------------------------------------------------------------------------------------
-- Reprocessing: the earlier box of a reprocessed box is cancelled and leaves the
-- stock; when the new label fails it is restored and today's latest entry of its
-- stock account is removed.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.reprocessar_lote_entrada(p_id_lote_entrada numeric)
returns void
language plpgsql as $$
declare
    c record;
begin
    select l.id_lote_entrada, l.sequencial_produto,
           coalesce(l.codigo_almoxarifado, m.codigo_almoxarifado) codigo_almoxarifado,
           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento
      into c
      from tavro_mat.material m, tavro_ven.produto p, tavro_pcp.lote_entrada l
     where l.sequencial_produto = p.sequencial_produto
       and p.codigo_material = m.codigo_material
       and l.id_lote_entrada = p_id_lote_entrada;
    if not found then
        return;
    end if;
    update tavro_pcp.lote_entrada
       set reprocessamento = 1, cancelado = 1
     where id_lote_entrada = c.id_lote_entrada;
    perform tavro_pcp.pkg_conta_corrente_lote_incluir(
        c.id_lote_entrada, null, null, null, null, null, c.sequencial_produto,
        c.codigo_almoxarifado, c.numero_caixa, c.data_producao, c.peso, c.id_lote_entrada,
        c.tipo_movimento, c.especie_movimento, null, 'S', 0);
end
$$;

create or replace function tavro_pcp.desfazer_reprocessamento(p_id_lote_entrada numeric)
returns void
language plpgsql as $$
begin
    update tavro_pcp.lote_entrada
       set reprocessamento = 0, cancelado = 0
     where id_lote_entrada = p_id_lote_entrada;
    delete from tavro_pcp.conta_corrente_lote
     where id_conta_corrente_lote =
           (select max(c.id_conta_corrente_lote)
              from tavro_pcp.conta_corrente_lote c
             where c.id_lote_entrada = p_id_lote_entrada
               and c.data_criacao >= current_date
               and c.data_criacao < current_date + 1);
end
$$;

---------------------------------------------------------------------------------------
-- Pieces per slaughter lot of a box: adds to the lot's row of the box, or creates it
-- with the given id.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.gravar_lote_entrada_lote_abate(
    p_quantidade_peca numeric,
    p_id_lote_entrada_lote_abate numeric,
    p_id_lote_entrada numeric,
    p_id_lote_abate numeric)
returns void
language plpgsql as $$
begin
    update tavro_pcp.lote_entrada_lote_abate
       set quantidade_peca = quantidade_peca + p_quantidade_peca
     where id_lote_entrada = p_id_lote_entrada
       and id_lote_abate = p_id_lote_abate;
    if not found then
        insert into tavro_pcp.lote_entrada_lote_abate
               (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)
        values (p_quantidade_peca, p_id_lote_entrada_lote_abate, p_id_lote_entrada, p_id_lote_abate);
    end if;
end
$$;

---------------------------------------------------------------------------------------
-- Slaughter registry: the carcass's rows (first four characters of the tag, slaughter
-- day, company) are flagged as printed; a second copy is flagged as such on rows that
-- were printed already, else they are flagged as printed.
---------------------------------------------------------------------------------------
create or replace function tavro_pec.marcar_abate_impresso(
    p_cracha text, p_data_abate timestamp, p_codigo_empresa numeric, p_segunda_via numeric)
returns void
language plpgsql as $$
begin
    if coalesce(p_segunda_via, 0) = 1 then
        update tavro_pec.registro_abate
           set segunda_via = 1, usuario_segunda_via = trim(session_user)
         where substr(cracha, 1, 4) = substr(p_cracha, 1, 4)
           and data_abate = p_data_abate
           and codigo_empresa = p_codigo_empresa
           and coalesce(imprimiu, 0) = 1;
        if found then
            return;
        end if;
    end if;
    update tavro_pec.registro_abate
       set imprimiu = 1
     where substr(cracha, 1, 4) = substr(p_cracha, 1, 4)
       and data_abate = p_data_abate
       and codigo_empresa = p_codigo_empresa;
end
$$;

---------------------------------------------------------------------------------------
-- Situation of a production order as the production control names it.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(
    p_id_tabela_pcp numeric)
returns text
language sql stable as $$
    select case t.situacao when 'I' then 'Iniciada'
                           when 'C' then 'Concluída'
                           when 'P' then 'Pausada'
                           else 'Não Iniciada' end
      from tavro_pcp.tabela_pcp t
     where t.id_tabela_pcp = p_id_tabela_pcp
$$;

---------------------------------------------------------------------------------------
-- Shelf placement of a new box. p_tipo_prateleira 'P' uses the shelves of the product,
-- 'A' the loose shelves (no product); anything else places nothing.
-- Shelves are filled one position order after another across all shelves of the
-- kind; once some shelf number has its last position taken, boxes fill the lowest
-- free position first. Returns the position taken, or null.
---------------------------------------------------------------------------------------
create or replace function tavro_pcp.alocar_prateleira(
    p_tipo_prateleira text, p_sequencial_produto numeric, p_numero_caixa text)
returns numeric
language plpgsql as $$
declare
    produto numeric;
    posicao numeric;
    proxima numeric;
begin
    if p_tipo_prateleira = 'P' then
        produto := p_sequencial_produto;
    elsif p_tipo_prateleira is distinct from 'A' then
        return null;
    end if;
    -- Placements of one kind of shelf (a product's, or the loose ones) follow one another
    -- until the transaction ends: two lines producing at once never choose the same free
    -- position, and the order of filling stays the one described below.
    perform pg_advisory_xact_lock(hashtext('tavro_pcp.prateleira'), hashtext(coalesce(produto::text, 'A')));

    -- Every query goes shelf by shelf through the indexes of the positions, so a placement
    -- costs the same whether a product has ten positions or ten thousand.
    if exists (
        -- last position (highest id) of each shelf number holding a box
        select 1
          from (select p.numero_prateleira, max(u.id_item_prateleira) ultimo
                  from tavro_pcp.prateleira p
                 cross join lateral (select max(i.id_item_prateleira) id_item_prateleira
                                       from tavro_pcp.item_prateleira i
                                      where i.id_prateleira = p.id_prateleira) u
                 where p.sequencial_produto is not distinct from produto
                 group by p.numero_prateleira) l
          join tavro_pcp.item_prateleira i on i.id_item_prateleira = l.ultimo
         where i.id_lote_entrada is not null) then
        -- first gap: the lowest free position order of each shelf number
        select i.id_item_prateleira into posicao
          from (select p.numero_prateleira, min(f.ordem) ordem
                  from tavro_pcp.prateleira p
                 cross join lateral (select min(i.ordem) ordem
                                       from tavro_pcp.item_prateleira i
                                      where i.id_prateleira = p.id_prateleira
                                        and i.id_lote_entrada is null) f
                 where p.sequencial_produto is not distinct from produto
                 group by p.numero_prateleira) g
          join tavro_pcp.prateleira p
            on p.numero_prateleira = g.numero_prateleira
           and p.sequencial_produto is not distinct from produto
          join tavro_pcp.item_prateleira i
            on i.id_prateleira = p.id_prateleira and i.ordem = g.ordem and i.id_lote_entrada is null
         order by p.corredor, p.numero_prateleira
         limit 1;
    else
        -- next in order: one past the highest occupied position order
        select coalesce(max(m.ordem), 0) + 1 into proxima
          from tavro_pcp.prateleira p
         cross join lateral (select max(i.ordem) ordem
                               from tavro_pcp.item_prateleira i
                              where i.id_prateleira = p.id_prateleira
                                and i.id_lote_entrada is not null) m
         where p.sequencial_produto is not distinct from produto;
        select i.id_item_prateleira into posicao
          from tavro_pcp.prateleira p
          join tavro_pcp.item_prateleira i on i.id_prateleira = p.id_prateleira and i.ordem = proxima
         where p.sequencial_produto is not distinct from produto
           and i.id_lote_entrada is null
         order by p.corredor, p.numero_prateleira
         limit 1;
    end if;

    if posicao is not null then
        -- a scalar subquery: no box leaves the position free, two boxes with the
        -- number are an error
        update tavro_pcp.item_prateleira
           set id_lote_entrada = (select l.id_lote_entrada
                                    from tavro_pcp.lote_entrada l
                                   where l.numero_caixa = p_numero_caixa)
         where id_item_prateleira = posicao;
    end if;
    return posicao;
end
$$;
