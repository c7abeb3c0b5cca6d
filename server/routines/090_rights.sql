-- What the server itself guards, whatever statement a login sends: each login works only
-- on the companies of its tavro.usuario_empresa rows, the who-columns of releases, checks
-- and closes name the session's login, and a closed count is not written.
-- Re-applied every time (policies and triggers are dropped and made again).

---------------------------------------------------------------------------------------
-- Companies of the calling login
---------------------------------------------------------------------------------------
-- Under a row-level policy the server uses a statement's own conditions in an index only
-- when their operators are leakproof (they reveal nothing of the rows they reject, not
-- even by an error). Every key of this schema is numeric, and PostgreSQL does not mark
-- numeric comparison leakproof, though it never fails on any value: without the mark each
-- save and every list would read whole tables. A superuser applying this file marks them;
-- otherwise the policies of the tables keyed by numbers stay off (with a warning) until a
-- superuser has run these six statements once and the scripts are applied again.
do $$
declare
    funcao text;
begin
    if (select r.rolsuper from pg_roles r where r.rolname = current_user) then
        foreach funcao in array array['numeric_eq', 'numeric_ne', 'numeric_lt', 'numeric_le', 'numeric_gt', 'numeric_ge']
        loop
            execute format('alter function pg_catalog.%I(numeric, numeric) leakproof', funcao);
        end loop;
    end if;
end
$$;

create or replace function tavro.politicas_por_empresa_possiveis() returns boolean
language sql stable as $$
    select bool_and(p.proleakproof)
      from pg_proc p
     where p.oid in ('pg_catalog.numeric_eq(numeric, numeric)'::regprocedure,
                     'pg_catalog.numeric_ne(numeric, numeric)'::regprocedure,
                     'pg_catalog.numeric_lt(numeric, numeric)'::regprocedure,
                     'pg_catalog.numeric_le(numeric, numeric)'::regprocedure,
                     'pg_catalog.numeric_gt(numeric, numeric)'::regprocedure,
                     'pg_catalog.numeric_ge(numeric, numeric)'::regprocedure)
$$;

-- A login sees its own rights and checking parameters; only the administrators' role
-- (and the owner of the tables) maintains them.
alter table tavro.usuario_empresa enable row level security;
drop policy if exists proprias on tavro.usuario_empresa;
create policy proprias on tavro.usuario_empresa for select to tavro_user
    using (usuario = session_user);
drop policy if exists administracao on tavro.usuario_empresa;
create policy administracao on tavro.usuario_empresa to tavro_administrador
    using (true) with check (true);

alter table tavro_mat.parametro_mat_conf_cega enable row level security;
drop policy if exists proprios on tavro_mat.parametro_mat_conf_cega;
create policy proprios on tavro_mat.parametro_mat_conf_cega for select to tavro_user
    using (usuario = session_user);
drop policy if exists administracao on tavro_mat.parametro_mat_conf_cega;
create policy administracao on tavro_mat.parametro_mat_conf_cega to tavro_administrador
    using (true) with check (true);

-- Orders and invoices carry their company. The policy reads the login's companies as a
-- subquery (planned once per statement as a hashed set), not through a function called
-- row by row.
do $$
declare
    tabela text;
begin
    foreach tabela in array array['tavro_mat.ordem_compra', 'tavro_mat.nota_entrada']
    loop
        execute format('drop policy if exists empresa_do_usuario on %s', tabela);
        execute format($p$create policy empresa_do_usuario on %s to tavro_user
            using (codigo_empresa in (select ue.codigo_empresa from tavro.usuario_empresa ue
                                       where ue.usuario = session_user))
            with check (codigo_empresa in (select ue.codigo_empresa from tavro.usuario_empresa ue
                                            where ue.usuario = session_user))$p$, tabela);
        execute format('drop policy if exists administracao on %s', tabela);
        execute format('create policy administracao on %s to tavro_administrador using (true) with check (true)',
                       tabela);
    end loop;
