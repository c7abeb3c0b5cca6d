#include "GeraEtiquetaTesteira.h"
#include "core/Segredo.h"
#include "core/Logging.h"

#include "DataModuleLibrary.h"
#include "DatabaseRoutines.h"
#include "MensagemPadrao.h"
#include "SaidaImpressora.h"
#include "ui/Messages.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QSemaphore>
#include <QWaitCondition>
#include <QWidget>
#include <atomic>

namespace {
QString databaseName(const TEtiqueta& etq)
{
    const QString name = etq.dataBaseName.trimmed();
    return name.isEmpty() ? QStringLiteral("data_base") : name;
}
} // namespace

QMutex& TGeraEtiquetaTesteira::SecaoImpressao()
{
    static QMutex lock;
    return lock;
}

namespace {
// The order in which direct runs take the print lock: the order they were created in, so
// labels asked for one after the other come out one after the other.
struct FilaImpressao
{
    QMutex mutex;
    QWaitCondition vez;
    quint64 proxima = 0; // the next ticket handed out
    quint64 atual = 0;   // the ticket whose turn it is
    QSet<quint64> devolvidas; // tickets of runs that never started: their turn is skipped

    // The turn goes on past `atual`, over the tickets given back. Called with `mutex` held.
    void avanca()
    {
        ++atual;
        while (devolvidas.remove(atual))
            ++atual;
        vez.wakeAll();
    }
};
FilaImpressao& fila()
{
    static FilaImpressao f;
    return f;
}

// A run that could not start gives its turn back, so the runs after it are not kept waiting.
void devolveVez(quint64 ticket)
{
    FilaImpressao& f = fila();
    QMutexLocker guard(&f.mutex);
    if (f.atual == ticket) {
        f.avanca(); // its turn now: the next ticket's
    } else {
        f.devolvidas.insert(ticket);
    }
}
} // namespace

void TGeraEtiquetaTesteira::aguardaVez(std::unique_lock<QMutex>& lock)
{
    FilaImpressao& f = fila();
    {
        QMutexLocker guard(&f.mutex);
        while (f.atual != ticket_)
            f.vez.wait(&f.mutex);
    }
    lock.lock();
    // Holding the print lock now: the next run may queue for it.
    QMutexLocker guard(&f.mutex);
    f.avanca();
}

namespace {
std::atomic<int> tempoLimiteComandoMs{30000};

// The database connections label runs may hold at once: a run past the bound waits for
// one before its first statement, however many prints and runs are under way.
QSemaphore& conexoesEtiquetas()
{
    static QSemaphore vagas(TGeraEtiquetaTesteira::kConexoes);
    return vagas;
}
} // namespace

void TGeraEtiquetaTesteira::setTempoLimiteComando(int ms)
{
    tempoLimiteComandoMs = std::max(0, ms);
}

int TGeraEtiquetaTesteira::tempoLimiteComando()
{
    return tempoLimiteComandoMs;
}

void TGeraEtiquetaTesteira::encerraSeTempoEsgotado(const platform::Database& db)
{
    if (db.statementTimeouts() > tempoEsgotadoAntes_)
        throw db.statementTimeoutError();
}

namespace {
// Runs under way, so the module can wait for them before it is unloaded.
QMutex& runsMutex()
{
    static QMutex mutex;
    return mutex;
}
QList<TGeraEtiquetaTesteira*>& runs()
{
    static QList<TGeraEtiquetaTesteira*> list;
    return list;
}
} // namespace

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna, AoTerminar aoTerminar,
                                                       QObject* contexto)
{
    auto* thread = new TGeraEtiquetaTesteira({Pedido{etq, etqInterna, {}}});
    // Connected before the run starts, so even a run that ends at once is heard of.
    if (aoTerminar)
        QObject::connect(thread, &TGeraEtiquetaTesteira::terminou, contexto ? contexto : thread, std::move(aoTerminar));
    inicia(thread);
    return thread;
}

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarLote(const QList<Pedido>& pedidos, QObject* contexto)
{
    if (pedidos.isEmpty())
        return nullptr;
    auto* thread = new TGeraEtiquetaTesteira(pedidos);
    QList<AoTerminar> avisos;
    for (const Pedido& p : pedidos)
        avisos << p.aoTerminar;
    QObject::connect(thread, &TGeraEtiquetaTesteira::pedidoTerminou, contexto ? contexto : thread,
                     [avisos](int indice, const ResultadoEtiqueta& r) {
                         if (const AoTerminar& aviso = avisos.value(indice))
                             aviso(r);
                     });
    return inicia(thread) ? thread : nullptr;
}

