#pragma once
// Writing a window's cached changes while what the window read still holds: the record
// they belong to (a check, a redispatched order) keeps the situation the window was set
// up for, and each row written is still the one the window read (its version). Another
// workstation may have closed, re-opened or counted it meanwhile.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>

namespace platform {
class DataSet;
class Query;
}

namespace checking {

class GravacaoPorSituacao
{
public:
    // `trava` locks the record until the transaction ends and returns its SITUACAO and
    // VERSAO; `versao` reads its VERSAO. Both take the same parameters, set through
    // setParam before each save.
    GravacaoPorSituacao(const QStringList& trava, const QStringList& versao);
    ~GravacaoPorSituacao();

    void setParam(const QString& name, double value);

    // The record's version as the window read it (set when the window reads the record
    // again); each save that found it unchanged by others learns the version it left.
    void conhece(qlonglong versao) { versaoConhecida_ = versao; }
    // Reads the record's version now (with the parameters set) as the one the window read.
    void leVersao();
    qlonglong versaoConhecida() const { return versaoConhecida_; }

    // Called, outside any transaction, for a row whose write met it changed or removed
    // elsewhere (row -1: a deleted row): it rebases the row on the server's values, reverts
    // it to them or drops it (see DataSet), asking the user which stands. The save is then
    // tried again. Without it such a save ends in the error.
    std::function<void(platform::DataSet& dados, int linha)> resolveConflito;

    // Rows whose count the user kept over one written elsewhere since the window read it
    // (by their ids): each save names them to the server, in its transaction and before
    // its writes, with `marca` (parameter :IDS, the ids comma-separated), so that writing
    // such a row leaves a notice for the login whose count it replaces. A save that
    // commits forgets them; `mantida` false (the other's count stands) forgets one.
    void setMarcaSubstituicoes(const QStringList& marca);
    void substitui(const QVariant& id, bool mantida);
    bool substituiAlguma() const { return !substituidas_.isEmpty(); }

    enum class Resultado {
        Gravado,          // everything written and committed
        SituacaoAlterada, // the record is no longer in the situation (or is gone): nothing written
        VersaoAlterada,   // (exigeVersao) the record was written elsewhere since the window read it: nothing written
        GravadoAntes,     // the previous save, whose commit got no answer, had been committed: nothing written now
    };

    // A save whose commit met a lost connection may or may not have been committed. Each
    // save that writes also writes a random token of its own (drawn here) into
    // tavro.gravacao_confirmada, in its transaction; the next save looks that token up by
    // value on whichever server answers now (after a failover, the promoted standby):
    // there, the save landed, and this one writes nothing and returns GravadoAntes (the
    // window reads the record anew, keeping what was typed since); absent, it goes on as
    // usual; still held by a transaction that has not ended, it fails with a message and
    // asks again next time.
    bool gravacaoIncerta() const { return !tokenIncerto_.isEmpty(); }
    // The uncertain save's token (empty when there is none).
    const QString& tokenIncerto() const { return tokenIncerto_; }
    // Asks the server about it (there is one): true when it landed. Either way it is no
    // longer uncertain, unless the server cannot tell yet (an error then). A save that
    // landed leaves the rows it wrote, in the datasets it wrote them from, based on the
    // values it wrote: what the window typed before it is no longer a change of its own,
    // so reading them anew shows no other workstation's change where there is none.
    bool gravacaoAnteriorConcluida();
    // How long the question waits for a transaction that still holds the token (the
    // lost session's, on a server that has not yet seen the connection end), in ms.
    void setEsperaIncerta(int ms) { esperaIncertaMs_ = ms; }

    // Writes the datasets' pending changes, in the order given, in one transaction, and
    // then runs `dentro` in it (statements that go with the writes; it may throw). With
    // exigeVersao the record must not have been written by anyone since the window last
    // read or saved it. On success the caches are committed; on any error the
    // transaction is rolled back and the caches keep every change. A dataset still in
    // edit keeps its pending changes for its own post. The lock statement stays prepared
    // from one save to the next: the windows save after every post.
    Resultado grava(std::initializer_list<platform::DataSet*> alteracoes, const QString& situacao,
                    bool exigeVersao = false, const std::function<void()>& dentro = {});

    // A window's item save: posts the row being typed (with `postando` set meanwhile, so
    // that the list's own after-post step neither writes the row by itself nor moves on)
    // and writes the pending changes of the header (when given) and of the list together,
    // as grava does. On an error the list is back in edit on the row that was being
    // typed, every change stays in the caches, and the error goes on.
    Resultado gravaItens(platform::DataSet& itens, platform::DataSet* cabecalho, const QString& situacao, bool& postando,
                         bool exigeVersao = false, const std::function<void()>& dentro = {});

private:
    Resultado tenta(std::initializer_list<platform::DataSet*> alteracoes, const QString& situacao, bool exigeVersao,
                    const std::function<void()>& dentro);

    // What one dataset of a save wrote: each changed row's values as read (by column) and
    // as written (by field name).
    struct Escrita
    {
        QPointer<platform::DataSet> dados;
        QList<QList<QVariant>> lidas;
        QList<QHash<QString, QVariant>> gravadas;
    };
    static Escrita escritaDe(platform::DataSet& dados);
    void adotaEscritas();
    static void purgaTokensAntigos();

    std::unique_ptr<platform::Query> trava_;
    std::unique_ptr<platform::Query> versao_;
    std::unique_ptr<platform::Query> token_;
    std::unique_ptr<platform::Query> marca_;
    QStringList substituidas_; // ids of rows kept over another's count, not yet written
    QString tokenIncerto_;       // the token of a save whose commit got no answer
    QList<Escrita> escritasIncertas_; // what that save wrote
    int esperaIncertaMs_ = 2000;
    qlonglong versaoConhecida_ = 0;
    platform::DataSet* conflito_ = nullptr; // the dataset being written when a write fails
};

namespace sql {
// The token of a save, written in its transaction.
inline QStringList gravaTokenGravacao()
{
    return {QStringLiteral("INSERT INTO TAVRO.GRAVACAO_CONFIRMADA (TOKEN) VALUES (CAST(:TOKEN AS UUID))")};
}
// Whether a save's token is on the server, waiting for a transaction that holds it
// uncommitted: one row inserted, it was not there (the caller rolls back); none, it was.
// No conflict target (the key is the table's only unique index): naming one would need
// the right to read the column, and the insert right is enough as it is.
inline QStringList confereTokenGravacao()
{
    return {QStringLiteral("INSERT INTO TAVRO.GRAVACAO_CONFIRMADA (TOKEN) VALUES (CAST(:TOKEN AS UUID))"),
            QStringLiteral("    ON CONFLICT DO NOTHING")};
}
// Tokens no window waits for any more, removed by the server's routine (a login may only
// add tokens, never remove another's).
inline QStringList purgaTokensGravacao()
{
    return {QStringLiteral("SELECT TAVRO.PURGA_GRAVACOES_CONFIRMADAS()")};
}
} // namespace sql

} // namespace checking