end
$$;

-- Rows of an order (its lines, releases, checks and their items, redispatch counts, the
-- label print log) belong to the order's company: a row is reachable when its order is,
-- and the order's own policy decides that.
do $$
declare
    tabela text;
begin
    foreach tabela in array array['tavro_mat.item_ordem_compra',
                                  'tavro_mat.liberacao_confere_fisica',
                                  'tavro_mat.conferencia_fisica_oc',
                                  'tavro_mat.item_conferencia_fisica_oc',
                                  'tavro_mat.ordem_compra_redespacho',
                                  'tavro_mat.registro_impressao_etiqueta']
    loop
        execute format('drop policy if exists empresa_do_usuario on %s', tabela);
        execute format($p$create policy empresa_do_usuario on %1$s to tavro_user
            using (exists (select 1 from tavro_mat.ordem_compra o
                            where o.ano_ordem_compra = %1$s.ano_ordem_compra
                              and o.numero_ordem_compra = %1$s.numero_ordem_compra))
            with check (exists (select 1 from tavro_mat.ordem_compra o
                                 where o.ano_ordem_compra = %1$s.ano_ordem_compra
                                   and o.numero_ordem_compra = %1$s.numero_ordem_compra))$p$,
                       tabela);
        execute format('drop policy if exists administracao on %s', tabela);
        execute format('create policy administracao on %s to tavro_administrador using (true) with check (true)',
                       tabela);
    end loop;
end
$$;

-- The policies above hold once the tables' row-level security is on.
do $$
declare
    tabela text;
    possivel constant boolean := tavro.politicas_por_empresa_possiveis();
begin
    foreach tabela in array array['tavro_mat.ordem_compra', 'tavro_mat.nota_entrada',
                                  'tavro_mat.item_ordem_compra', 'tavro_mat.liberacao_confere_fisica',
                                  'tavro_mat.conferencia_fisica_oc', 'tavro_mat.item_conferencia_fisica_oc',
                                  'tavro_mat.ordem_compra_redespacho', 'tavro_mat.registro_impressao_etiqueta']
    loop
        execute format('alter table %s %s row level security', tabela, case when possivel then 'enable' else 'disable' end);
    end loop;
    if not possivel then
        raise warning using message =
            'Isolamento por empresa DESLIGADO para ordens, conferências e contagens: as comparações de números '
            'não estão marcadas como leakproof neste banco.',
            hint = 'Um superusuário executa uma vez, neste banco: ALTER FUNCTION pg_catalog.numeric_eq(numeric, numeric) '
                   'LEAKPROOF; (e o mesmo para numeric_ne, numeric_lt, numeric_le, numeric_gt, numeric_ge) e '
                   'apply.sh é executado de novo.';
    end if;
end
$$;

-- A stored invoice belongs to the company it was addressed to.
alter table tavro_mat.xml_nfe enable row level security;
drop policy if exists empresa_do_usuario on tavro_mat.xml_nfe;
create policy empresa_do_usuario on tavro_mat.xml_nfe for select to tavro_user
    using (cnpj_destinatario in (select e.cnpj from tavro_fis.empresa e
                                   join tavro.usuario_empresa ue on ue.codigo_empresa = e.codigo_empresa
                                  where ue.usuario = session_user));
drop policy if exists administracao on tavro_mat.xml_nfe;
create policy administracao on tavro_mat.xml_nfe for select to tavro_administrador
    using (true);

