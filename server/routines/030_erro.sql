-- Wording of server errors for the user.
-- The application hands over the raw error text as the client library reports it:
--   ERROR:  <message>
--   DETAIL:  <detail>            (optional)
--   (<SQLSTATE>)                 (optional)
-- Common errors get a clear Portuguese message; errors raised by our own routines
-- (SQLSTATE P0001) show their own message; any other text is returned unchanged.
create or replace function tavro.pkg_erro_mensagem_erro(p_erro text) returns text
language plpgsql stable as $$
declare
    estado   text;
    mensagem text;
    detalhe  text;
    m        text[];
begin
    if p_erro is null then
        return null;
    end if;

    estado   := (regexp_match(p_erro, '\(([0-9A-Z]{5})\)\s*$'))[1];
    mensagem := coalesce((regexp_match(p_erro, '(?:ERROR|FATAL|PANIC):\s+([^\n]*)'))[1], p_erro);
    detalhe  := (regexp_match(p_erro, 'DETAIL:\s+([^\n]*)'))[1];

    -- Without a state code, recognise the errors by their text.
    if estado is null then
        estado := case
            when mensagem like 'duplicate key value violates unique constraint%' then '23505'
            when mensagem like '%violates foreign key constraint%' then '23503'
            when mensagem like 'null value in column%' then '23502'
            when mensagem like 'value too long for type%' then '22001'
            when mensagem like 'numeric field overflow%' then '22003'
            when mensagem like 'deadlock detected%' then '40P01'
            when mensagem like 'could not obtain lock%' or mensagem like '%lock timeout%' then '55P03'
            else null end;
    end if;

    if estado = '23505' then
        m := regexp_match(coalesce(detalhe, ''), 'Key \((.*)\)=\((.*)\) already exists');
        return 'Registro duplicado: já existe um registro com estes dados.' ||
               case when m is null then ''
                    else E'\n' || 'Chave: ' || m[1] || ' = ' || m[2] end;
    elsif estado = '23503' then
        if mensagem like 'update or delete on table%' then
            m := regexp_match(mensagem, 'on table "([^"]+)"$');
            return 'Não é possível excluir ou alterar este registro: ele ainda é utilizado em ' ||
                   coalesce(m[1], 'outra tabela') || '.';
        end if;
        m := regexp_match(coalesce(detalhe, ''), 'Key \((.*)\)=\((.*)\) is not present in table "([^"]+)"');
        return 'O registro informado não existe' ||
               case when m is null then '.'
                    else ': ' || m[1] || ' = ' || m[2] || ' não encontrado em ' || m[3] || '.' end;
    elsif estado = '23502' then
        m := regexp_match(mensagem, 'null value in column "([^"]+)"(?: of relation "([^"]+)")?');
        return 'Campo obrigatório não informado: ' || coalesce(m[1], '?') ||
               case when m[2] is null then '' else ' (' || m[2] || ')' end || '.';
    elsif estado = '22001' then
        m := regexp_match(mensagem, 'value too long for type (.*)$');
        return 'Valor maior que o tamanho permitido para o campo' ||
               case when m is null then '' else ' (' || m[1] || ')' end || '.';
    elsif estado = '22003' then
        return 'Valor numérico maior que o permitido para o campo.';
    elsif estado = '23514' then
        m := regexp_match(mensagem, 'violates check constraint "([^"]+)"');
        return 'Valor não permitido para o campo' ||
               case when m is null then '' else ' (regra ' || m[1] || ')' end || '.';
    elsif estado = '55P03' or (estado = '57014' and mensagem like '%lock timeout%') then
        return 'O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente.';
    elsif estado = '40P01' then
        return 'Conflito com a operação de outro usuário (deadlock). A operação foi desfeita; tente novamente.';
    elsif estado in ('57P01', '57P02', '57P03', '08000', '08003', '08006') then
        return 'A conexão com o servidor de banco de dados foi perdida. Entre no sistema novamente.';
    elsif estado = 'P0001' then
        return mensagem;
    end if;
    return p_erro;
end
$$;
