#pragma once
// One run of production labels on a worker thread, so the window that asked for it stays
// responsive. For each label the run takes a box number, optionally validates and writes
// the box records, prints with the label layouts and refreshes the caller's lists; what
// is visible (progress, status, messages, lists, the confirmation panel) is done on the
// user-interface thread, the database work and the printing on the worker, on a
// connection of its own opened like the module's (same server, user, role and company).
// Runs that print straight to a port follow one another under one process-wide lock.

#include "Etiqueta.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <functional>
#include <mutex>

class TParametrosEtiquetaList;
namespace platform {
class Database;
class Params;
}

// What a run left behind, handed to the creator when it ends (the thread object is gone
// right after).
struct ResultadoEtiqueta
{
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool retornoValidacaoTesteira = false;
    QVariant idLoteEntradaGerado;
    int etiquetas = 0;  // labels gone through
    QString erro;       // the error that ended the run early, if any
    QString mensagem;   // the last message the run showed, if any
    bool confirmada = false; // the printer said it took every label the run sent
    bool registrada = false; // the run's `registra` recorded it
    QString motivo;          // why the printer or port did not take the label, in its own words
    QString problemasImpressora; // what the printer said after the label keeps it from printing
};
Q_DECLARE_METATYPE(ResultadoEtiqueta)

class TGeraEtiquetaTesteira : public QThread
{
    Q_OBJECT
public:
    using AoTerminar = std::function<void(const ResultadoEtiqueta&)>;
    // Records a run's end on the run's own thread and connection (the database name
    // given), before `aoTerminar` hears of it; an error leaves the result not registrada.
    using Registra = std::function<void(const ResultadoEtiqueta&, const QString& baseDados)>;
    // One label run of a batch, and who hears of its end.
    struct Pedido
    {
        TEtiqueta etiqueta;
        bool interna = false;
        AoTerminar aoTerminar;
        Registra registra;
        int vezes = 1; // runs of this label, one after the other, each ended on its own
    };
    // Starts a run at once with a copy of `etq` (for an internal label the run makes one
    // label that carries the count). The creator keeps no reference to release: the
    // object deletes itself once the run has ended and `terminou` was delivered.
    // `aoTerminar`, when given, is connected to `terminou` before the run starts (in the
    // thread of `contexto`, by default the creator's).
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna, AoTerminar aoTerminar = {},
                                           QObject* contexto = nullptr);
    // Starts the label runs of one print at once, on one thread and one connection, one
    // after the other in the order given: each gives the labels, box numbers and result
    // its own run would, and its `aoTerminar` hears of its end (in the thread of
    // `contexto`). Runs that print straight to a port (as the first one says) hold the
    // print lock for the whole batch, so a print never interleaves with another.
    // Before a batch of more than kEtiquetasSemConsulta labels to a raw TCP printer, the
    // printer is asked its status: paper out, ribbon out, head open, paused are told and
    // the user chooses whether to print anyway (if not, every run ends with the reason).
    // Once a run could not print (the printer failed, a layout that cannot print) the
    // user is asked whether to go on with the rest; if not, or when a statement met the
    // time limit, the runs after it send nothing and end with naoEnviada().
    // Null for no runs, or when no thread could be started: every run then has already
    // ended with naoIniciada().
    static TGeraEtiquetaTesteira* CriarLote(const QList<Pedido>& pedidos, QObject* contexto);
    static QString naoEnviada();
    static QString naoIniciada();
    static constexpr int kEtiquetasSemConsulta = 3;
    // Database connections label runs hold at most at once, all prints together.
    static constexpr int kConexoes = 4;

    // Asks every run under way to stop after its current label and waits up to `ms` for
    // them to end, running this thread's events meanwhile (a run may be waiting for a
    // message to be closed). True when none is left; for the module's unloading.
    static bool EncerraExecucoes(int ms);

    // The lock of runs that print straight to a port or printer, held for a whole run;
    // such runs take it in the order they were created.
    static QMutex& SecaoImpressao();

    // How long one statement of a run may take, in milliseconds (0: no limit; 30 s unless
    // set). A run whose statement meets the limit ends with the limit's message, so a
    // server that stops answering never holds the print lock for long.
    static void setTempoLimiteComando(int ms);
    static int tempoLimiteComando();

    bool processoTerminado() const { return FprocessoTerminado.loadAcquire(); }

    // --- state of the run: read and written on the worker only; the creator learns the
    //     outcome from `terminou` ------------------------------------------------------------
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;

    // --- steps, on the worker -------------------------------------------------------------
    QString GerarNumeroCaixa();
    void GravarLoteEntrada();
    void GravarLotesAbate();
    void MarcarAbateImpresso(const TEtiqueta& etq);
    void DesfazerEtiqueta(const QString& motivo);
    void MarcarSegundaVia();
    void DesmarcarSegundaVia();
    bool ImprimirTesteira(bool secundaria);
    // True when the print file could not be sent (the message was shown).
    bool ImprimirArquivo(const QString& arquivo, const QString& porta);
    // 0 when the print file went to the queue as a job, else an error code.
    unsigned EnviarArquivoSpool(const QString& arquivo, const QString& impressora);