-- (Guarded: applied also over a schema an older package's migrations left without it.)
do $$
begin
    if to_regclass('tavro_mat.xml_nfe_substituido') is not null then
        execute $q$alter table tavro_mat.xml_nfe_substituido enable row level security$q$;
        execute $q$drop policy if exists empresa_do_usuario on tavro_mat.xml_nfe_substituido$q$;
        execute $q$create policy empresa_do_usuario on tavro_mat.xml_nfe_substituido for select to tavro_user
    using (cnpj_destinatario in (select e.cnpj from tavro_fis.empresa e
                                   join tavro.usuario_empresa ue on ue.codigo_empresa = e.codigo_empresa
                                  where ue.usuario = session_user))$q$;
        execute $q$drop policy if exists administracao on tavro_mat.xml_nfe_substituido$q$;
        execute $q$create policy administracao on tavro_mat.xml_nfe_substituido for select to tavro_administrador
    using (true)$q$;
    end if;
end
$$;

---------------------------------------------------------------------------------------
-- Who did it is the session's login
---------------------------------------------------------------------------------------
-- The application writes these columns with the session's user; the server makes sure
-- no statement of an application login names somebody else (an administrator loading
-- history may).
create or replace function tavro_mat.carimba_usuario() returns trigger
language plpgsql as $$
begin
    if pg_has_role(session_user, 'tavro_administrador', 'MEMBER') then
        return new;
    end if;
    if tg_table_name = 'liberacao_confere_fisica' then
        if new.usuario_liberacao is not null then
            new.usuario_liberacao := session_user;
        end if;
    elsif tg_table_name = 'conferencia_fisica_oc' then
        if tg_op = 'INSERT' then
            new.usuario_criacao := session_user;
        elsif new.usuario_criacao is distinct from old.usuario_criacao then
            new.usuario_criacao := old.usuario_criacao;
        end if;
        if new.usuario_fechamento is not null
           and (tg_op = 'INSERT' or new.usuario_fechamento is distinct from old.usuario_fechamento) then
            new.usuario_fechamento := session_user;
        end if;
    elsif tg_table_name = 'ordem_compra' then
        if new.usuario_fechamento_redespacho is not null
           and new.usuario_fechamento_redespacho is distinct from old.usuario_fechamento_redespacho then
            new.usuario_fechamento_redespacho := session_user;
        end if;
    end if;
    return new;
end $$;

drop trigger if exists liberacao_carimba_usuario on tavro_mat.liberacao_confere_fisica;
create trigger liberacao_carimba_usuario before insert or update on tavro_mat.liberacao_confere_fisica
    for each row execute function tavro_mat.carimba_usuario();
drop trigger if exists conferencia_carimba_usuario on tavro_mat.conferencia_fisica_oc;
create trigger conferencia_carimba_usuario before insert or update on tavro_mat.conferencia_fisica_oc
    for each row execute function tavro_mat.carimba_usuario();
drop trigger if exists redespacho_carimba_usuario on tavro_mat.ordem_compra;
create trigger redespacho_carimba_usuario before update of usuario_fechamento_redespacho on tavro_mat.ordem_compra
    for each row execute function tavro_mat.carimba_usuario();

---------------------------------------------------------------------------------------
-- Guarded writes: routines that run with their owner's rights and check the caller
---------------------------------------------------------------------------------------
-- True when the session's login works with the application (or administers it).
create or replace function tavro.usuario_da_aplicacao() returns boolean
language sql stable as $$
    select pg_has_role(session_user, 'tavro_user', 'MEMBER')
        or pg_has_role(session_user, 'tavro_administrador', 'MEMBER')
$$;

-- Stores an authorised invoice's XML once per access key, exactly as received. The
-- server reads the document itself: its infNFe must be the key's, and the number,
-- series, issuer and recipient stored beside it are the document's own, whatever the
-- caller believes; the recipient must be a company the caller may use. The caller says
-- whether the signing certificate's chain was traced to the site's roots, and in what
-- words. A document kept unverified gives way to a different, verified one of the same
-- key (the first is kept in xml_nfe_substituido); otherwise the first stays. The same
-- document given again verified records the better verdict. Returns whether this call
-- stored the document, who stored the kept one and when, whether the kept one is the
-- document given, its verdict, and whether an unverified one was replaced.
drop function if exists tavro_mat.armazena_xml_nfe(text, bytea, text);
create or replace function tavro_mat.armazena_xml_nfe(p_chave text, p_documento bytea, p_origem text,
                                                      p_cadeia_verificada boolean default false,
                                                      p_veredito text default null)
returns table (novo boolean, usuario text, data_armazenamento timestamp, igual boolean,
               cadeia_verificada boolean, veredito text, substituiu boolean)
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
    ns constant text[] := array[array['n', 'http://www.portalfiscal.inf.br/nfe']];
    texto text;
    doc xml;
    inf xml[];
    emitente text;
    destinatario text;
    v_numero text;
    v_serie text;
    linhas integer;
    guardado record;
    trocado boolean := false;
    verificado constant boolean := coalesce(p_cadeia_verificada, false);
begin
    if not tavro.usuario_da_aplicacao() then
        raise exception 'O usuário % não pode armazenar XML de NF-e.', session_user using errcode = '42501';
    end if;
    if p_chave is null or p_chave !~ '^[0-9]{44}$' then
        raise exception 'A chave de acesso % não tem 44 dígitos.', coalesce(p_chave, '(vazia)');
    end if;
    begin
        texto := convert_from(p_documento, 'UTF8');
    exception when others then
        raise exception 'O XML da NF-e % não está em UTF-8.', p_chave;
    end;
    -- An invoice never declares a document type (nor entities).
    if position('<!DOCTYPE' in upper(texto)) > 0 then
        raise exception 'O XML da NF-e % declara um tipo de documento (DOCTYPE), o que uma NF-e não tem.', p_chave;
    end if;
    if not xml_is_well_formed_document(texto) then
        raise exception 'O XML da NF-e % não é um documento XML bem formado.', p_chave;
    end if;
    doc := xmlparse(document texto);
    inf := xpath('//n:infNFe', doc, ns);
    if coalesce(array_length(inf, 1), 0) <> 1 then
        raise exception 'O XML da NF-e % deve ter exatamente um infNFe no namespace da NF-e.', p_chave;
    end if;
    if (xpath('/n:infNFe/@Id', inf[1], ns))[1]::text is distinct from 'NFe' || p_chave then
        raise exception 'O infNFe do XML não é o da chave de acesso %.', p_chave;
    end if;
    emitente := coalesce((xpath('/n:infNFe/n:emit/n:CNPJ/text()', inf[1], ns))[1]::text,
                         (xpath('/n:infNFe/n:emit/n:CPF/text()', inf[1], ns))[1]::text);
    destinatario := coalesce((xpath('/n:infNFe/n:dest/n:CNPJ/text()', inf[1], ns))[1]::text,
                             (xpath('/n:infNFe/n:dest/n:CPF/text()', inf[1], ns))[1]::text);
    v_numero := (xpath('/n:infNFe/n:ide/n:nNF/text()', inf[1], ns))[1]::text;
    v_serie := (xpath('/n:infNFe/n:ide/n:serie/text()', inf[1], ns))[1]::text;
    if not exists (select 1 from tavro_fis.empresa e
                     join tavro.usuario_empresa ue on ue.codigo_empresa = e.codigo_empresa
                    where ue.usuario = session_user and e.cnpj = destinatario)
       and not pg_has_role(session_user, 'tavro_administrador', 'MEMBER') then
        raise exception 'O destinatário da NF-e % (CNPJ/CPF %) não é uma empresa que o usuário % pode usar.',
            p_chave, coalesce(destinatario, '(nenhum)'), session_user using errcode = '42501';
    end if;

    insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, numero_nota, serie, cnpj_emitente,
                                   cnpj_destinatario, usuario, origem, cadeia_verificada, veredito)
    values (p_chave, p_documento, case when v_numero ~ '^[0-9]{1,10}$' then v_numero::numeric end,
            left(v_serie, 3), left(emitente, 14), left(destinatario, 14), session_user, left(p_origem, 1000),
            verificado, left(p_veredito, 1000))
    on conflict (chave_acesso_nfe) do nothing;
    get diagnostics linhas = row_count;
    if linhas = 0 and verificado then
        -- The key is stored already (two workstations at once: the row is locked here).
        select x.* into guardado from tavro_mat.xml_nfe x where x.chave_acesso_nfe = p_chave for update;
        if not guardado.cadeia_verificada then
            if guardado.documento = p_documento then
                update tavro_mat.xml_nfe x set cadeia_verificada = true, veredito = left(p_veredito, 1000)
                 where x.chave_acesso_nfe = p_chave;
            else
                insert into tavro_mat.xml_nfe_substituido
                       (chave_acesso_nfe, documento, numero_nota, serie, cnpj_emitente, cnpj_destinatario,
                        usuario, data_armazenamento, origem, veredito, usuario_substituicao)
                values (guardado.chave_acesso_nfe, guardado.documento, guardado.numero_nota, guardado.serie,
                        guardado.cnpj_emitente, guardado.cnpj_destinatario, guardado.usuario,
                        guardado.data_armazenamento, guardado.origem, guardado.veredito, session_user);
                update tavro_mat.xml_nfe x
                   set documento = p_documento,
                       numero_nota = case when v_numero ~ '^[0-9]{1,10}$' then v_numero::numeric end,
                       serie = left(v_serie, 3), cnpj_emitente = left(emitente, 14),
                       cnpj_destinatario = left(destinatario, 14), usuario = session_user,
                       data_armazenamento = localtimestamp(0), origem = left(p_origem, 1000),
                       cadeia_verificada = true, veredito = left(p_veredito, 1000)
                 where x.chave_acesso_nfe = p_chave;
                trocado := true;
            end if;
        end if;
    end if;
    return query
        select linhas = 1 or trocado, x.usuario::text, x.data_armazenamento, x.documento = p_documento,
               x.cadeia_verificada, x.veredito::text, trocado
          from tavro_mat.xml_nfe x
         where x.chave_acesso_nfe = p_chave;
