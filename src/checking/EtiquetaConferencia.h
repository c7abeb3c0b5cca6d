#pragma once
// The rules of the checking label window, apart from the window: how many labels a
// checked quantity gives, which layout the company's material labels use and whether it
// can print a material, and the label run of one label.

#include "Etiqueta.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace platform {
class Query;
}

namespace checking {

// Labels for a checked quantity at so many pieces each: the whole part of the quotient,
// plus one when its fraction is 0.1 or more (a tenth lost to the floating point counts).
int QuantidadeEtiquetas(double quociente);

// A typed label count as a whole number: to the nearest, halves to the even number.
int arredonda(double valor);

// The company's material label layout.
struct LayoutEtiqueta
{
    double id = 0;
    QVariant idIdioma;
    bool ativo = false;
    QString descricao;
    QString sql;
};
std::optional<LayoutEtiqueta> layoutEtiquetaMaterial(double codigoEmpresa);

// Why the layout cannot print `etiquetas` labels of the material (the warnings, in their
// order), or empty when it can. A missing layout is `layout` empty.
QString recusaLayout(const std::optional<LayoutEtiqueta>& layout, double codigoMaterial, int etiquetas);

// The same for many materials of one print: the layout's trial statement is prepared once
// and run for each material.
class VerificacaoLayout
{
public:
    explicit VerificacaoLayout(std::optional<LayoutEtiqueta> layout);
    ~VerificacaoLayout();
    VerificacaoLayout(const VerificacaoLayout&) = delete;
    VerificacaoLayout& operator=(const VerificacaoLayout&) = delete;
    QString recusa(double codigoMaterial, int etiquetas);

private:
    std::optional<LayoutEtiqueta> layout_;
    std::unique_ptr<platform::Query> teste_;
};

// The label run of one label of a material.
TEtiqueta etiquetaMaterial(const LayoutEtiqueta& layout, const QString& porta, double codigoEmpresa, double pecas,
                           const QString& codigoMaterial);

// The first label of a material's run as it would be sent: the layout filled with the
// run's pieces, material and company at the resolution code given; empty when the
// layout's SQL gives no row.
// `comandos` as labels::preencheModelo gives it.
QString primeiraEtiquetaMaterial(const LayoutEtiqueta& layout, const TEtiqueta& etiqueta, const QString& resolucao,
                                 QStringList* comandos = nullptr);

// --- the print log: one record per print of a material's labels ------------------------

// Records a print starting, one record per material (code, labels asked); their ids in
// the same order.
QList<double> registraImpressao(double ano, double numero, const QList<std::pair<double, int>>& materiais, double idLayout,
                                const QString& porta);
// Counts one label of the print as sent or failed (the first failure's text is kept), on
// the named database's connection; throws when the record is not there.
void contaEtiquetaImpressa(double registro, bool enviada, const QString& falha, const QString& baseDados);
// Counts labels of the print in one statement: `enviadas` sent, `comFalha` failed (the
// first failure's text kept); throws as above.
void contaEtiquetasImpressas(double registro, int enviadas, int comFalha, const QString& falha, const QString& baseDados);
// Labels whose run could not count them (its server stopped answering, its thread never
// started): counted on the module's connection on the next turn of the event loop, one
// statement per record for a whole burst of label ends, so a thousand of them do not
// hold the window. A count that fails leaves the log short (logged). Window thread only.
void contaEtiquetasAdiadas(double registro, int enviadas, int comFalha, const QString& falha);
// Counts what is waiting and lets the waiting go: once the label runs have ended, before
// the module goes.
void encerraContagensAdiadas();
// Materials of the order with labels already sent: code → what was printed ("5 etiquetas,
// a última em 15/12/2026 10:30").
QMap<double, QString> impressoesAnteriores(double ano, double numero);
// The question asked before printing materials again, naming the first of them (a line
// each) and counting the rest: a list of hundreds would run off the screen, buttons and all.
QString perguntaReimpressao(const QStringList& materiais);

} // namespace checking