QString TGeraEtiquetaTesteira::naoEnviada()
{
    return QStringLiteral("Etiqueta não enviada: a impressão parou na falha de uma etiqueta anterior.");
}

QString TGeraEtiquetaTesteira::naoIniciada()
{
    return QStringLiteral("Não foi possível iniciar a impressão das etiquetas.");
}

bool TGeraEtiquetaTesteira::inicia(TGeraEtiquetaTesteira* thread)
{
    // Gone once the run has ended and its result was delivered on this thread.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    {
        const QMutexLocker lock(&runsMutex());
        runs().append(thread);
    }
    QObject::connect(thread, &QObject::destroyed, [thread] {
        const QMutexLocker lock(&runsMutex());
        runs().removeAll(thread);
    });
    if (!thread->etiqueta.usaSpoolImpressora) {
        FilaImpressao& f = fila();
        QMutexLocker guard(&f.mutex);
        thread->ticket_ = f.proxima++;
    }
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // No thread could be started: the turn goes to the next run, and every run of the
        // batch ends with the error.
        if (!thread->etiqueta.usaSpoolImpressora)
            devolveVez(thread->ticket_);
        ResultadoEtiqueta r;
        r.erro = naoIniciada();
        for (int i = 0; i < thread->lote_.size(); ++i)
            for (int vez = 0; vez < std::max(1, thread->lote_.at(i).vezes); ++vez) {
                Q_EMIT thread->pedidoTerminou(i, r);
                Q_EMIT thread->terminou(r);
            }
        thread->deleteLater();
        return false;
    }
    return true;
}

