#pragma once
// Writing a window's cached changes only while the record they belong to (a check, a
// redispatched order) is still in the situation the window was set up for: another
// workstation may have closed, re-opened or accepted it meanwhile.

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {
class DataSet;
class Param;
class Query;
}

namespace checking {

class GravacaoPorSituacao
{
public:
    // `trava` locks the record until the transaction ends and returns its situation in a
    // column SITUACAO; its parameters are set through paramByName before each save.
    explicit GravacaoPorSituacao(const QStringList& trava);
    ~GravacaoPorSituacao();

    platform::Param& paramByName(const QString& name);

    // Writes the dataset's pending changes in one transaction. Returns false when the
    // record is no longer in `situacao` (or is gone): nothing is written. On success the
    // cache is committed; on any error the transaction is rolled back and the cache keeps
    // every change. The lock statement stays prepared from one save to the next: the
    // windows save after every post.
    bool grava(platform::DataSet& alteracoes, const QString& situacao);

private:
    std::unique_ptr<platform::Query> trava_;
};

} // namespace checking
