/*
 * Works out ticks, captions and enabled buttons from plain values, with the situation text as the
 * deciding input. The free functions keep no state, and a bulk change comes back as steps to be
 * applied in order. SelecaoCompras remembers the mode and a hand-tick flag between calls:
 * validaMarcacao() sets both from the ticked rows, and botoes() lets the current row choose the
 * mode when the flag is off. A move of the current row clears the flag, so marcacaoConcluida() is
 * there to set it again once the toolbar is updated.
 */
#include "SelecaoCompras.h"

#include "core/FormatSettings.h"

#include <QHash>
#include <QPair>

namespace checking {

ModoLiberacao modoPara(const QString& situacao)
{
    return situacao == situacaoAguardandoChegada() ? ModoLiberacao::Liberar : ModoLiberacao::DesfazerLiberacao;
}

QString legenda(ModoLiberacao modo)
{
    // Both captions put the mnemonic on the "b", so the keyboard shortcut stays the same when the
    // mode changes.
    return modo == ModoLiberacao::Liberar ? QStringLiteral("Li&berar") : QStringLiteral("Desfazer Li&beração");
}

QString avisoNadaMarcado(ModoLiberacao modo)
{
    return modo == ModoLiberacao::Liberar
               ? QStringLiteral("É necessário selecionar as Ordens de Compra que deseja liberar!")
               : QStringLiteral("É necessário selecionar as Ordens de Compra que deseja desfazer a liberação!");
}

int quantidadeMarcada(const QList<LinhaCompra>& linhas)
{
    int count = 0;
    for (const LinhaCompra& linha : linhas)
        count += linha.marcada ? 1 : 0;
    return count;
}

QStringList ordensMarcadas(const QList<LinhaCompra>& linhas)
{
    QStringList ordens;
    for (const LinhaCompra& linha : linhas)
        if (linha.marcada)
            ordens << platform::floatToStr(linha.ano) + u'/' + platform::floatToStr(linha.numero);
    return ordens;
}

QList<PassoMarcacao> planoMarcacao(const QList<LinhaCompra>& linhas, const QString& referencia, AcaoEmMassa acao)
{
    // The first row of each order, as a search by year and number finds it.
    QHash<QPair<double, double>, int> primeira;
    // Going backwards makes the earliest row win, since insert() replaces an existing entry: an
    // order at rows 0 and 2 is stored as 2, then overwritten with 0.
    for (int row = int(linhas.size()) - 1; row >= 0; --row)
        primeira.insert({linhas[row].ano, linhas[row].numero}, row);

    // A working copy of the ticks, updated at each step, so Inverter sees the result of earlier
    // steps. An unticked order listed twice is ticked by its first step and unticked by its
    // second.
    QList<bool> marcas;
    marcas.reserve(linhas.size());
    for (const LinhaCompra& linha : linhas)
        marcas << linha.marcada;

    QList<PassoMarcacao> passos;
    passos.reserve(linhas.size());
    for (const LinhaCompra& linha : linhas) {
        const int alvo = primeira.value({linha.ano, linha.numero});
        bool marca = false;
        // The found row's situation is compared, not that of the row being walked; when it
        // differs, `marca` stays false and the step unticks.
        if (linhas[alvo].situacao == referencia)
            marca = acao == AcaoEmMassa::Inverter ? !marcas[alvo] : acao == AcaoEmMassa::Marcar;
        marcas[alvo] = marca;
        passos << PassoMarcacao{alvo, marca};
    }
    return passos;
}

bool SelecaoCompras::validaMarcacao(const QList<LinhaCompra>& linhas, const QString& situacao)
{
    // With nothing ticked the flag stays off and the result is true. On a mismatch the function
    // returns with the flag on and the mode unchanged.
    aposMarcacao_ = false;
    for (const LinhaCompra& linha : linhas) {
        if (!linha.marcada)
            continue;
        aposMarcacao_ = true;
        if (linha.situacao != situacao)
            return false;
    }
    modo_ = modoPara(situacao);
    return true;
}

EstadoBotoes SelecaoCompras::botoes(bool listaVazia, const QString& situacaoAtual, const ParametrosUsuario& params)
{
    // Runs before the empty-list return, so the mode is brought up to date even when the other
    // buttons stay disabled.
    if (!aposMarcacao_)
        modo_ = modoPara(situacaoAtual);
    EstadoBotoes estado;
    estado.imprimirEtiqueta = !listaVazia;
    if (listaVazia)
        return estado;
    const bool confere = params.existe && params.conferir == 1;
    // The release right is any parameter row: its LIBERAR flag only ticks the filter.
    estado.liberar = params.existe && aposMarcacao_;
    estado.recibo = confere && (situacaoAtual == QLatin1String("Conferido") || situacaoAtual == QStringLiteral("Concluído"));
    // With the checking right, "Liberado" enables the check but not the receipt, and "Conferido"
    // enables both.
    estado.conferir = confere && situacaoAtual != situacaoAguardandoChegada();
    return estado;
}

QString cadastroIncompleto(const QString& usuario, bool temEmpresas, bool temParametros, double empresa)
{
    QStringList faltas;
    // Missing companies are reported alone, because parameters are kept per company. With no
    // company chosen (0 or less), missing parameters are not reported.
    if (!temEmpresas)
        faltas << QStringLiteral("as empresas que pode usar (tavro.usuario_empresa)");
    else if (!temParametros && empresa > 0) // parameters belong to a company the user may use
        faltas << QStringLiteral("os parâmetros de conferência da empresa %1 (tavro_mat.parametro_mat_conf_cega)")
                      .arg(QString::number(empresa, 'g', 15));
    if (faltas.isEmpty())
        return {};
    return QStringLiteral("O cadastro do usuário %1 está incompleto: faltam %2. Sem eles nenhuma ordem de compra é mostrada; "
                          "peça ao administrador do sistema que os inclua.")
        .arg(usuario, faltas.join(QStringLiteral(" e ")));
}

} // namespace checking