bool TGeraEtiquetaTesteira::EncerraExecucoes(int ms)
{
    {
        const QMutexLocker lock(&runsMutex());
        for (TGeraEtiquetaTesteira* run : std::as_const(runs()))
            run->requestInterruption();
    }
    QDeadlineTimer deadline(ms);
    for (;;) {
        {
            const QMutexLocker lock(&runsMutex());
            if (runs().isEmpty())
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // The runs may be waiting for a step of this thread (a message, a list).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const QList<Pedido>& lote) : lote_(lote)
{
    qRegisterMetaType<ResultadoEtiqueta>();
    preparaEtiqueta(lote_.constFirst().etiqueta, lote_.constFirst().interna);
    // A connection serves one thread: the run opens its own, to the same server as the
    // caller's database, as the same user, with the same role and current company. Read
    // here, on the creator's thread, which owns that database.
    const QString origem = databaseName(etiqueta);
    static std::atomic<int> runs{0};
    dataBaseNameThread = QStringLiteral("%1#etiqueta%2").arg(origem).arg(++runs);
    platform::Database& db = platform::Database::byName(origem);
    parametrosConexao_ = db.connectionParams();
    senhaConexao_ = db.connectionPassword();
    parametrosConexao_.removeIf([](const QString& line) { return line.startsWith(QLatin1String("DEFAULT COMPANY="), Qt::CaseInsensitive); });
    parametrosConexao_ << QStringLiteral("DEFAULT COMPANY=") + data::EmpresaAtual(origem).value().toString();
}

void TGeraEtiquetaTesteira::preparaEtiqueta(const TEtiqueta& etq, bool etqInterna)
{
    etiqueta = etq;
    validouEtq = etiquetaImpressa = Impressaodll = disparaSomErro = false;
    mensagemSincronizada.clear();
    tamanhoFonteMsg = 0;
    quantidadeEtiquetasInternas = 0;
    resultado_ = ResultadoEtiqueta();
    labels::entregasDestaThread() = {};
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1; // one internal label carries the count
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
}

void TGeraEtiquetaTesteira::run()
{
    bool tempoEsgotado = false, tempoMostrado = false;
    QString erroTempo;
    // Results held back from the run that met the time limit on, to be delivered after
    // its message.
    QList<std::pair<int, ResultadoEtiqueta>> adiados;
    {
        platform::Database db(dataBaseNameThread);
        db.setParams(parametrosConexao_);
        db.setPassword(senhaConexao_);
        db.afterConnect = [](platform::Database& d) { TDataModule_Library::Database1AfterConnect(d); };
        db.setStatementTimeout(tempoLimiteComandoMs);
        {
            // Direct runs hold the print lock for the whole batch, so their labels never
            // interleave with another print's; spooled runs take none.
            std::unique_lock<QMutex> lock(SecaoImpressao(), std::defer_lock);
            if (!etiqueta.usaSpoolImpressora)
                aguardaVez(lock);
            // A connection of the bounded few; a run asked to stop while waiting for one
            // ends its labels without touching the database.
            struct Vaga
            {
                bool tem = false;
                ~Vaga()
                {
                    if (tem)
                        conexoesEtiquetas().release();
                }
            } vaga;
            while (!(vaga.tem = conexoesEtiquetas().tryAcquire(1, 100)) && !isInterruptionRequested()) {
            }
            // why the rest of the batch is not sent
            bool problemaAceito = false; // the user chose to print despite the printer's state
            QString parada = etiqueta.usaSpoolImpressora || !vaga.tem ? QString() : consultaImpressora(problemaAceito);
            const int total = runsDoLote();
            int numero = 0; // of the run in the batch
            for (int i = 0; i < lote_.size(); ++i)
                for (int vez = 0; vez < std::max(1, lote_.at(i).vezes); ++vez, ++numero) {
                    if (numero > 0)
                        preparaEtiqueta(lote_.at(i).etiqueta, lote_.at(i).interna);
                    bool executou = false;
                    if (!parada.isEmpty()) {
                        resultado_.erro = parada;
                    } else if (isInterruptionRequested()) {
                        resultado_.erro = QStringLiteral("Operation aborted");
                    } else {
                        executou = true;
                        if (executaPedido()) {
                            tempoEsgotado = true;
                            erroTempo = resultado_.erro;
                            // a step that showed the limit's message already is not repeated
                            tempoMostrado = mensagemSincronizada.contains(erroTempo);
                        }
                    }
                    const bool falhou = !resultado_.erro.isEmpty() ||
                                        (etiqueta.imprimeTesteira && validouEtq && !etiquetaImpressa);
                    // Not on a server that stopped answering: the caller records those itself.
                    if (lote_.at(i).registra && !tempoEsgotado && vaga.tem) {
                        try {
                            lote_.at(i).registra(resultado_, dataBaseNameThread);
                            resultado_.registrada = true;
                        } catch (const platform::EDatabaseError& e) {
                            qCWarning(platform::lcLabels).noquote() << "label run not recorded here:" << e.what();
                            if (e.sqlState() == platform::Database::kStatementTimeout) {
                                // the server stopped answering: the batch ends as at any statement
                                tempoEsgotado = true;
                                erroTempo = e.message();
                            }
                        } catch (const std::exception& e) {
                            qCWarning(platform::lcLabels).noquote() << "label run not recorded here:" << e.what();
                        }
                    }
                    if (tempoEsgotado) {
                        adiados.append({i, resultado_});
                    } else {
                        Q_EMIT pedidoTerminou(i, resultado_);
                        Q_EMIT terminou(resultado_);
                    }
                    if (executou && parada.isEmpty() &&
                        (tempoEsgotado ||
                         (falhou && resultado_.erro != QLatin1String("Operation aborted") && !continuaAposFalha(numero, total))))
                        parada = naoEnviada();
                    // The printer took the label but says it cannot print (out of paper,
                    // head open): asked once per print whether to go on sending.
                    if (executou && parada.isEmpty() && !falhou && !resultado_.problemasImpressora.isEmpty() && !problemaAceito) {
                        if (continuaComProblema(resultado_.problemasImpressora, numero, total))
                            problemaAceito = true;
                        else
                            parada = QStringLiteral("Etiqueta não enviada: a impressora %1; a impressão parou.")
                                         .arg(resultado_.problemasImpressora);
                    }
                }
            db.close(); // before its place among the connections is given back
        }
    }
    // The run's copy of the password is not kept past its connection.
    platform::apagaSegredo(senhaConexao_);
    // Told once the print lock is released: other runs go on while the message is up.
    if (tempoEsgotado && !tempoMostrado) {
        try {
            mensagem(erroTempo, 12);
        } catch (...) {
            // nobody left to tell: the results carry the error
        }
    }
    for (const auto& [indice, resultado] : std::as_const(adiados)) {
        Q_EMIT pedidoTerminou(indice, resultado);
        Q_EMIT terminou(resultado);
    }
}

QString TGeraEtiquetaTesteira::consultaImpressora(bool& problemaAceito)
{
    int etiquetas = 0;
    for (const Pedido& p : std::as_const(lote_))
        etiquetas += (p.interna ? 1 : std::max(1, p.etiqueta.qtdEtiquetas)) * std::max(1, p.vezes);
    if (etiquetas <= kEtiquetasSemConsulta || isInterruptionRequested() || !layoutZpl())
        return {};
    const platform::PrintChannelSettings settings = labels::configuracaoImpressao();
    platform::PrintDestination destino;
    try {
        destino = platform::resolvePrintPort(etiqueta.portaImpressora, settings);
    } catch (const platform::Exception&) {
        return {}; // the labels tell what is wrong with the port
    }
    const QString problemas = platform::queryPrinterStatus(destino, settings.statusTimeoutMs).problems();
    if (problemas.isEmpty())
        return {};
    const QString texto = QStringLiteral("A impressora da porta \"%1\" %2.\r\nDeseja imprimir as %3 etiquetas assim mesmo?")
                                 .arg(destino.portName, problemas)
                                 .arg(etiquetas);
    // Nobody to answer: nothing is sent to a printer that cannot print.
    if (pergunta(texto)) {
        problemaAceito = true; // not asked again after each label
        return {};
    }
    return QStringLiteral("Etiqueta não enviada: a impressora %1; a impressão não foi feita.").arg(problemas);
}

bool TGeraEtiquetaTesteira::layoutZpl()
{
    // Template layouts are ZPL; a field-based one says so in its type.
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(QStringLiteral("SELECT COALESCE(NOVO_LAYOUT, 0) NOVO_LAYOUT, UPPER(TRIM(TIPO)) TIPO FROM TAVRO_VEN.LAYOUT_EXP"
                                " WHERE ID_LAYOUT_EXP = :ID_LAYOUT"));
        q.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(etiqueta.idLayoutImpressao);
        q.open();
        return !q.isEmpty() && (q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1 ||
                                q.fieldByName(QStringLiteral("TIPO")).asString() == QLatin1String("ZPL"));
    } catch (const platform::Exception&) {
        return false; // the labels tell what is wrong
    }
}

int TGeraEtiquetaTesteira::runsDoLote() const
{
    int runs = 0;
    for (const Pedido& p : lote_)
        runs += std::max(1, p.vezes);
    return runs;
}

bool TGeraEtiquetaTesteira::continuaAposFalha(int numero, int total)
{
    const int restantes = total - numero - 1;
    if (restantes <= 0 || isInterruptionRequested())
        return false;
    return pergunta(QStringLiteral("A etiqueta %1 de %2 não foi impressa.\r\nDeseja tentar enviar as %3 etiquetas restantes?")
                        .arg(numero + 1)
                        .arg(total)
                        .arg(restantes));
}

bool TGeraEtiquetaTesteira::continuaComProblema(const QString& problemas, int numero, int total)
{
    const int restantes = total - numero - 1;
    if (restantes <= 0 || isInterruptionRequested())
        return true; // nothing left to hold back
    return pergunta(QStringLiteral("A impressora da porta \"%1\" %2 após a etiqueta %3 de %4.\r\n"
                                   "Deseja continuar enviando as %5 etiquetas restantes?")
                        .arg(etiqueta.portaImpressora, problemas)
                        .arg(numero + 1)
                        .arg(total)
                        .arg(restantes));
}

bool TGeraEtiquetaTesteira::pergunta(const QString& texto)
{
    bool sim = false;
    try {
        sincroniza([&texto, &sim] {
            sim = platform::messageDlg(texto, platform::MsgType::Confirmation, platform::mbYes | platform::mbNo) == platform::mrYes;
        });
    } catch (...) {
        return false;
    }
    return sim;
}

bool TGeraEtiquetaTesteira::executaPedido()
{
    bool tempoEsgotado = false;
    tempoEsgotadoAntes_ = platform::Database::byName(dataBaseNameThread).statementTimeouts();
    try {
        Execute();
    } catch (const platform::EAbort&) {
        resultado_.erro = QStringLiteral("Operation aborted");
    } catch (const platform::EDatabaseError& e) {
        resultado_.erro = e.message();
        tempoEsgotado = e.sqlState() == platform::Database::kStatementTimeout;
    } catch (const std::exception& e) {
        resultado_.erro = QString::fromUtf8(e.what());
    } catch (...) {
        resultado_.erro = QStringLiteral("unknown error");
    }
    resultado_.validouEtq = validouEtq;
    resultado_.etiquetaImpressa = etiquetaImpressa;
    resultado_.retornoValidacaoTesteira = etiqueta.retornoValidacaoTesteira;
    resultado_.idLoteEntradaGerado = etiqueta.idLoteEntradaGerado;
    resultado_.mensagem = mensagemSincronizada;
    const labels::Entregas& entregas = labels::entregasDestaThread();
    resultado_.confirmada = etiquetaImpressa && entregas.enviadas > 0 && entregas.confirmadas == entregas.enviadas;
    resultado_.motivo = entregas.motivoFalha;
    resultado_.problemasImpressora = entregas.problemasImpressora;
    if (resultado_.erro.isEmpty())
        qCInfo(platform::lcLabels).noquote() << "label run ended:" << resultado_.etiquetas << "of" << etiqueta.qtdEtiquetas
                                             << "labels, last printed:" << etiquetaImpressa << "port" << etiqueta.portaImpressora
                                             << "layout" << etiqueta.idLayoutImpressao << "product" << etiqueta.codigoProduto;
    else
        qCWarning(platform::lcLabels).noquote() << "label run ended early after" << resultado_.etiquetas << "labels:" << resultado_.erro
                                                << "port" << etiqueta.portaImpressora << "layout" << etiqueta.idLayoutImpressao;
    return tempoEsgotado;
}

void TGeraEtiquetaTesteira::Execute()
{
    // The guard ends the run however it ends.
    struct Fim
    {
        TGeraEtiquetaTesteira* t;
        ~Fim() { t->FprocessoTerminado.storeRelease(true); }
    } fim{this};

    const platform::Database& db = platform::Database::byName(dataBaseNameThread);
    Inicializar();
    for (int i = 0; i < etiqueta.qtdEtiquetas; ++i) {
        if (isInterruptionRequested())
            break;
        ++etiqueta.iteracaoEtiquetas;
        resultado_.etiquetas = etiqueta.iteracaoEtiquetas;
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = GerarNumeroCaixa();
        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        if (etiqueta.validaTesteira) {
            ValidarEtiqueta();
            encerraSeTempoEsgotado(db);
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                etiqueta.pesoRetornoMateriaPrima -= etiqueta.pesoLiquido;
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq)
                    break;
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            GravarLoteEntrada();
        }
        if (etiqueta.atualizaLoteAbate == 1)
            GravarLotesAbate();
        if (validouEtq && etiqueta.atualizaPrateleira)
            AlocarPrateleira();
        if (validouEtq && etiqueta.imprimeTesteira) {
            if (etiqueta.seta2ViaImpressa)
                MarcarSegundaVia();
            bool impresso = false;
            try {
                impresso = ImprimirTesteira(false) && ImprimirTesteira(true);
            } catch (...) {
                // A print that ends the run still takes back the second-copy mark.
                if (etiqueta.seta2ViaImpressa)
                    DesmarcarSegundaVia();
                throw;
            }
            if (!impresso && etiqueta.seta2ViaImpressa)
                DesmarcarSegundaVia();
        }
        encerraSeTempoEsgotado(db);
        etiqueta.retornoValidacaoTesteira = validouEtq;
        AvancarBarraProgresso();
        AtualizarStatus();
        AtualizarRastreabilidade();
        AtualizarResumo();
        AtualizarPallet();
        AtualizarSaldoProducao();
        if (validouEtq) {
            if (etiquetaImpressa || !etiqueta.imprimeTesteira) {
                // The panel stays up a moment for the operator; without a panel there is
                // nothing to wait for.
                if (etiqueta.pnlConfirmaPesagem) {
                    MostrarConfirmacaoPesagem();
                    QThread::msleep(800);
                    OcultarConfirmacaoPesagem();
                }
            } else {
                etiqueta.retornoValidacaoTesteira = false;
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

void TGeraEtiquetaTesteira::Inicializar()
{
    FprocessoTerminado.storeRelease(false);
    etiqueta.iteracaoEtiquetas = 0;
    IniciarStatus(); // with the count as given: 0 shows as 0
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    IniciarBarraProgresso();
}

// --- steps on the user-interface thread --------------------------------------------------

void TGeraEtiquetaTesteira::sincroniza(const std::function<void()>& step)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        step();
        return;
    }
    // An error of the step must not cross the user-interface thread's event loop: it is
    // carried back and raised here, on the worker, where the run handles it.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&step, &error] {
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TGeraEtiquetaTesteira::MostrarMensagem()
{
    if (isInterruptionRequested()) {
        // The module is going away and waits for its runs: a message nobody may be there
        // to close would hold it. The run's result still carries what went wrong.
        qCWarning(platform::lcLabels).noquote() << "label run asked to stop; message not shown:" << mensagemSincronizada;
        return;
    }
    ExibirMensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::mensagem(const QString& texto, int tamanhoFonte, bool somErro)
{
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    MostrarMensagem();
}

void TGeraEtiquetaTesteira::IniciarStatus()
{
    if (QStatusBar* bar = etiqueta.BarraStatus) {
        const QString text = QStringLiteral("Etiquetas : 1 de ") + QString::number(etiqueta.qtdEtiquetas);
        sincroniza([bar, text] {
            bar->clearMessage();
            bar->showMessage(text);
        });
    }
}

void TGeraEtiquetaTesteira::IniciarBarraProgresso()
{
    if (QProgressBar* bar = etiqueta.BarraProgressao) {
        const int max = etiqueta.qtdEtiquetas;
        sincroniza([bar, max] {
            bar->setMaximum(max);
            bar->setValue(0);
        });
    }
}

void TGeraEtiquetaTesteira::AvancarBarraProgresso()
{
    if (QProgressBar* bar = etiqueta.BarraProgressao)
        sincroniza([bar] { bar->setValue(bar->value() + 1); });
}

void TGeraEtiquetaTesteira::AtualizarStatus()
{
    if (QStatusBar* bar = etiqueta.BarraStatus) {
        const QString text = QStringLiteral("Etiquetas Impressas: %1 de %2").arg(etiqueta.iteracaoEtiquetas).arg(etiqueta.qtdEtiquetas);
        sincroniza([bar, text] { bar->showMessage(text); });
    }
}

namespace {
void reabre(platform::DataSet* ds)
{
    try {
        ds->close();
        ds->open();
    } catch (...) {
        // a list that cannot be read again now is read on the next label
    }
}
} // namespace

void TGeraEtiquetaTesteira::AtualizarRastreabilidade()
{
    if (platform::DataSet* ds = etiqueta.Q_Rastreabilidade)
        sincroniza([ds] { reabre(ds); });
}

void TGeraEtiquetaTesteira::AtualizarResumo()
{
    if (platform::DataSet* ds = etiqueta.Q_Resumo)
        sincroniza([ds] { reabre(ds); });
}

void TGeraEtiquetaTesteira::AtualizarPallet()
{
    platform::DataSet* ds = etiqueta.Q_BuscaPallet;
    if (!ds)
        return;
    bool falhou = false;
    sincroniza([ds, &falhou] {
        try {
            ds->close();
            ds->open();
        } catch (...) {
            falhou = true;
        }
    });
    if (falhou)
        mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao()
{
    platform::DataSet* ds = etiqueta.Q_SaldoProducao;
    if (!ds)
        return;
    sincroniza([ds] {
        try {
            QVariant produto;
            if (ds->active() && !ds->isEmpty())
                produto = ds->fieldByName(QStringLiteral("CODIGO_PRODUTO")).value();
            ds->close();
            ds->open();
            if (ds->isEmpty())
                ds->close();
            else if (produto.isValid() && !produto.isNull())
                ds->locate(QStringLiteral("CODIGO_PRODUTO"), produto);
        } catch (...) {
            // read again on the next label
        }
    });
}

void TGeraEtiquetaTesteira::MostrarConfirmacaoPesagem()
{
    if (QWidget* panel = etiqueta.pnlConfirmaPesagem)
        sincroniza([panel] {
            panel->show();
            panel->repaint();
        });
}

void TGeraEtiquetaTesteira::OcultarConfirmacaoPesagem()
{
    if (QWidget* panel = etiqueta.pnlConfirmaPesagem)
        sincroniza([panel] { panel->hide(); });
}

// --- steps of the production screens -------------------------------------------------------

bool TGeraEtiquetaTesteira::AlocarPrateleira()
{
    // One server routine chooses a free position for the box and occupies it; placements
    // of one kind of shelf follow one another on the server.
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(QStringLiteral("select tavro_pcp.alocar_prateleira(:tipo_prateleira, :sequencial_produto, :numero_caixa)"));
        q.paramByName(QStringLiteral("tipo_prateleira")).setAsString(etiqueta.tipoPrateleira);
        q.paramByName(QStringLiteral("tipo_prateleira")).setDataType(platform::FieldType::String);
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
        q.paramByName(QStringLiteral("numero_caixa")).setDataType(platform::FieldType::String);
        q.open();
        platform::Database& db = platform::Database::byName(dataBaseNameThread);
        if (db.inTransaction())
            db.commit();
        return true;
    } catch (const platform::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const auto* erro = dynamic_cast<const platform::Exception*>(&e);
        DesfazerEtiqueta(QStringLiteral("01-") + (erro ? erro->message() : QString::fromUtf8(e.what())));
        // The box is gone: no label is printed for it.
        validouEtq = false;
        return false;
    }
}

// --- box numbers ---------------------------------------------------------------------------

QString TGeraEtiquetaTesteira::GerarNumeroCaixa()
{
    try {
        platform::Query linha(dataBaseNameThread, nullptr);
        linha.setSql(QStringLiteral("select lp.codigo_fabrica from tavro_pcp.linha_producao lp where lp.id_linha_producao = :id_linha_producao"));
        linha.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(etiqueta.idLinhaProducao);
        linha.open();
        etiqueta.codigoFabricaCodBar = linha.isEmpty() ? QString() : linha.field(0).asString();
    } catch (...) {
        // the factory code stays as it was
    }
    try {
        const data::Variant empresa = data::BuscaCampo(QStringLiteral("TAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                                       QStringLiteral("ID_LINHA_PRODUCAO"), {},
                                                       data::Variant::floating(etiqueta.idLinhaProducao), dataBaseNameThread);
        platform::Query parametros(dataBaseNameThread, nullptr);
        parametros.setSql(QStringList{
            QStringLiteral("select p.*, e.sif, p.imprime_empresa from tavro_pcp.parametro_numero_etiqueta p, tavro_fis.empresa e"),
            QStringLiteral(" where p.codigo_empresa = e.codigo_empresa and e.codigo_empresa = :codigo_empresa")});
        if (empresa.isNull())
            parametros.paramByName(QStringLiteral("codigo_empresa")).clear();
        else
            parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa.value().toDouble());
        parametros.paramByName(QStringLiteral("codigo_empresa")).setDataType(platform::FieldType::Float);
        parametros.open();
        const QString formato = parametros.isEmpty() ? QString() : parametros.fieldByName(QStringLiteral("FORMATO_NUMERO_CAIXA")).asString();
        const double imprimeEmpresa = parametros.isEmpty() ? 0 : parametros.fieldByName(QStringLiteral("IMPRIME_EMPRESA")).asFloat();
        const double n = data::ProximoSequencial(QStringLiteral("TAVRO_PCP.SQ_NUMERO_CAIXA"), dataBaseNameThread);
        QString numero = platform::formatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, n);
        if (imprimeEmpresa == 1)
            numero += platform::formatFloat(QStringLiteral("000"), platform::strToFloat(etiqueta.codigoFabricaCodBar));
        return numero;
    } catch (...) {
        return {};
    }
}
