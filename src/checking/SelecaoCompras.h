#pragma once
// The workspace's selection rules for the purchase list, independent of any window: which
// rows a tick or a bulk button changes, when a tick is refused, the release button's mode
// and caption, and which toolbar buttons are enabled. The window reads its widgets and
// list into these types, calls them and shows the results.

#include <QList>
#include <QString>
#include <QStringList>

namespace checking {

// The purchase situation that can be released; every other one can only be undone.
inline QString situacaoAguardandoChegada() { return QStringLiteral("Aguardando Chegada"); }

// What the release button does: release orders awaiting arrival, or undo releases.
enum class ModoLiberacao { Liberar, DesfazerLiberacao };

ModoLiberacao modoPara(const QString& situacao);
// The button's caption for the mode ("Li&berar" / "Desfazer Li&beração").
QString legenda(ModoLiberacao modo);
// The warning when the button is pressed with nothing ticked.
QString avisoNadaMarcado(ModoLiberacao modo);

// One row of the purchase list, in display order.
struct LinhaCompra
{
    double ano = 0;
    double numero = 0;
    QString situacao;
    bool marcada = false;
};

// The user's checking parameters for the searched company.
struct ParametrosUsuario
{
    bool existe = false; // a parameter row exists
    int liberar = 0;
    int conferir = 0;
};

// What a user lacks to work in the workspace: the companies they may use, else the
// checking parameters of the company shown; empty when nothing is missing.
QString cadastroIncompleto(const QString& usuario, bool temEmpresas, bool temParametros, double empresa);

struct EstadoBotoes
{
    bool imprimirEtiqueta = false;
    bool liberar = false;
    bool recibo = false;
    bool conferir = false;
};

int quantidadeMarcada(const QList<LinhaCompra>& linhas);
// "year/number" of each ticked row, in display order (the orders chosen for release).
QStringList ordensMarcadas(const QList<LinhaCompra>& linhas);

// The bulk buttons: tick, untick or invert the rows of the reference situation.
enum class AcaoEmMassa { Desmarcar, Marcar, Inverter };

// One step of a bulk change: move to `linha` and set its tick.
struct PassoMarcacao
{
    int linha = 0;
    bool marcada = false;

    bool operator==(const PassoMarcacao&) const = default;
};

// The steps of a bulk change, one per displayed row. Each row's order is found by year
// and number, so a step always lands on the order's first row (an order listed twice
// has its first row changed twice and its second never). The found row is unticked
// when its situation differs from `referencia`; otherwise it takes the action's value,
// for Inverter the opposite of its tick at that moment.
QList<PassoMarcacao> planoMarcacao(const QList<LinhaCompra>& linhas, const QString& referencia, AcaoEmMassa acao);

// The state of the purchase selection the toolbar follows: the release button's mode and
// whether the current row has just been ticked by hand.
class SelecaoCompras
{
public:
    ModoLiberacao modo() const { return modo_; }
    // True right after a tick by hand found a ticked row; the release button needs it.
    bool aposMarcacao() const { return aposMarcacao_; }

    // The list was opened or its current row moved.
    void linhaAtualMudou() { aposMarcacao_ = false; }

    // A row was ticked or unticked by hand; `situacao` is the current row's. False when
    // the ticked rows would then have different situations: the caller unticks the
    // current row. Otherwise the mode follows `situacao`.
    bool validaMarcacao(const QList<LinhaCompra>& linhas, const QString& situacao);
    // The tick by hand was accepted and the toolbar updated.
    void marcacaoConcluida() { aposMarcacao_ = true; }

    // The toolbar for the current row. Outside a tick by hand the mode follows the
    // current row's situation. `params` is read only when the list is not empty.
    EstadoBotoes botoes(bool listaVazia, const QString& situacaoAtual, const ParametrosUsuario& params);

private:
    ModoLiberacao modo_ = ModoLiberacao::Liberar;
    bool aposMarcacao_ = false;
};

} // namespace checking
