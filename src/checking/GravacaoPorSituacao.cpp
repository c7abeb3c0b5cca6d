#include "GravacaoPorSituacao.h"

#include "DatabaseRoutines.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"
#include "core/Exceptions.h"

#include <QScopeGuard>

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

bool GravacaoPorSituacao::grava(std::initializer_list<platform::DataSet*> alteracoes, const QString& situacao)
{
    platform::TransactionGuard transaction(platform::Database::byName(data::kDataBase));
    platform::Query& trava = *trava_;
    trava.close();
    trava.open();
    if (trava.isEmpty() || trava.fieldByName(QStringLiteral("SITUACAO")).asString().trimmed() != situacao.trimmed()) {
        transaction.commit();
        return false;
    }
    // A dataset still being edited keeps its pending changes for its own post: posting it
    // here would run its rules and events inside the transaction.
    for (platform::DataSet* ds : alteracoes)
        if (ds && ds->active() && ds->state() == platform::DataSetState::Browse && ds->updatesPending())
            ds->applyUpdates();
    // The caches are committed only after the transaction is, so a failing commit keeps them.
    transaction.commit();
    for (platform::DataSet* ds : alteracoes)
        if (ds && ds->active() && ds->state() == platform::DataSetState::Browse)
            ds->commitUpdates();
    return true;
}

bool GravacaoPorSituacao::gravaItens(platform::DataSet& itens, platform::DataSet* cabecalho, const QString& situacao,
                                     bool& postando)
{
    const bool emEdicao = itens.state() == platform::DataSetState::Edit || itens.state() == platform::DataSetState::Insert;
    try {
        if (emEdicao) {
            postando = true;
            const auto done = qScopeGuard([&postando] { postando = false; });
            itens.post();
        }
        return grava({cabecalho, &itens}, situacao);
    } catch (const platform::EAbort&) {
        throw;
    } catch (...) {
        if (itens.active() && !itens.isEmpty() && itens.state() == platform::DataSetState::Browse) {
            try {
                itens.edit();
            } catch (...) {
                // the first error is the one the user sees
            }
        }
        throw;
    }
}

} // namespace checking
