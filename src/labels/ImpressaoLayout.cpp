/*
 * Fills stored ZPL templates with the rows of an SQL query and sends the results to a printer
 * port. EtiquetasLayout picks the template by resolution code, checks and binds the query's
 * parameters, and has preencheModelo fill one copy of the template for each row. ImprimirLayout
 * takes that finished list before it sends the first label, so a failed check, binding or query
 * prints nothing. The checks report through platform::Exception, with a message that names the
 * layout or the parameter concerned.
 */
#include "ImpressaoLayout.h"

#include "ParametrosEtiqueta.h"
#include "SaidaImpressora.h"
#include "TextRoutines.h"
#include "core/Exceptions.h"
#include "db/Query.h"

#include <QDateTime>
#include <QHash>

namespace labels {

namespace {

// Only builds the exception; the caller throws it.
platform::Exception erroLayout(const QString& antes, double id, const QString& depois)
{
    return platform::Exception(antes + textoId(id) + depois);
}

// The type code of the original data-access layer, as the binding message shows it.
int codigoTipo(platform::FieldType type)
{
    switch (type) {
    case platform::FieldType::String:
        return 1;
    case platform::FieldType::Integer:
        return 3;
    case platform::FieldType::Boolean:
        return 5;
    case platform::FieldType::Float:
        return 6;
    case platform::FieldType::Date:
        return 9;
    case platform::FieldType::DateTime:
        return 11;
    case platform::FieldType::Blob:
        return 15;
    case platform::FieldType::LargeInt:
        return 25;
    default:
        return 0;
    }
}

// Binds the value with the entry's type; false when the value is not of that type.
bool vincula(platform::Param& param, platform::FieldType type, const QVariant& value)
{
    // The type goes in before the value, so a null value still leaves a typed parameter behind.
    param.setDataType(type);
    // A null is accepted for any type but Unknown, and is bound as a cleared parameter.
    if (value.isNull() || !value.isValid()) {
        param.clear();
        return type != platform::FieldType::Unknown;
    }
    bool ok = true;
    switch (type) {
    case platform::FieldType::String:
        param.setAsString(platform::Field::variantToString(value));
        break;
    case platform::FieldType::Integer: {
        // Text is trimmed first, so " 12 " binds 12, while "12x" clears ok and leaves the
        // parameter without a value for the caller to report.
        const int v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
        if (ok)
            param.setAsInteger(v);
        break;
    }
    case platform::FieldType::LargeInt: {
        const qint64 v = value.toLongLong(&ok);
        if (ok)
            param.setAsLargeInt(v);
        break;
    }
    case platform::FieldType::Float: {
        const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (ok)
            param.setAsFloat(v);
        break;
    }
    case platform::FieldType::Date:
    case platform::FieldType::DateTime: {
        QDateTime v;
        // A number counts as days since 30 December 1899, with the fraction as time of day: 1.5
        // becomes noon on the 31st. Text is not parsed as a date; it leaves v invalid and the
        // binding fails.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            v = value.toDateTime();
        else if (value.canConvert<double>() && value.typeId() != QMetaType::QString)
            v = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(value.toDouble() * 86400000.0));
        ok = v.isValid();
        if (ok)
            type == platform::FieldType::Date ? param.setAsDate(v.date()) : param.setAsDateTime(v);
        break;
    }
    case platform::FieldType::Boolean:
        param.setAsBoolean(value.toBool());
        break;
    default:
        ok = false;
    }
    return ok;
}

} // namespace

QString textoId(double id)
{
    // Fifteen significant digits keep a long id readable: 1234567 stays as it is, where the
    // default of six digits would give 1.23457e+06.
    return QString::number(id, 'g', 15);
}

