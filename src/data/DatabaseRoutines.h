#pragma once
// Small, recurring database tasks of the windows and the label thread. Each routine runs
// one statement on its own query over the database "Data_Base" (or the name it is
// given) and starts, commits or rolls back nothing.

#include "Variant.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QList>
#include <QPair>
#include <QVariant>

namespace data {

// A literal, so that it is usable while the library is still being loaded.
inline constexpr QLatin1StringView kDataBase("Data_Base");

// The server's date and time, of the module's connection or of the named one.
QDateTime DataHoraServidor(const QString& databaseName = QString(kDataBase));

// The schema version this program needs: the number of the last migration it was built
// with.
int VersaoEsquemaPrograma();
// Checks that the database's schema is at least the program's version; otherwise throws
// platform::EDatabaseError telling the user to bring the server up to date (also when the
// server scripts were never run on the database).
void VerificaVersaoEsquema(const QString& databaseName = QString(kDataBase));
// The company's name in upper case; "<Todas>" for codes of 0 or less (no query); empty
// when the company does not exist.
QString NomeEmpresa(double codigoEmpresa);
// The current company's logo, or a null image (never throws).
QImage LogotipoEmpresa();
// The session's current company (32-bit integer), of the module's connection or of the
// named one (a label thread's own).
Variant EmpresaAtual(const QString& databaseName = QString(kDataBase));
QString UsuarioBanco();
// Further conditions of a lookup: each column equal to its value (a null value: the
// column is null), all of them together.
using FiltroCampos = QList<QPair<QString, QVariant>>;

// The first column of "SELECT column FROM table WHERE keyColumn = :1 [AND filter column
// = value ...]", or null. table, column, keyColumn and the filter's columns must be
// (qualified) names, else the call is refused before any query; the key and the filter's
// values are bound, never written into the statement.
Variant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, const FiltroCampos& filtro,
                   const Variant& valorChave, const QString& databaseName = QString(kDataBase));
// Next value of a sequence; any failure becomes "Sequence <name> não existe!".
double ProximoSequencial(const QString& sequencia, const QString& databaseName = QString(kDataBase));
void ExcluiClausulaIn(int chave);
// One row of the IN-list under the key; the value's tag chooses the column.
void InsereClausulaIn(int chave, const Variant& valor);
void SetarDataUtilizacaoLayout(const QString& databaseName, double idLayout);
// Reads and deletes the host's session parameter rows: "NAME=value" lines, CR LF ended.
QString ParametrosSessaoBDE();

} // namespace data
