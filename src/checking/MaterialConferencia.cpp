/*
 * Looks up typed codes in the database and reports the outcome in a VerificacaoCelula, where an
 * empty message means the value passed. A material goes through two queries, first for a duplicate
 * in the check and then for its name; a unit needs one. Nothing is written here.
 */
#include "MaterialConferencia.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "db/Database.h"
#include "db/Query.h"

namespace checking {

VerificacaoCelula verificaMaterial(double codigo, const QString& codigoComoMostrado, double idConferencia)
{
    VerificacaoCelula result;
    platform::Query repetido(data::kDataBase, nullptr);
    repetido.setSql(sql::materialNaConferencia());
    repetido.paramByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(codigo);
    repetido.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    repetido.open();
    // A duplicate is the one failure that sets para, and it returns before valor is filled. The
    // message shows the code as the user saw it, while the number serves for the queries.
    if (!repetido.isEmpty()) {
        result.mensagem = QStringLiteral("O material ") + codigoComoMostrado + QStringLiteral(" - ") +
                          repetido.fieldByName(QStringLiteral("NOME")).asString() +
                          QStringLiteral(" já existe nesta conferência.");
        result.para = true;
        return result;
    }
    platform::Query material(data::kDataBase, nullptr);
    material.setSql(sql::nomeMaterial());
    material.paramByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(codigo);
    material.open();
    // An unknown material fails with para still false, so callers must look at passou() as well as
    // para.
    if (material.isEmpty())
        result.mensagem = QStringLiteral("Material não encontrado.");
    else
        result.valor = material.fieldByName(QStringLiteral("NOME")).value();
    return result;
}

VerificacaoCelula verificaUnidade(const QString& codigo)
{
    VerificacaoCelula result;
    platform::Query unidade(data::kDataBase, nullptr);
    unidade.setSql(sql::unidadeMedida());
    unidade.paramByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).setAsString(codigo);
    unidade.open();
    // On success valor takes the code from the table and not the typed text, so the row gets it as
    // it is stored.
    if (unidade.isEmpty())
        result.mensagem = QStringLiteral("Unidade de Medida não encontrada.");
    else
        result.valor = unidade.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).value();
    return result;
}

} // namespace checking
