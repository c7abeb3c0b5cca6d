#include "GravacaoPorSituacao.h"

#include "DatabaseRoutines.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"

namespace checking {

GravacaoPorSituacao::GravacaoPorSituacao(const QStringList& trava)
    : trava_(std::make_unique<platform::Query>(data::kDataBase, nullptr))
{
    trava_->setSql(trava);
}

GravacaoPorSituacao::~GravacaoPorSituacao() = default;

platform::Param& GravacaoPorSituacao::paramByName(const QString& name)
{
    return trava_->paramByName(name);
}

bool GravacaoPorSituacao::grava(platform::DataSet& alteracoes, const QString& situacao)
{
    platform::TransactionGuard transaction(platform::Database::byName(data::kDataBase));
    platform::Query& trava = *trava_;
    trava.close();
    trava.open();
    if (trava.isEmpty() || trava.fieldByName(QStringLiteral("SITUACAO")).asString().trimmed() != situacao.trimmed()) {
        transaction.commit();
        return false;
    }
    // The cache is committed only after the transaction is, so a failing commit keeps it.
    alteracoes.applyUpdates();
    transaction.commit();
    alteracoes.commitUpdates();
    return true;
}

} // namespace checking
