#pragma once
// Writing a window's cached changes only while the record they belong to (a check, a
// redispatched order) is still in the situation the window was set up for: another
// workstation may have closed, re-opened or accepted it meanwhile.

#include <QString>
#include <QStringList>
#include <initializer_list>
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

    // Writes the datasets' pending changes, in the order given, in one transaction.
    // Returns false when the record is no longer in `situacao` (or is gone): nothing is
    // written. On success the caches are committed; on any error the transaction is
    // rolled back and the caches keep every change. The lock statement stays prepared
    // from one save to the next: the windows save after every post.
    bool grava(std::initializer_list<platform::DataSet*> alteracoes, const QString& situacao);
    bool grava(platform::DataSet& alteracoes, const QString& situacao) { return grava({&alteracoes}, situacao); }

    // A window's item save: posts the row being typed (with `postando` set meanwhile, so
    // that the list's own after-post step neither writes the row by itself nor moves on)
    // and writes the pending changes of the header (when given) and of the list together.
    // Returns false as grava does. On an error the list is back in edit on the row that
    // was being typed, every change stays in the caches, and the error goes on.
    bool gravaItens(platform::DataSet& itens, platform::DataSet* cabecalho, const QString& situacao, bool& postando);

private:
    std::unique_ptr<platform::Query> trava_;
};

} // namespace checking
