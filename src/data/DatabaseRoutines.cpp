/*
 * Turns SQL statements into plain return values for the rest of the module. A routine gets a fresh
 * query from the local helper, binds its values, opens or executes it and reads the result out
 * before the query is destroyed. Nothing is cached here, so the current company, for example, is
 * asked of the server again at every call. Names handed in for the statement text pass a pattern
 * check first, while values travel as parameters.
 */
#include "DatabaseRoutines.h"

#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Query.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>

namespace data {

using platform::Exception;
using platform::Query;

namespace {
// Opens a one-off query on Data_Base.
std::unique_ptr<Query> query(const QStringList& sql, const QString& database = kDataBase)
{
    auto q = std::make_unique<Query>(database, nullptr);
    q->setSql(sql);
    return q;
}

// A name the statement text may hold: identifiers, optionally qualified.
void requireName(const QString& what, const QString& name)
{
    // One to three parts joined by dots: EMPRESA and TAVRO_FIS.EMPRESA pass, while a fourth part,
    // a quoted name or an inner space is refused.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*){0,2}$"));
    if (!re.match(name.trimmed()).hasMatch())
        throw Exception(QStringLiteral("%1 inválido: %2").arg(what, name));
}

QString numberText(double v)
{
    // Fixed notation with the fewest digits that give the same double back: 1500000 becomes
    // "1500000", not 1.5e+06, and 0.1 stays "0.1".
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}
} // namespace

QDateTime DataHoraServidor(const QString& databaseName)
{
    auto q = query({QStringLiteral("SELECT localtimestamp(0) \"Data\"")}, databaseName);
    q->open();
    return q->fieldByName(QStringLiteral("Data")).asDateTime();
}

int VersaoEsquemaPrograma()
{
    return TAVRO_SCHEMA_VERSION;
}

void VerificaVersaoEsquema(const QString& databaseName)
{
    int versao = 0;
    try {
        auto q = query({QStringLiteral("SELECT COALESCE(MAX(VERSION), 0) VERSAO FROM PUBLIC.SCHEMA_MIGRATION")}, databaseName);
        q->open();
        versao = q->fieldByName(QStringLiteral("VERSAO")).asInteger();
    } catch (const platform::EDatabaseError& e) {
        // PostgreSQL's codes for an undefined table and for insufficient privilege. Both count as
        // version 0; another database error goes on to the caller.
        if (e.sqlState() != QLatin1String("42P01") && e.sqlState() != QLatin1String("42501"))
            throw;
        versao = 0; // never brought up to date by the server scripts
    }
    const int programa = VersaoEsquemaPrograma();
    // Only an older schema is refused: with a program at 12, version 11 throws, while 12 and 13
    // pass.
    if (versao < programa)
        throw platform::EDatabaseError(QStringLiteral("O banco de dados está na versão %1; esta versão do programa precisa da versão %2. "
                                                      "Execute a atualização do servidor.")
                                           .arg(versao)
                                           .arg(programa));
}

QString NomeEmpresa(double codigoEmpresa)
{
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    auto q = query({QStringLiteral("select RAZAO_SOCIAL NOME from TAVRO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")});
    q->paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    q->open();
    return q->isEmpty() ? QString() : q->fieldByName(QStringLiteral("NOME")).asString().toUpper();
}

QImage LogotipoEmpresa()
{
    try {
        auto q = query({QStringLiteral("SELECT LOGOTIPO FROM TAVRO_FIS.EMPRESA"),
                        QStringLiteral(" WHERE CODIGO_EMPRESA = TAVRO.PKG_TAVRO_GET_EMPRESA()")});
        q->open();
        if (q->isEmpty() || q->fieldByName(QStringLiteral("LOGOTIPO")).isNull())
            return {};
        QImage image;
        // Bytes that cannot be decoded leave the image null, so the caller sees the same result as
        // for a missing logo.
        image.loadFromData(q->fieldByName(QStringLiteral("LOGOTIPO")).asBytes());
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

Variant EmpresaAtual(const QString& databaseName)
{
    auto q = query({QStringLiteral("select TAVRO.PKG_TAVRO_GET_EMPRESA() EMPRESA")}, databaseName);
    q->open();
    return Variant::integer(q->fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

QString UsuarioBanco()
{
    // session_user keeps the login name after the SET ROLE done on connection, where current_user
    // would give the role. USER is a reserved word, hence the quoted alias.
    auto q = query({QStringLiteral("select session_user \"USER\"")});
    q->open();
    return q->fieldByName(QStringLiteral("USER")).asString();
}

Variant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, const FiltroCampos& filtro,
                   const Variant& valorChave, const QString& databaseName)
{
    requireName(QStringLiteral("Tabela"), tabela);
    requireName(QStringLiteral("Campo"), campo);
    requireName(QStringLiteral("Campo chave"), campoChave);
    QStringList sql{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
                    campoChave + QStringLiteral(" = :1")};
    // Parameters are numbered by position in the filter. With A = 5, B null and C = 7 the text
    // gets :F1, IS NULL and :F3, and the binding loop below skips F2 by the same test. IS NULL is
    // needed because = NULL is never true in SQL.
    for (int i = 0; i < filtro.size(); ++i) {
        requireName(QStringLiteral("Campo do filtro"), filtro[i].first);
        sql << QStringLiteral("AND ") + filtro[i].first +
                   (filtro[i].second.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = :F%1").arg(i + 1));
    }
    auto q = query(sql, databaseName);
    const QVariant& key = valorChave.value();
    // The key is bound as text; a numeric key of 12.0 goes out as "12", without exponent or local
    // decimal comma.
    q->paramByName(QStringLiteral("1")).setAsString(
        valorChave.isNumeric() ? numberText(key.toDouble()) : platform::Field::variantToString(key));
    for (int i = 0; i < filtro.size(); ++i)
        if (!filtro[i].second.isNull())
            q->paramByName(QStringLiteral("F%1").arg(i + 1)).setValue(filtro[i].second);
    q->open();
    if (q->isEmpty())
        return Variant::null();
    return Variant::fromQVariant(q->field(0).value());
}

double ProximoSequencial(const QString& sequencia, const QString& databaseName)
{
    const QString name = sequencia.trimmed();
    try {
        // Checked inside the try, so a malformed name ends in the same message as a failed query.
        requireName(QStringLiteral("Sequence"), name);
        auto q = query({QStringLiteral("SELECT nextval(:NOME::regclass) SEQUENCIAL")}, databaseName);
        q->paramByName(QStringLiteral("NOME")).setAsString(name);
        q->open();
        return q->fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

void ExcluiClausulaIn(int chave)
{
    auto q = query({QStringLiteral("DELETE FROM TAVRO.CLAUSULA_IN WHERE CHAVE = :Chave")});
    q->paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    q->execSql();
}

void InsereClausulaIn(int chave, const Variant& valor)
{
    using Tag = Variant::Tag;
    QString column, text;
    // The tag picks the column and the text form: a Double of 12.5 gives NUMERO and "12.5". The
    // chosen piece also closes the column list begun in the INSERT below.
    switch (valor.tag()) {
    case Tag::SmallInt: case Tag::Integer: case Tag::Single: case Tag::Double: case Tag::Currency: case Tag::Byte:
        column = QStringLiteral("NUMERO ) ");
        text = numberText(valor.value().toDouble()); // the server reads numbers with a dot
        break;
    case Tag::Date:
        column = QStringLiteral("DATA )");
        text = platform::dateTimeToStr(platform::Field::variantToDateTime(valor.value()));
        break;
    case Tag::String: case Tag::UString:
        column = QStringLiteral("CARACTER ) ");
        text = valor.value().toString();
        break;
    default:
        // Tags not listed above stop here, before a query exists, so no row is written.
        throw Exception(QStringLiteral("Tipo de dado inválido!"));
    }
    auto q = query({QStringLiteral("INSERT INTO TAVRO.CLAUSULA_IN ( CHAVE , "), column,
                    QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q->paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    q->paramByName(QStringLiteral("DADOS")).setAsString(text);
    q->execSql();
}

void SetarDataUtilizacaoLayout(const QString& databaseName, double idLayout)
{
    auto q = query({QStringLiteral(" select "),
                    QStringLiteral("   tavro_ven.pkg_layout_exp_setar_data_utilizacao(:id_layout_exp) ")},
                   databaseName);
    // The statement writes this parameter in lower case and the binding in upper case, which
    // relies on Query matching names regardless of case.
    q->paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q->execSql();
}

QString ParametrosSessaoBDE()
{
    // The asterisks are literal characters in LIKE and only % is a wildcard, so the names must
    // begin with *BDE*.
    auto q = query({QStringLiteral("select * from tavro.tavro_session where name like '*BDE*%' order by n_value")});
    q->open();
    QString lines;
    for (q->first(); !q->eof(); q->next())
        lines += q->fieldByName(QStringLiteral("NAME")).asString().remove(QStringLiteral("*BDE*")) + u'=' +
                 q->fieldByName(QStringLiteral("C_VALUE")).asString() + QStringLiteral("\r\n");
    // Deleted only after the rows were read into the text, which is the sole copy from then on.
    auto del = query({QStringLiteral("delete from tavro.tavro_session where name like '*BDE*%'")});
    del->execSql();
    return lines;
}

} // namespace data
