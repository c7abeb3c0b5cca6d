#pragma once
// What a window opened by the checking workspace needs from it, handed over when the
// window is created: the row it was opened on and the few services of the workspace it
// uses. The window never reaches back into the workspace by itself.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class DataSet;
}

namespace checking {

struct ContextoWorkspace
{
    // The purchase row the window was opened on (a row without a check: id 0).
    double idConferencia = 0;
    double anoOrdemCompra = 0;
    double numeroOrdemCompra = 0;
    // The company chosen in the workspace.
    double empresa = 0;
    // The colour the workspace's legend gives a purchase situation ("Em Conferência" ...).
    std::function<std::optional<QColor>(const QString& situacao)> corSituacao;
    // Shows the receipt of a check from a dataset with CODIGO_EMPRESA, ANO_ORDEM_COMPRA
    // and NUMERO_ORDEM_COMPRA.
    std::function<void(platform::DataSet& cabecalho)> visualizaRecibo;
    // Reads the workspace's lists again.
    std::function<void()> localiza;
};

} // namespace checking
