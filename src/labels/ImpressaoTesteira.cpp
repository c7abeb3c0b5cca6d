// Printing the current label of a run with a label layout: template layouts through the
// layout printing routine, field-based layouts by letting the server format every field
// of a select list built from the layout's field definitions.
#include "GeraEtiquetaTesteira.h"

#include "DatabaseRoutines.h"
#include "ImpressaoLayout.h"
#include "ParametrosEtiqueta.h"
#include "SaidaImpressora.h"
#include "TextRoutines.h"
#include "core/Exceptions.h"
#include "db/Query.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <cmath>
#include <optional>

using platform::FieldType;

namespace {

// A text as an SQL string literal.
QString literal(const QString& text)
{
    QString quoted = text;
    // Doubling the apostrophes keeps the text inside its literal: D'AGUA becomes 'D''AGUA'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Decides which columns MontarColunaCampo formats with a number mask.
bool numerico(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float;
}

} // namespace

// Finds the workstation's parameter id by station name, compared in upper case on both sides. The
// result is empty text when the station has no row.
QString TGeraEtiquetaTesteira::maquina()
{
    platform::Query q(dataBaseNameThread, nullptr);
    q.setSql(QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM TAVRO_PCP.PARAMETRO_BALANCA WHERE UPPER(ESTACAO) = :ESTACAO"));
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(data::NomeEstacao().toUpper());
    q.open();
    return q.isEmpty() ? QString() : q.field(0).asString();
}

QVariant TGeraEtiquetaTesteira::empresaDaLinha()
{
    // Without a production line the label's own company is used and no query is run.
    if (etiqueta.idLinhaProducao == 0)
        return etiqueta.codigoEmpresa;
    const data::Variant empresa = data::BuscaCampo(QStringLiteral("TAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                                   QStringLiteral("ID_LINHA_PRODUCAO"), {},
                                                   data::Variant::floating(etiqueta.idLinhaProducao), dataBaseNameThread);
    return empresa.value();
}

// Offers the label's data under the parameter names a template's SQL may use, adding only those
// listed in `nomes`. A name that is not covered here is left out of the list, and EtiquetasLayout
// then raises its error for it, unless the additional parameters supply it.
void TGeraEtiquetaTesteira::parametrosModelo(TParametrosEtiquetaList& lista, const QStringList& nomes)
{
    auto usa = [&nomes](const char* nome) { return nomes.contains(QLatin1String(nome), Qt::CaseInsensitive); };
    auto add = [&](const char* nome, const QVariant& valor, FieldType tipo) {
        if (usa(nome))
            lista.add(QString::fromLatin1(nome), valor, tipo);
    };
    const TEtiqueta& e = etiqueta;
    add("ID_LOTE_ENTRADA", e.idLoteEntrada, FieldType::Float);
    add("NUMERO_CAIXA", e.numeroCaixa, FieldType::String);
    add("ID_IDIOMA", e.idIdioma, FieldType::Float);
    // An argument is evaluated before add can skip it, so this test is what saves the query when
    // the SQL does not use the name. The company lookups below are guarded for the same reason.
    if (usa("MAQUINA"))
        add("MAQUINA", maquina(), FieldType::String);
    add("DATA_IMPRESSA", e.dataImpressa, FieldType::DateTime);
    add("DATA_PRODUCAO", e.dataProducao, FieldType::DateTime);
    // DATA is the production date, not the printing date; likewise PESO below is the net weight,
    // the same value as PESO_LIQUIDO.
    add("DATA", e.dataProducao, FieldType::DateTime);
    add("PESO", e.pesoLiquido, FieldType::Float);
    add("NUMERO_LOTE", e.numeroLote, FieldType::Float);
    add("DATA_VALIDADE", e.dataValidade, FieldType::DateTime);
    add("QUANTIDADE", e.qtdPC, FieldType::Float);
    add("CODIGO_PRODUTO", e.codigoProduto, FieldType::String);
    add("TARA_CAIXA", e.taraCaixa, FieldType::Float);
    add("TARA_EMBALAGEM", e.taraEmbalagem, FieldType::Float);
    add("PESO_BRUTO", e.pesoBruto, FieldType::Float);
    add("PESO_LIQUIDO", e.pesoLiquido, FieldType::Float);
    add("SEQUENCIAL_PRODUTO", e.sequencialProduto, FieldType::Float);
    // Holds the line's company after the first lookup, so SQL that names both CODIGO_EMPRESA and
    // EMPRESA costs one query.
    std::optional<QVariant> empresa;
    auto daLinha = [&] {
        if (!empresa)
            empresa = empresaDaLinha();
        return *empresa;
    };
    if (usa("CODIGO_EMPRESA"))
        add("CODIGO_EMPRESA", daLinha(), FieldType::Float);
    // EMPRESA has two meanings: the company number on ordinary labels, and the product code as
    // text on internal ones, added further down. The test keeps the two from being added together.
    if (!e.etiquetaInterna && usa("EMPRESA"))
        add("EMPRESA", daLinha(), FieldType::Float);
    add("CLIENTE", e.codigoCliente, FieldType::Float);
    add("CODIGO_FABRICA", e.codigoFabricaCodBar, FieldType::String);
    add("PRODUTO_SIMILAR", e.codigoProdutoSimilar, FieldType::String);
    add("SEQUENCIAL_PRODUTO_SIMILAR", e.sequencialProdutoSimilar, FieldType::Float);
    add("ID_CARCACA_PESAGEM", e.idCarcacaPesagem, FieldType::Float);
    add("CRACHA", e.cracha, FieldType::String);
    add("DATA_ABATE", e.dataAbate, FieldType::DateTime);
    if (usa("EMPRESA_CONECTADA"))
        add("EMPRESA_CONECTADA", data::EmpresaAtual(dataBaseNameThread).value(), FieldType::Float);
    add("ID_PALLET", e.idPallet, FieldType::Float);
    add("ID_GANCHEIRA", e.idGancheira, FieldType::Float);
    add("BANDA", e.banda, FieldType::Integer);
    add("RASTREABILIDADE", e.rastreabilidade, FieldType::String);
    add("ID_TABELA_PCP", e.idTabelaPcp, FieldType::Float);
    add("ID_ITEM_TABELA_PCP", e.idItemTabelaPcp, FieldType::Float);
    // On internal labels REPRESENTANTE and QUANTIDADE_ETIQUETAS both carry the number of internal
    // labels.
    if (e.etiquetaInterna) {
        add("REPRESENTANTE", quantidadeEtiquetasInternas, FieldType::Integer);
        add("QUANTIDADE_ETIQUETAS", quantidadeEtiquetasInternas, FieldType::Integer);
        add("EMPRESA", e.codigoProduto, FieldType::String);
        add("CODIGO_BARRA", e.codigoBarrasEtiquetaInterna, FieldType::String);
    }
}

// Loads the label's main or secondary layout and hands over to imprimeModelo when NOVO_LAYOUT is
// 1, otherwise to imprimeCampos. The two fail differently: the first raises the error again after
// undoing the label, the second returns false.
bool TGeraEtiquetaTesteira::ImprimirTesteira(bool secundaria)
{
    const double id = secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    // A secondary layout is optional: an id of 0, 0.5 or below zero means none, and counts as
    // success. A main layout without a valid id goes on to the lookup and fails there.
    if (secundaria && std::trunc(id) <= 0)
        return true;
    platform::Query layout(dataBaseNameThread, nullptr);
    // COALESCE turns a null NOVO_LAYOUT into 0, so such a layout is printed by its fields.
    layout.setSql(QStringList{QStringLiteral("SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL,"),
                              QStringLiteral("       L.ATIVO, COALESCE(L.NOVO_LAYOUT, 0) NOVO_LAYOUT"),
                              QStringLiteral("  FROM TAVRO_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT")});
    layout.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(id);
    layout.open();
    if (layout.isEmpty()) {
        // The message is given here because the abort itself carries no text. DesfazerEtiqueta is
        // not called on this path.
        mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + labels::textoId(id) + QStringLiteral(")!"), 20);
        throw platform::EAbort();
    }
    // The row is copied by column name, for imprimeCampos to use without the query. Keys of a
    // QVariantMap are case-sensitive, so lookups must use the spelling fieldNames returns.
    QVariantMap dados;
    for (const QString& name : layout.fieldNames())
        dados.insert(name, layout.fieldByName(name).value());
    // Each kind sets etiquetaImpressa itself (a field-based layout that found no data
    // leaves it as it was).
    return layout.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1
               ? imprimeModelo(id, layout.fieldByName(QStringLiteral("SQL")).asString())
               : imprimeCampos(id, dados);
}

// Collects the parameters the layout's SQL names, adds the caller's own, and prints through
// labels::ImprimirLayout. On success etiquetaImpressa takes that routine's result; on failure it
// is cleared and the exception goes on to the caller.
bool TGeraEtiquetaTesteira::imprimeModelo(double idLayout, const QString& sqlLayout)
{
    // Only to learn which parameters the layout's SQL names.
    platform::Query sql(dataBaseNameThread, nullptr);
    // The query is never opened; setting its text is enough to fill params().
    sql.setSql(sqlLayout);
    QStringList nomes;
    for (int i = 0; i < sql.params().count(); ++i)
        nomes << sql.params()[i].name();
    TParametrosEtiquetaList lista;
    parametrosModelo(lista, nomes);
    if (platform::DataSet* extras = etiqueta.Q_ParametrosAdicionais) {
        // The caller's dataset belongs to the user-interface thread: read there.
        QList<std::pair<QString, QString>> linhas;
        // The lambda fills `linhas` by reference and the loop below reads it at once, so
        // sincroniza must not return before the lambda has run.
        sincroniza([extras, &linhas] {
            const int parametro = extras->fieldByName(QStringLiteral("parametro")).index();
            const int valor = extras->fieldByName(QStringLiteral("valor")).index();
            // Rows are read by number, with no first or next call on the caller's dataset.
            for (int r = 0; r < extras->recordCount(); ++r)
                linhas.append({platform::Field::variantToString(extras->rowValue(r, parametro)),
                               platform::Field::variantToString(extras->rowValue(r, valor))});
        });
        for (const auto& [nome, valor] : std::as_const(linhas))
            lista.add(nome, valor, FieldType::String);
    }
    try {
        // The empty resolution makes the routine look up the workstation's own code.
        etiquetaImpressa = labels::ImprimirLayout(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(),
                                                  idLayout, dataBaseNameThread);
        return etiquetaImpressa;
    } catch (const platform::EAbort&) {
        // An abort passes through without a message and without undoing the label. This handler
        // has to stand before the one for platform::Exception.
        throw;
    } catch (const platform::Exception& e) {
        // The label was not printed: the operator is told, and what the label wrote is
        // undone, before the run ends.
        mensagem(e.message(), 20);
        DesfazerEtiqueta(QStringLiteral("04-Falha na impressão"));
        // The exception skipped the assignment above, so without this line the flag would keep the
        // previous label's outcome.
        etiquetaImpressa = false;
        throw;
    }
}

// Binds the parameters of a field-based layout's record source by walking through those the SQL
// names. Unlike in the template path, an unknown name raises no error here: the parameter is left
// as it was.
void TGeraEtiquetaTesteira::parametrosCampos(platform::Params& params)
{
    const TEtiqueta& e = etiqueta;
    std::optional<QVariant> empresa;
    for (int i = 0; i < params.count(); ++i) {
        platform::Param& p = params[i];
        const QString n = p.name().toUpper();
        // Sets the type before the value, so a null still leaves a typed, cleared parameter.
        auto set = [&p](const QVariant& v, FieldType t) {
            p.setDataType(t);
            if (v.isNull() || !v.isValid()) {
                p.clear();
                return;
            }
            switch (t) {
            case FieldType::String:
                p.setAsString(platform::Field::variantToString(v));
                break;
            case FieldType::Integer:
                p.setAsInteger(v.toInt());
                break;
            // Drops the time of day. DATA_VALIDADE is bound this way here, while parametrosModelo
            // passes it with its time.
            case FieldType::Date:
                p.setAsDate(v.toDateTime().date());
                break;
            case FieldType::DateTime:
                p.setAsDateTime(v.toDateTime());
                break;
            // Everything the chain below sends here is FieldType::Float.
            default:
                p.setAsFloat(platform::Field::variantToFloat(v));
            }
        };
        if (n == QLatin1String("ID_LOTE_ENTRADA"))
            set(e.idLoteEntrada, FieldType::Float);
        else if (n == QLatin1String("NUMERO_CAIXA"))
            set(e.numeroCaixa, FieldType::String);
        else if (n == QLatin1String("ID_IDIOMA"))
            set(e.idIdioma, FieldType::Float);
        else if (n == QLatin1String("MAQUINA"))
            set(maquina(), FieldType::String);
        else if (n == QLatin1String("DATA_IMPRESSA"))
            set(e.dataImpressa, FieldType::DateTime);
        else if (n == QLatin1String("DATA_PRODUCAO"))
            set(e.dataProducao, FieldType::DateTime);
        else if (n == QLatin1String("PESO") || n == QLatin1String("PESO_LIQUIDO"))
            set(e.pesoLiquido, FieldType::Float);
        else if (n == QLatin1String("NUMERO_LOTE"))
            set(e.numeroLote, FieldType::Float);
        else if (n == QLatin1String("DATA_VALIDADE"))
            set(e.dataValidade, FieldType::Date);
        else if (n == QLatin1String("QUANTIDADE"))
            set(e.qtdPC, FieldType::Float);
        else if (n == QLatin1String("CODIGO_PRODUTO"))
            set(e.codigoProduto, FieldType::String);
        else if (n == QLatin1String("TARA_CAIXA"))
            set(e.taraCaixa, FieldType::Float);
        else if (n == QLatin1String("TARA_EMBALAGEM"))
            set(e.taraEmbalagem, FieldType::Float);
        else if (n == QLatin1String("PESO_BRUTO"))
            set(e.pesoBruto, FieldType::Float);
        else if (n == QLatin1String("SEQUENCIAL_PRODUTO"))
            set(e.sequencialProduto, FieldType::Float);
        else if (n == QLatin1String("CODIGO_EMPRESA") || n == QLatin1String("EMPRESA")) {
            // The lookup may run a query, so its result is kept for a second parameter of either
            // name.
            if (!empresa)
                empresa = empresaDaLinha();
            QVariant v = *empresa;
            // A blank company on the production line falls back to the label's own company;
            // parametrosModelo has no such fallback.
            if (platform::Field::variantToString(v).trimmed().isEmpty())
                v = e.codigoEmpresa;
            set(v, FieldType::Float);
        } else if (n == QLatin1String("CLIENTE"))
            set(e.codigoCliente, FieldType::Float);
        else if (n == QLatin1String("CODIGO_FABRICA"))
            set(e.codigoFabricaCodBar, FieldType::String);
        else if (n == QLatin1String("PRODUTO_SIMILAR"))
            set(e.codigoProdutoSimilar, FieldType::String);
        else if (n == QLatin1String("SEQUENCIAL_PRODUTO_SIMILAR"))
            set(e.sequencialProdutoSimilar, FieldType::Float);
        else if (n == QLatin1String("ID_CARCACA_PESAGEM"))
            set(e.idCarcacaPesagem, FieldType::Float);
        else if (n == QLatin1String("CRACHA"))
            set(e.cracha, FieldType::String);
        else if (n == QLatin1String("DATA_ABATE"))
            set(e.dataAbate, FieldType::DateTime);
        else if (n == QLatin1String("EMPRESA_CONECTADA"))
            set(data::EmpresaAtual(dataBaseNameThread).value(), FieldType::Float);
        else if (n == QLatin1String("ID_PALLET"))
            set(e.idPallet, FieldType::Float);
        else if (n == QLatin1String("ID_GANCHEIRA"))
            set(e.idGancheira, FieldType::Float);
        else if (n == QLatin1String("BANDA"))
            set(e.banda, FieldType::Integer);
    }
}

QString TGeraEtiquetaTesteira::MontarColunaCampo(const platform::DataSet& campo, const platform::DataSet& origem)
{
    // "V" (a column) and "U" (a column in UTF-16 hex) are the kinds; anything else, a
    // lower-case "v" too, is literal text.
    const QString tipo = campo.fieldByName(QStringLiteral("TIPO")).asString().trimmed();
    const QString conteudo = campo.fieldByName(QStringLiteral("CONTEUDO")).asString();
    const int tamanho = int(campo.fieldByName(QStringLiteral("TAMANHO")).asFloat());
    const bool fixo = campo.fieldByName(QStringLiteral("FIXO")).asFloat() == 1;
    const bool apara = campo.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;
    const QString formato = literal(campo.fieldByName(QStringLiteral("FORMATO")).asString());
    const bool coluna = tipo == QLatin1String("V") || tipo == QLatin1String("U");
    QString sufixo;
    // The alias suffix tells imprimeCampos which columns to decode, and the flag sends the whole
    // label straight to the port. The flag is set even if the column then turns out not to exist.
    if (tipo == QLatin1String("U")) {
        sufixo = QStringLiteral("UNICODE");
        Impressaodll = true;
    }
    // Fields of one layout line share the same X and line number, and the print file is split into
    // lines by that name.
    const QString alias = QStringLiteral(" AS X%1%2").arg(campo.fieldByName(QStringLiteral("ORDEM_REGISTRO")).asString(), sufixo);
    // A fixed line fills the value to the field's width; trimming wins over filling.
    auto molda = [&](const QString& valor) {
        // RPAD fills on the right and also cuts: at width 5, AB gets three blanks and ABCDEFG
        // becomes ABCDE.
        if (fixo && !apara)
            return QStringLiteral("RPAD(%1, %2)").arg(valor).arg(tamanho);
        if (apara)
            return QStringLiteral("TRIM(%1)").arg(valor);
        return valor;
    };
    if (!coluna)
        return molda(literal(conteudo)) + alias;
    // The column as the record source names it on the server (its spelling may differ
    // from the layout's in case only).
    const platform::Field* f = origem.findField(conteudo);
    // A column the record source does not return is skipped without an error.
    if (!f)
        return {};
    // Quoting keeps the server's exact spelling, and a quote inside the name is doubled so that it
    // cannot end the identifier.
    const QString nome = u'"' + QString(f->serverName()).replace(u'"', QStringLiteral("\"\"")) + u'"';
    const FieldType t = f->dataType();
    QString valor;
    if (numerico(t)) {
        // The last argument asks for a comma before the decimals and a dot between thousands,
        // whatever the session's own setting.
        valor = QStringLiteral("TAVRO.TO_CHAR_NLS(%1, %2, 'NLS_NUMERIC_CHARACTERS='',.''')").arg(nome, formato);
        // Trimmed before filling, because a formatted number can start with blanks that would use
        // up the width: " 12" at width 5 becomes 12 and three blanks.
        if (fixo && !apara)
            return QStringLiteral("RPAD(TRIM(%1), %2)").arg(valor).arg(tamanho) + alias;
    } else if (t == FieldType::Date || t == FieldType::DateTime) {
        valor = QStringLiteral("TO_CHAR(%1 , %2)").arg(nome, formato);
    } else if (t == FieldType::String) {
        valor = nome;
    } else {
        // Other types, such as Boolean and Blob, have no text form here, so the field is left out.
        return {};
    }
    return molda(valor) + alias;
}

// Builds one query that makes the server format every field, then sends its result to the port or
// writes it to a print file. An exception caught along the way becomes a message, an undone label
// and a false result. Step 9 runs after success, failure and an empty result alike.
bool TGeraEtiquetaTesteira::imprimeCampos(double idLayout, const QVariantMap& layout)
{
    const auto doLayout = [&layout](const char* campo) { return platform::Field::variantToString(layout.value(QLatin1String(campo))); };
    QString arquivo;
    // True only once the file is complete, which is what lets step 10 print it; `enviado` says
    // that the text already went straight to the port.
    bool arquivoGravado = false;
    bool enviado = false;
    bool semDados = false; // the label query found nothing: already undone and told
    try {
        // 1. The print file's name: the box number, time-stamped when a file of that name
        //    is left over.
        const QString pasta = labels::pastaArquivosImpressao();
        arquivo = pasta + QStringLiteral("etiqueta_") + etiqueta.numeroCaixa;
        // Up to ten time-stamped names are tried after the plain one; if the tenth exists as well,
        // the label is aborted.
        for (int tentativas = 0; QFile::exists(arquivo);) {
            if (++tentativas > 10)
                throw platform::EAbort();
            arquivo = pasta + QStringLiteral("etiqueta_") + etiqueta.numeroCaixa +
                      QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        }
        // 2. An inactive layout prints nothing.
        if (platform::Field::variantToFloat(layout.value(QStringLiteral("ATIVO"))) == 0) {
            mensagem(QStringLiteral("O Layout Informado(") + labels::textoId(idLayout) +
                         QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                     20);
            throw platform::EAbort();
        }
        // 3. The record source, opened only to learn the types of its columns.
        platform::Query origem(dataBaseNameThread, nullptr);
        // A fixed SQL made only of blanks counts as none, and the layout's own is used.
        const QString fixa = etiqueta.sqlFixaImpressao.trimmed();
        const QString sqlOrigem = fixa.isEmpty() ? doLayout("SQL") : fixa;
        origem.setSql(sqlOrigem);
        parametrosCampos(origem.params());
        origem.open();
        // 4. and 5. The select list from the field definitions.
        platform::Query campos(dataBaseNameThread, nullptr);
        // The order matters: fields of one layout line must stand next to each other, because the
        // file writer starts a new line whenever the line name changes.
        campos.setSql(QStringList{
            QStringLiteral("select r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, l.TIPO, l.FORMATO,"),
            QStringLiteral("       l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO"),
            QStringLiteral("  from TAVRO_VEN.LAYOUT_EXP_CAMPO l, TAVRO_VEN.layout_exp_registro r"),
            QStringLiteral(" where l.id_layout_exp_registro = r.id_layout_exp_registro and r.id_layout_exp = :id_layout_exp"),
            QStringLiteral(" order by r.ordem, l.ordem")});
        campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(platform::Field::variantToFloat(layout.value(QStringLiteral("ID_LAYOUT_EXP"))));
        campos.open();
        QString lista;
        for (campos.first(); !campos.eof(); campos.next()) {
            const QString expressao = MontarColunaCampo(campos, origem);
            if (expressao.trimmed().isEmpty())
                continue;
            // The first usable field opens the SELECT and the others follow after a comma, so a
            // skipped field leaves no gap.
            lista += lista.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
        }
        // 6. The label query over the record source (a subquery needs a name here).
        const QString de = QStringLiteral("   FROM (") + sqlOrigem + QStringLiteral(") ORIGEM_ETIQUETA");
        platform::Query rotulo(dataBaseNameThread, nullptr);
        // With no usable field a single null column is selected, so the query still shows whether
        // the record source has rows.
        rotulo.setSql(lista.isEmpty() ? QStringLiteral("SELECT NULL LINHA FROM (") + sqlOrigem + QStringLiteral(") ORIGEM_ETIQUETA")
                                      : lista + de);
        // The record source's SQL is embedded here, so its parameters turn up again and take type
        // and value from the ones already bound.
        for (int i = 0; i < rotulo.params().count(); ++i)
            if (const platform::Param* p = origem.params().find(rotulo.params()[i].name())) {
                rotulo.params()[i].setDataType(p->dataType());
                rotulo.params()[i].setValue(p->value());
                // Set again after the value, so the parameter ends up with the source's type
                // whatever setValue made of it.
                rotulo.params()[i].setDataType(p->dataType());
            }
        rotulo.open();
        // 7. No row: nothing to print.
        if (rotulo.isEmpty()) {
            QString aviso = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + labels::textoId(idLayout) +
                            QStringLiteral(") ! Parametros: ");
            for (int i = 0; i < origem.params().count(); ++i)
                aviso += origem.params()[i].name() + QStringLiteral(" = ") + origem.params()[i].asString() + u'\r';
            aviso += QStringLiteral("Total parametros: ") + QString::number(origem.params().count());
            // MostrarMensagem takes no arguments, so the text, size and sound are set in members
            // first. The label is undone before the message is shown.
            mensagemSincronizada = aviso;
            tamanhoFonteMsg = 20;
            disparaSomErro = true;
            DesfazerEtiqueta(QStringLiteral("02-") + aviso);
            MostrarMensagem();
            // A flag rather than an exception, because the handler below would undo the label and
            // report it a second time.
            semDados = true;
        }
        // 8. The output: straight to the port when a field holds Unicode text, else a
        //    print file of one line per layout line.
        if (semDados) {
        } else if (Impressaodll) {
            // All fields of all rows are joined without separators and sent as one text; only
            // columns with the UNICODE suffix are decoded from hexadecimal.
            QString saida;
            for (rotulo.first(); !rotulo.eof(); rotulo.next())
                for (int c = 0; c < rotulo.fieldCount(); ++c) {
                    const platform::Field& f = rotulo.field(c);
                    saida += f.fieldName().contains(QLatin1String("UNICODE"), Qt::CaseInsensitive)
                                 ? data::HexParaTexto(f.asString().toLatin1())
                                 : f.asString();
                }
            labels::EnviarParaImpressora(saida, etiqueta.portaImpressora);
            enviado = true;
        } else {
            QFile file(arquivo);
            // A new file only: never one planted under the name, nor a link's target.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw platform::Exception(QStringLiteral("Não foi possível criar o arquivo de impressão %1: %2").arg(arquivo, file.errorString()));
            QStringEncoder ansi(QStringEncoder::Latin1);
            auto grava = [&](const QString& linha) {
                // Trimming takes the blanks off both ends of the line, so the fill of a fixed
                // field survives only between other text.
                file.write(ansi.encode(linha.trimmed()));
                file.write("\r\n");
            };
            for (rotulo.first(); !rotulo.eof(); rotulo.next()) {
                QString linha, nomeLinha;
                for (int c = 0; c < rotulo.fieldCount(); ++c) {
                    const platform::Field& f = rotulo.field(c);
                    // The part before the first underscore is the layout line: columns X1, X1_1
                    // and X2 give one line from the first two and another from X2.
                    const QString nome = f.fieldName().section(u'_', 0, 0);
                    // At the first column nomeLinha is still empty, and without the test on c
                    // every row would begin with an empty line.
                    if (c > 0 && nome != nomeLinha) {
                        grava(linha);
                        linha.clear();
                    }
                    nomeLinha = nome;
                    linha += f.asString();
                }
                // The loop writes a line only when the next one starts, so the last line of each
                // row is written here.
                grava(linha);
            }
            // The write results in grava are not looked at, so this is where a failed write is
            // noticed.
            if (!file.flush())
                throw platform::Exception(file.errorString());
            file.close();
            arquivoGravado = true;
        }
    } catch (const std::exception& e) {
        // The program's own exceptions carry their text as a QString; for others what() is read as
        // UTF-8.
        const auto* erro = dynamic_cast<const platform::Exception*>(&e);
        const QString detalhe = erro ? erro->message() : QString::fromUtf8(e.what());
        const QString texto = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") +
                              doLayout("ID_LAYOUT_EXP") + QStringLiteral(" - ") + doLayout("DESCRICAO") + QStringLiteral("!") +
                              QStringLiteral("\r\r") + detalhe;
        mensagem(texto, 9);
        DesfazerEtiqueta(QStringLiteral("03-") + texto);
        if (!arquivo.isEmpty() && arquivoGravado)
            QFile::remove(arquivo);
        // With both flags false step 10 prints nothing, and the method returns false instead of
        // passing the error on.
        arquivoGravado = false;
        enviado = false;
        etiquetaImpressa = false;
    }
    // 9. Always.
    if (idLayout != 0)
        data::SetarDataUtilizacaoLayout(dataBaseNameThread, idLayout);
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty())
        MarcarAbateImpresso(etiqueta);
    if (semDados) {
        Impressaodll = false;
        return false; // the previous label's outcome stays
    }
    // 10. The print file to the printer.
    bool impresso = enviado;
    if (arquivoGravado) {
        // The two routines report in opposite ways: 0 from EnviarArquivoSpool is success, while a
        // true result from ImprimirArquivo is failure.
        impresso = etiqueta.usaSpoolImpressora ? EnviarArquivoSpool(arquivo, labels::impressoraAtual()) == 0
                                               : !ImprimirArquivo(arquivo, etiqueta.portaImpressora);
        if (!impresso)
            DesfazerEtiqueta(QStringLiteral("04-Falha na impressão"));
        // Removed whether or not it printed, so that the box number's plain name is free for the
        // next attempt.
        QFile::remove(arquivo);
    }
    // Cleared on both ways out, or the next label would go straight to the port without having any
    // Unicode field.
    Impressaodll = false;
    etiquetaImpressa = impresso;
    return impresso;
}