end $$;

-- What a supplier calls a material in its invoices, taught from the comparison of a
-- check: by a login that works for a company the supplier sells to.
create or replace function tavro_mat.ensina_material_fornecedor(
    p_codigo_fornecedor numeric, p_codigo_produto text, p_codigo_material numeric) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if not tavro.usuario_da_aplicacao() then
        raise exception 'O usuário % não pode cadastrar códigos de fornecedor.', session_user using errcode = '42501';
    end if;
    if not exists (select 1 from tavro_mat.ordem_compra o
                     join tavro.usuario_empresa ue on ue.codigo_empresa = o.codigo_empresa
                    where ue.usuario = session_user and o.codigo_fornecedor = p_codigo_fornecedor) then
        raise exception 'O fornecedor % não tem ordens de compra nas empresas do usuário %.',
            p_codigo_fornecedor, session_user using errcode = '42501';
    end if;
    insert into tavro_mat.material_fornecedor_nfe (codigo_fornecedor, codigo_produto, codigo_material, usuario)
    values (p_codigo_fornecedor, trim(p_codigo_produto), p_codigo_material, session_user)
    on conflict (codigo_fornecedor, codigo_produto) do update
       set codigo_material = excluded.codigo_material, usuario = session_user,
           data_cadastro = localtimestamp(0);
end $$;

-- Save tokens no window waits for any more (three days old), removed now and then by the
-- workstations; a login may only add tokens, so that none can remove another's.
create or replace function tavro.purga_gravacoes_confirmadas() returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    if to_regclass('tavro.gravacao_confirmada') is not null then
        delete from tavro.gravacao_confirmada g where g.gravado_em < localtimestamp(0) - interval '3 days';
    end if;
end $$;