QString preencheModelo(const QString& modelo, const platform::DataSet& linha, QStringList* comandos)
{
    // The values of the placeholders the template holds as written (by upper-case name).
    QHash<QString, QString> simples, unicode;
    for (int i = 0; i < linha.fieldCount(); ++i) {
        const platform::Field& field = linha.field(i);
        const QString nome = field.fieldName();
        // Only fields the template uses are converted to text. Of columns whose names differ in
        // case only, the first one found in the template supplies the value.
        if (modelo.contains(QStringLiteral("<<") + nome + QStringLiteral(">>")) && !simples.contains(nome.toUpper()))
            simples.insert(nome.toUpper(), field.asString());
        // Kept in a table of its own, so a template can use the same column both as plain text and
        // decoded from hexadecimal.
        if (modelo.contains(QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>")) && !unicode.contains(nome.toUpper()))
            unicode.insert(nome.toUpper(), data::HexParaTexto(field.asString().toLatin1()));
    }
    // One pass over the template: a value put in is never read again as a placeholder.
    static const QLatin1StringView prefixoUnicode("UNICODE ");
    QString texto;
    texto.reserve(modelo.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype abre = modelo.indexOf(QLatin1StringView("<<"), pos);
        // A "<<" that is never closed ends the loop, and the text from pos onwards is copied
        // unchanged after it.
        const qsizetype fecha = abre < 0 ? -1 : modelo.indexOf(QLatin1StringView(">>"), abre + 2);
        if (fecha < 0)
            break;
        const QString nome = modelo.mid(abre + 2, fecha - abre - 2).toUpper();
        // The name is already in upper case here, so "<<unicode X>>" also selects the decoded
        // values.
        const QHash<QString, QString>& valores = nome.startsWith(prefixoUnicode) ? unicode : simples;
        const QString chave = nome.startsWith(prefixoUnicode) ? nome.mid(prefixoUnicode.size()) : nome;
        const auto valor = valores.constFind(chave);
        // Moving on by a single character finds a placeholder behind a stray bracket: in
        // "<<<PESO>>" the first try looks up "<PESO" and fails, the next one starts at the second
        // "<" and finds PESO.
        if (valor == valores.constEnd()) {
            texto += modelo.mid(pos, abre + 1 - pos); // not a placeholder here: look again one on
            pos = abre + 1;
            continue;
        }
        texto += modelo.mid(pos, abre - pos);
        texto += *valor;
        // The value goes into the label unchanged; its placeholder is only reported, spelled as in
        // the template.
        if (comandos && (valor->contains(u'^') || valor->contains(u'~'))) {
            const QString placeholder = modelo.mid(abre, fecha + 2 - abre);
            if (!comandos->contains(placeholder))
                comandos->append(placeholder);
        }
        pos = fecha + 2;
    }
    texto += modelo.mid(pos);
    return texto;
}

QString avisoComandosNosValores(const QStringList& placeholders)
{
    if (placeholders.isEmpty())
        return {};
    return QStringLiteral("Atenção: o valor de %1 contém ^ ou ~, que a impressora lê como comando. No SQL do layout, "
                          "selecione o valor com tavro.zpl_fh(...) e imprima-o num campo com ^FH.")
        .arg(placeholders.join(QStringLiteral(", ")));
}

QString codigoResolucao(const QString& databaseName)
{
    platform::Query q(databaseName, nullptr);
    q.setSql(QStringList{QStringLiteral("select b.RESOLUCAO_IMPRESSORA_ZEBRA from tavro_pcp.parametro_balanca b"),
                         QStringLiteral(" where b.codigo_empresa = :codigo_empresa and b.estacao = :estacao")});
    q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(data::EmpresaAtual(databaseName).value().toInt());
    q.paramByName(QStringLiteral("estacao")).setAsString(data::NomeEstacao());
    q.open();
    return q.isEmpty() ? QStringLiteral("1") : q.field(0).asString();
}

QStringList EtiquetasLayout(const TParametrosEtiquetaList& parametros, const QString& sqlFixa, const QString& resolucao,
                            double idLayout, const QString& databaseName, QStringList* comandos)
{
    // A code given by the caller saves the lookup of the workstation's parameters.
    const QString codigo = resolucao.isEmpty() ? codigoResolucao(databaseName) : resolucao;

    platform::Query layout(databaseName, nullptr);
    // The NOVO_LAYOUT condition makes a field-based layout fail as not found, just like an unknown
    // id.
    layout.setSql(QStringList{QStringLiteral("select L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi"),
                              QStringLiteral("  from TAVRO_VEN.LAYOUT_EXP L"),
                              QStringLiteral(" where L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP and L.NOVO_LAYOUT = 1")});
    layout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    layout.open();
    if (layout.isEmpty())
        throw erroLayout(QStringLiteral("Layout Etiqueta ("), idLayout, QStringLiteral(") não localizado. Por favor verifique."));
    auto vazio = [&layout](int column) { return layout.field(column).asString().trimmed().isEmpty(); };
    // Checked before sqlFixa is considered, so a layout without SQL is refused even when a fixed
    // one would run.
    if (vazio(0))
        throw erroLayout(QStringLiteral("O campo Comando SQL do Layout Etiqueta ("), idLayout,
                         QStringLiteral(") está vazio. Por favor verifique."));
    // The column numbers follow the select list above, where 0 is the SQL; a change of order there
    // must be repeated here.
    const struct
    {
        const char* codigo;
        const char* nome;
        int coluna;
    } modelos[] = {{"1", "203", 1}, {"2", "300", 2}, {"3", "600", 3}};
    QString modelo;
    for (const auto& m : modelos)
        if (codigo == QLatin1String(m.codigo)) {
            // Only the template of the chosen resolution must be filled: with code "2" an empty
            // 600 dpi column does no harm.
            if (vazio(m.coluna))
                throw erroLayout(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (").arg(QLatin1String(m.nome)),
                                 idLayout, QStringLiteral(") está vazio. Por favor verifique."));
            modelo = layout.field(m.coluna).asString();
        }

    platform::Query registros(databaseName, nullptr);
    registros.setSql(sqlFixa.isEmpty() ? layout.field(0).asString() : sqlFixa);
    platform::Params& params = registros.params();
    // Every name is checked before any value is bound. The next loop dereferences GetParam's
    // result without a test and relies on this.
    for (int i = 0; i < params.count(); ++i)
        if (!parametros.GetParam(params[i].name()))
            throw platform::Exception(QStringLiteral("Parâmetro (") + params[i].name() +
                                      QStringLiteral(") informado no SQL do Layout de Etiqueta (") + textoId(idLayout) +
                                      QStringLiteral(") não previsto na Rotina de Impressão"));
    for (int i = 0; i < params.count(); ++i) {
        const TParametrosEtiqueta& entrada = *parametros.GetParam(params[i].name());
        if (!vincula(params[i], entrada.tipoDados, entrada.valor))
            throw platform::Exception(QStringLiteral("Atenção Problemas no parâmetro ") + params[i].name() +
                                      QStringLiteral(" com valor ") + platform::Field::variantToString(entrada.valor) +
                                      QStringLiteral(" e tipo de dados ") + QString::number(codigoTipo(entrada.tipoDados)));
    }
    registros.open();
    QStringList etiquetas;
    for (registros.first(); !registros.eof(); registros.next())
        etiquetas << preencheModelo(modelo, registros, comandos);
    return etiquetas;
}

bool ImprimirLayout(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sqlFixa,
                    const QString& resolucao, double idLayout, const QString& databaseName)
{
    const QStringList etiquetas = EtiquetasLayout(parametros, sqlFixa, resolucao, idLayout, databaseName);
    // Read once, so all labels of the run go out with the same settings.
    const platform::PrintChannelSettings settings = configuracaoImpressao();
    for (const QString& etiqueta : etiquetas) {
        EnviarParaImpressora(etiqueta, porta, settings);
        // Recorded after each label sent, so a failure halfway still leaves the use on record,
        // while a query without rows records none.
        data::SetarDataUtilizacaoLayout(databaseName, idLayout);
    }
    return true;
}

int dpiDaResolucao(const QString& codigo)
{
    // Any other code, an empty one included, counts as 203 dpi.
    return codigo == u"2" ? 300 : codigo == u"3" ? 600 : 203;
}

} // namespace labels
