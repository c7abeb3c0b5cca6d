/*
 * Gives a simulated workstation two steps: opening a check's items as a cached, updatable query,
 * and printing one material's labels as a batch. The print is logged first, and the record's
 * number goes into a callback that counts each label's end; a local event loop then waits until
 * the last label has ended or a minute has passed.
 */
#include "EstacaoConferencia.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "EtiquetaConferencia.h"
#include "GeraEtiquetaTesteira.h"
#include "db/Query.h"
#include "db/UpdateSql.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace testsupport {

void abreItensConferencia(platform::Query& itens, platform::UpdateSql& atualizacao, double ano, double numero,
                          double conferencia)
{
    atualizacao.modifySql = checking::sql::atualizaItemConferenciaFisica();
    atualizacao.versionField = QStringLiteral("VERSAO");
    itens.setCachedUpdates(true);
    itens.setUpdateObject(&atualizacao);
    itens.setSql(checking::sql::itemConferenciaFisica());
    itens.paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(numero);
    itens.paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(ano);
    itens.paramByName(QStringLiteral("id_conferencia_fisica_oc")).setAsFloat(conferencia);
    itens.open();
}

ImpressaoMaterial imprimeEtiquetasMaterial(double ano, double numero, double empresa, double material, int etiquetas,
                                           const QString& porta)
{
    const std::optional<checking::LayoutEtiqueta> layout = checking::layoutEtiquetaMaterial(empresa);
    // A refusal throws here, before a print is logged; the uses of layout below rely on an absent
    // layout having been refused.
    const QString recusa = checking::VerificacaoLayout(layout).recusa(material, etiquetas);
    if (!recusa.isEmpty())
        throw std::runtime_error(recusa.toStdString());
    ImpressaoMaterial impressao;
    impressao.registro = checking::registraImpressao(ano, numero, {{material, etiquetas}}, layout->id, porta).value(0);
    const double registro = impressao.registro;
    const auto conta = [registro](const ResultadoEtiqueta& r, const QString& baseDados) {
        // A label flagged as printed still goes to the log as not printed when it carries an
        // error.
        checking::contaEtiquetaImpressa(registro, r.etiquetaImpressa && r.erro.isEmpty(), r.erro, baseDados);
    };
    QEventLoop espera;
    TGeraEtiquetaTesteira::Pedido pedido;
    pedido.etiqueta = checking::etiquetaMaterial(*layout, porta, empresa, 10, QString::number(material, 'f', 0));
    pedido.vezes = etiquetas;
    pedido.registra = conta;
    pedido.aoTerminar = [&](const ResultadoEtiqueta& r) {
        bool registrada = r.registrada;
        if (!registrada) {
            // as the label window does: counted on its own connection when the run could not
            try {
                conta(r, QString(data::kDataBase));
                registrada = true;
            } catch (const std::exception&) {
            }
        }
        impressao.registradas += registrada ? 1 : 0;
        if (!r.erro.isEmpty() && impressao.erro.isEmpty())
            impressao.erro = r.erro;
        // Failed labels and those the log did not take count as ended too: with three labels the
        // third end makes terminadas 3 and stops the wait, whatever came of the first two.
        if (++impressao.terminadas == pedido.vezes)
            espera.quit();
    };
    TGeraEtiquetaTesteira::CriarLote({pedido}, &espera);
    // Ends the wait when some label does not report in time; terminadas then stays below vezes.
    QTimer::singleShot(60000, &espera, &QEventLoop::quit);
    espera.exec();
    return impressao;
}

} // namespace testsupport