Q_SIGNALS:
    // Emitted when the run (each run of a batch) has ended for any reason, to the
    // creator's thread; `indice` is the run's place in its batch.
    void terminou(const ResultadoEtiqueta& resultado);
    void pedidoTerminou(int indice, const ResultadoEtiqueta& resultado);

protected:
    void run() override; // Execute

private:
    explicit TGeraEtiquetaTesteira(const QList<Pedido>& lote);
    // Starts the thread; false when it could not be started (its runs then ended with
    // naoIniciada() and the object goes with the event loop).
    static bool inicia(TGeraEtiquetaTesteira* thread);

    // Sets the run's state up for one run of the batch.
    void preparaEtiqueta(const TEtiqueta& etq, bool etqInterna);
    // Runs the current one; true when a statement met the time limit.
    bool executaPedido();
    void Execute();
    // Ends the run when one of its statements met the time limit, even one whose error a
    // step swallows: the server is not answering, and the labels after it would wait too.
    void encerraSeTempoEsgotado(const platform::Database& db);
    // Waits for this run's turn among the direct runs, then takes the print lock.
    void aguardaVez(std::unique_lock<QMutex>& lock);
    // Asks a raw TCP printer its status before a large batch; why the batch is not sent
    // when the user chose not to print on a printer that cannot, else empty;
    // `problemaAceito` set when the user chose to print anyway.
    QString consultaImpressora(bool& problemaAceito);
    // After run `numero` (from 0) of `total` could not print: whether the user wants the
    // rest sent.
    bool continuaAposFalha(int numero, int total);
    // After a label the printer took while saying it cannot print: whether to send the
    // rest of the batch (asked; true when nothing is left or the run is asked to stop).
    bool continuaComProblema(const QString& problemas, int numero, int total);
    // Asks a Yes/No question on the user-interface thread; false when nobody could answer.
    bool pergunta(const QString& texto);
    // Runs in the batch, each repetition counted.
    int runsDoLote() const;
    // Whether the batch's layout makes ZPL (only a ZPL printer is asked its status).
    bool layoutZpl();
    void Inicializar();
    // Runs `step` on the user-interface thread and waits for it.
    void sincroniza(const std::function<void()>& step);
    // Shows mensagemSincronizada with its size and sound, and waits for the user.
    void MostrarMensagem();
    // Sets the message and shows it.
    void mensagem(const QString& texto, int tamanhoFonte, bool somErro = true);
    void IniciarStatus();
    void IniciarBarraProgresso();
    void AvancarBarraProgresso();
    void AtualizarStatus();
    void AtualizarRastreabilidade();
    void AtualizarResumo();
    void AtualizarPallet();
    void AtualizarSaldoProducao();
    void MostrarConfirmacaoPesagem();
    void OcultarConfirmacaoPesagem();
    // Checks the label against the production order, the product, the weighing limits,
    // the traceability balances and the stock horizon; the first failure clears
    // validouEtq and is shown (a return label's balance is checked in any case).
    void ValidarEtiqueta();
    // Steps of the validation, each shows its own failure.
    void validarPecasRastreaveis();
    void validarOrdem();
    void validarItemGenerico();
    void validarDatas(const QDateTime& agora);
    void validarRendimento();
    void validarRastreioOrigem();
    void validarSaldoRetorno();
    // True while the production order is started (any error reads as not started).
    bool ordemIniciada();
    // Clears validouEtq and shows why, with the error sound.
    void falha(const QString& texto, int tamanhoFonte);
    // Fills `rastreio` from the traced receiving item (zeros and blanks without one).
    void CarregarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreio);
    // Places the new box on a shelf position; false (the box undone with "01-") when the
    // placement failed.
    bool AlocarPrateleira();
    // The template layout's parameters from the label (the names its SQL uses).
    void parametrosModelo(TParametrosEtiquetaList& lista, const QStringList& nomes);
    bool imprimeModelo(double idLayout, const QString& sqlLayout);
    bool imprimeCampos(double idLayout, const QVariantMap& layout);
    // Binds the parameters a field-based layout's record source names.
    void parametrosCampos(platform::Params& params);
    // One field of a field-based layout as an expression of the select list; empty when
    // the field's column has no type that can be printed.
    QString MontarColunaCampo(const platform::DataSet& campo, const platform::DataSet& origem);
    // The company of the production line, or the label's when the line has none.
    QVariant empresaDaLinha();
    QString maquina();

    QList<Pedido> lote_;
    quint64 ticket_ = 0; // the turn of a direct run
    int tempoEsgotadoAntes_ = 0; // the connection's statements past the time limit before this run
    QStringList parametrosConexao_;
    QString senhaConexao_;
    QAtomicInteger<bool> FprocessoTerminado{false};
    ResultadoEtiqueta resultado_;
};
