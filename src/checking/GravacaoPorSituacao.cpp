#include "GravacaoPorSituacao.h"

#include "DatabaseRoutines.h"
#include "core/Exceptions.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "db/TransactionGuard.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QUuid>
#include <QtGlobal>
#include <algorithm>
#include <atomic>

namespace checking {

GravacaoPorSituacao::GravacaoPorSituacao(const QStringList& trava, const QStringList& versao)
    : trava_(std::make_unique<platform::Query>(data::kDataBase, nullptr)),
      versao_(std::make_unique<platform::Query>(data::kDataBase, nullptr)),
      token_(std::make_unique<platform::Query>(data::kDataBase, nullptr))
{
    trava_->setSql(trava);
    versao_->setSql(versao);
    token_->setSql(sql::gravaTokenGravacao());
}

GravacaoPorSituacao::~GravacaoPorSituacao() = default;

void GravacaoPorSituacao::setParam(const QString& name, double value)
{
    trava_->paramByName(name).setAsFloat(value);
    versao_->paramByName(name).setAsFloat(value);
}

void GravacaoPorSituacao::setMarcaSubstituicoes(const QStringList& marca)
{
    marca_ = std::make_unique<platform::Query>(data::kDataBase, nullptr);
    marca_->setSql(marca);
}

void GravacaoPorSituacao::substitui(const QVariant& id, bool mantida)
{
    const QString texto = QString::number(static_cast<qlonglong>(id.toDouble()));
    substituidas_.removeAll(texto);
    if (mantida && !id.isNull())
        substituidas_.append(texto);
}

void GravacaoPorSituacao::leVersao()
{
    versao_->close();
    versao_->open();
    versaoConhecida_ = versao_->isEmpty() ? 0 : static_cast<qlonglong>(versao_->fieldByName(QStringLiteral("VERSAO")).asFloat());
}

GravacaoPorSituacao::Resultado GravacaoPorSituacao::grava(std::initializer_list<platform::DataSet*> alteracoes,
                                                          const QString& situacao, bool exigeVersao,
                                                          const std::function<void()>& dentro)
{
    // Each conflict is settled by the user once and the save tried again: at most once
    // per row with a change, and once more for the rest.
    if (gravacaoIncerta() && gravacaoAnteriorConcluida())
        return Resultado::GravadoAntes;
    int tentativas = 1;
    for (platform::DataSet* ds : alteracoes)
        if (ds && ds->active())
            tentativas += ds->recordCount() + 1;
    for (;;) {
        try {
            return tenta(alteracoes, situacao, exigeVersao, dentro);
        } catch (const platform::ERowChanged& e) {
            // The transaction is rolled back: the user may be asked now.
            if (!resolveConflito || --tentativas <= 0)
                throw;
            if (!conflito_)
                throw;
            platform::DataSet& dono = *conflito_;
            conflito_ = nullptr;
            resolveConflito(dono, e.row());
        }
    }
}

GravacaoPorSituacao::Resultado GravacaoPorSituacao::tenta(std::initializer_list<platform::DataSet*> alteracoes,
                                                          const QString& situacao, bool exigeVersao,
                                                          const std::function<void()>& dentro)
{
    conflito_ = nullptr;
    platform::TransactionGuard transaction(platform::Database::byName(data::kDataBase));
    platform::Query& trava = *trava_;
    trava.close();
    trava.open();
    if (trava.isEmpty() || trava.fieldByName(QStringLiteral("SITUACAO")).asString().trimmed() != situacao.trimmed()) {
        transaction.commit();
        return Resultado::SituacaoAlterada;
    }
    const qlonglong encontrada = static_cast<qlonglong>(trava.fieldByName(QStringLiteral("VERSAO")).asFloat());
    if (exigeVersao && encontrada != versaoConhecida_) {
        transaction.commit();
        return Resultado::VersaoAlterada;
    }
    if (marca_ && !substituidas_.isEmpty()) {
        marca_->paramByName(QStringLiteral("IDS")).setAsString(substituidas_.join(QLatin1Char(',')));
        marca_->close();
        marca_->open();
    }
    // A dataset still being edited keeps its pending changes for its own post: posting it
    // here would run its rules and events inside the transaction.
    bool escreveu = false;
    for (platform::DataSet* ds : alteracoes)
        if (ds && ds->active() && ds->state() == platform::DataSetState::Browse && ds->updatesPending()) {
            conflito_ = ds; // the dataset whose row a conflict is about
            ds->applyUpdates();
            conflito_ = nullptr;
            escreveu = true;
        }
    if (dentro) {
        dentro();
        escreveu = true;
    }
    // The window learns the version it leaves only when nobody else wrote since it last
    // knew it; otherwise a later close finds the record changed and shows it again.
    qlonglong nova = versaoConhecida_;
    if (encontrada == versaoConhecida_) {
        if (escreveu) {
            versao_->close();
            versao_->open();
            nova = static_cast<qlonglong>(versao_->fieldByName(QStringLiteral("VERSAO")).asFloat());
        }
    }
    // A token only this save writes, so that a commit whose answer is lost can be looked
    // up afterwards on whichever server answers then; and what it wrote, for the window.
    QString token;
    QList<Escrita> escritas;
    if (escreveu) {
        token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        token_->paramByName(QStringLiteral("TOKEN")).setAsString(token);
        token_->execSql();
        for (platform::DataSet* ds : alteracoes)
            if (ds && ds->active() && ds->state() == platform::DataSetState::Browse && ds->updatesPending())
                escritas.append(escritaDe(*ds));
    }
    // The caches are committed only after the transaction is, so a failing commit keeps them.
    try {
        transaction.commit();
    } catch (const platform::EDatabaseError&) {
        // With the connection gone, the commit may have been carried out or not.
        if (!token.isEmpty() && !platform::Database::byName(data::kDataBase).connected()) {
            tokenIncerto_ = token;
            escritasIncertas_ = escritas;
        }
        throw;
    }
    versaoConhecida_ = nova;
    // Rows of a dataset still in edit keep their mark for their own post's save.
    bool restaEdicao = false;
    for (platform::DataSet* ds : alteracoes)
        restaEdicao = restaEdicao || (ds && ds->active() && ds->state() != platform::DataSetState::Browse);
    if (!restaEdicao)
        substituidas_.clear();
    for (platform::DataSet* ds : alteracoes)
        if (ds && ds->active() && ds->state() == platform::DataSetState::Browse)
            ds->commitUpdates();
    if (escreveu)
        purgaTokensAntigos();
    return Resultado::Gravado;
}

bool GravacaoPorSituacao::gravacaoAnteriorConcluida()
{
    if (!gravacaoIncerta())
        return false;
    // By the token's value, never by a transaction id: a promoted standby may have given
    // the lost transaction's id to one of its own. Inserting the token again (and rolling
    // back) waits for a transaction that still holds it uncommitted (the lost session's,
    // on a server that has not yet seen the connection end) instead of taking a commit
    // under way for none; past the wait the answer is left for the next save.
    platform::Database& db = platform::Database::byName(data::kDataBase);
    bool inserido = false;
    {
        // Declared first, so that the statement is let go of after the probe is rolled back.
        platform::Query confere(data::kDataBase, nullptr);
        platform::TransactionGuard transaction(db);
        const bool pontoDeSalvamento = !transaction.started();
        if (pontoDeSalvamento)
            platform::SqlRunner::execDirect(db, QStringLiteral("savepoint gravacao_incerta"));
        platform::SqlRunner::execDirect(db, QStringLiteral("set local lock_timeout = %1").arg(std::max(1, esperaIncertaMs_)));
        confere.setSql(sql::confereTokenGravacao());
        confere.paramByName(QStringLiteral("TOKEN")).setAsString(tokenIncerto_);
        try {
            confere.execSql();
        } catch (const platform::EDatabaseError& e) {
            if (e.sqlState() == QLatin1String("55P03"))
                throw platform::EDatabaseError(QStringLiteral("Ainda não se sabe se a gravação anterior foi concluída no "
                                                              "banco de dados. Tente novamente em instantes."));
            throw;
        }
        inserido = confere.rowsAffected() == 1;
        if (pontoDeSalvamento)
            platform::SqlRunner::execDirect(db, QStringLiteral("rollback to savepoint gravacao_incerta"));
        // otherwise the guard rolls the probe back
    }
    tokenIncerto_.clear();
    if (!inserido)
        adotaEscritas();
    escritasIncertas_.clear();
    return !inserido;
}

GravacaoPorSituacao::Escrita GravacaoPorSituacao::escritaDe(platform::DataSet& dados)
{
    Escrita escrita;
    escrita.dados = &dados;
    const QStringList campos = dados.fieldNames();
    for (int r = 0; r < dados.recordCount(); ++r) {
        if (dados.rowUpdateStatus(r) != platform::UpdateStatus::Modified)
            continue;
        QList<QVariant> lida;
        QHash<QString, QVariant> gravada;
        for (int f = 0; f < campos.size(); ++f) {
            lida.append(dados.rowOldValue(r, f));
            gravada.insert(campos.at(f), dados.rowValue(r, f));
        }
        escrita.lidas.append(lida);
        escrita.gravadas.append(gravada);
    }
    return escrita;
}

void GravacaoPorSituacao::adotaEscritas()
{
    // Each row written is found by its values as read (its version among them) among the
    // rows still changed in the cache; the values written become its base, so that only
    // what was typed after that save counts as typed here.
    for (const Escrita& escrita : std::as_const(escritasIncertas_)) {
        platform::DataSet* dados = escrita.dados.data();
        if (!dados || !dados->active())
            continue;
        const int colunas = dados->fieldCount();
        for (int i = 0; i < escrita.lidas.size(); ++i) {
            const QList<QVariant>& lida = escrita.lidas.at(i);
            for (int r = 0; r < dados->recordCount(); ++r) {
                if (dados->rowUpdateStatus(r) != platform::UpdateStatus::Modified)
                    continue;
                bool mesma = colunas == lida.size();
                for (int f = 0; mesma && f < colunas; ++f)
                    mesma = dados->rowOldValue(r, f) == lida.at(f);
                if (mesma) {
                    dados->rebaseRow(r, escrita.gravadas.at(i));
                    break;
                }
            }
        }
    }
}

void GravacaoPorSituacao::purgaTokensAntigos()
{
    // Now and then (the first save of the process, then hourly), outside the save's
    // transaction: a token is needed only until its window saves again.
    static std::atomic<qint64> ultima{0};
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    qint64 antes = ultima.load();
    if ((antes != 0 && agora - antes < 3600 * 1000) || !ultima.compare_exchange_strong(antes, agora))
        return;
    try {
        platform::Query purga(data::kDataBase, nullptr);
        purga.setSql(sql::purgaTokensGravacao());
        purga.execSql();
    } catch (const platform::EDatabaseError& e) {
        // The save is committed; the old tokens wait for the next purge.
        qWarning("old save tokens not removed: %s", e.what());
    }
}

GravacaoPorSituacao::Resultado GravacaoPorSituacao::gravaItens(platform::DataSet& itens, platform::DataSet* cabecalho,
                                                               const QString& situacao, bool& postando, bool exigeVersao,
                                                               const std::function<void()>& dentro)
{
    const bool emEdicao = itens.state() == platform::DataSetState::Edit || itens.state() == platform::DataSetState::Insert;
    try {
        if (emEdicao) {
            postando = true;
            const auto done = qScopeGuard([&postando] { postando = false; });
            itens.post();
        }
        return grava({cabecalho, &itens}, situacao, exigeVersao, dentro);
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
