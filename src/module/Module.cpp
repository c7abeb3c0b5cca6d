#include "Module.h"
#include "ModuleSettings.h"
#include "core/Logging.h"

#include "GeraEtiquetaTesteira.h"

#include "ConferenciaFisicaRedespacho.h"
#include "DataModuleLibrary.h"
#include "DatabaseRoutines.h"
#include "EtiquetaConferencia.h"
#include "Erro.h"
#include "PesquisaGlobal.h"
#include "PesquisaGlobal5Report.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>

namespace module {

namespace {

// Set by an exit handler. At the process's exit the library's unload runs after every
// exit handler, among them the destructors of the library's and Qt's own statics, so it
// must touch nothing; dlclose runs it before them.
bool processExiting = false;

// Windows need the host's QApplication, and may be destroyed only while it exists.
bool hasApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The single-instance objects, in order; none of them touches the database here. All
// or nothing: when one cannot be created, those before it are released again.
void createObjects()
{
    Globals& g = globals();
    try {
        g.F_PesquisaGlobal = new TF_PesquisaGlobal();
        g.F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
        g.F_PesquisaGlobal5 = new TF_PesquisaGlobal5();
        g.F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
        F_PesquisaGlobal5Report() = g.F_PesquisaGlobal5Report; // what the windows open
        g.F_Erro = new TF_Erro();
        g.DataModule_Library = new TDataModule_Library();
    } catch (...) {
        delete std::exchange(g.F_Erro, nullptr);
        delete std::exchange(g.F_PesquisaGlobal5Report, nullptr);
        delete std::exchange(g.F_PesquisaGlobal5, nullptr);
        delete std::exchange(g.F_PesquisaGlobal2, nullptr);
        delete std::exchange(g.F_PesquisaGlobal, nullptr);
        throw;
    }
    g.stage = Globals::Stage::Created;
    // A translation file that could not be read is reported by the first entry point
    // (before DBSync: a plain error box), not here: a message box would run its event
    // loop inside dlopen, with the loader's lock held. The data module exists anyway.
    g.creationErrorPending = g.DataModule_Library->creationError() != nullptr;
}

// What every entry point needs first: the module not yet released, the host's
// QApplication, and the single instances (created now when the library was loaded
// before the QApplication existed).
void requireObjects(const char* entryPoint)
{
    Globals& g = globals();
    const QString name = QString::fromLatin1(entryPoint);
    if (g.stage == Globals::Stage::Released)
        throw platform::Exception(
            name + QStringLiteral(": LibExit has released the module; it must be loaded again"));
    if (!hasApplication())
        throw platform::Exception(name +
                                  QStringLiteral(": there is no QApplication; the host creates it before "
                                                 "calling the module"));
    if (g.stage == Globals::Stage::Pending)
        createObjects();
    if (std::exchange(g.creationErrorPending, false))
        platform::handleException(g.DataModule_Library->creationError());
}

// Empties a module-wide reference, then destroys its object; without a QApplication,
// when windows can no longer be destroyed, only lets go of it.
template <typename T> void release(T*& reference, bool destroy)
{
    T* object = std::exchange(reference, nullptr);
    if (destroy)
        delete object;
}

} // namespace

Globals& globals()
{
    static Globals g;
    return g;
}

void load()
{
    Globals& g = globals();
    g.stage = Globals::Stage::Pending;
    static const bool exitWatched = std::atexit([] { processExiting = true; }) == 0;
    Q_UNUSED(exitWatched);
    // A host that loads the library before creating its QApplication gets the single
    // instances at its first entry point call.
    if (hasApplication()) {
        try {
            createObjects();
        } catch (const std::exception& e) {
            qWarning(
                "conferencia: the module's windows could not be created at load (%s); the first entry point "
                "tries again",
                e.what());
        }
    }
    platform::moduleFormatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

void unload()
{
    if (processExiting)
        return; // everything goes with the process; the statics a release needs are gone
    Globals& g = globals();
    const bool destroy = hasApplication();
    if (!destroy && (g.F_PesquisaGlobal5Report || !g.ownedWindows.isEmpty()))
        qWarning(
            "conferencia: unloaded after the QApplication was destroyed; its windows are left undestroyed");
    if (destroy)
        for (const QPointer<QWidget>& w : std::as_const(g.ownedWindows))
            delete w.data();
    g.ownedWindows.clear();
    F_ConferenciaFisicaRedespacho() = nullptr;
    LibExit();                                   // when the host never called it
    release(g.F_PesquisaGlobal5Report, destroy); // owned by the application object: released last
}

namespace {
// Adopts the host's handle and takes the connection parameters its session rows give.
void adoptaSessao(platform::Database& db, const QSqlDatabase& hostHandle)
{
    db.adoptHandle(hostHandle);
    // A database older than the program would fail later on a missing table or column.
    data::VerificaVersaoEsquema();
    const QString lines = data::ParametrosSessaoBDE();
    db.releaseHandle(); // the parameter list can change only without a connection
    db.setParams(lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    db.adoptHandle(hostHandle);
}
} // namespace

void DBSync(const QSqlDatabase* hostHandle, std::function<bool()> renova, std::function<void()> libera)
{
    requireObjects("DBSync");
    Globals& g = globals();
    const data::ModuleSettings::Log log = data::ModuleSettings::log();
    if (!log.rules.isEmpty() || !log.file.isEmpty())
        platform::configureLogging(log.rules, log.file);
    platform::Database::setConnectTimeout(data::ModuleSettings::connectTimeoutSeconds());
    TGeraEtiquetaTesteira::setTempoLimiteComando(data::ModuleSettings::labelStatementTimeoutSeconds() * 1000);
    platform::Database& db = *g.DataModule_Library->Database1;
    // Errors that escape the module's event handlers now reach the error window.
    platform::setExceptionHandler([](const platform::Exception& error) {
        if (TF_Erro* window = globals().F_Erro)
            window->Translate(error);
        else
            platform::messageDlg(error.message(), platform::MsgType::Error);
    });
    // A handle that cannot be adopted is refused before the connection held is let go:
    // the module goes on with the session it had.
    if (!hostHandle || !hostHandle->isValid() || !hostHandle->isOpen())
        throw platform::EDatabaseError(QStringLiteral("Invalid database handle"));
    db.closeDataSets();
    db.close();
    // Every statement on the launcher's session ends within its limit, also on a server
    // that stopped answering; the limit is the client's (a cancel request, then the
    // connection cut off), so the session's server settings stay as the launcher made them.
    db.setStatementTimeout(data::ModuleSettings::statementTimeoutSeconds() * 1000);
    adoptaSessao(db, *hostHandle);
    // After a lost connection: the host's session opened anew (maybe on the server that
    // took over), adopted without closing the windows' data, whose unsaved changes stay.
    db.renewAdopted = nullptr;
    if (renova)
        db.renewAdopted = [handle = *hostHandle, renova](platform::Database& d) {
            if (!renova())
                throw platform::EDatabaseError(QStringLiteral("A conexão com o banco de dados foi perdida e não foi possível "
                                                              "conectar de novo."),
                                               QString(platform::Database::kConnectionLost));
            adoptaSessao(d, handle);
        };
    // Idle, with only the workspace open (the windows it opens are modal and may rely on
    // rows of their session), the session goes back to the launcher.
    const int ociosa = data::ModuleSettings::idleSessionSeconds();
    db.setIdleRelease(renova && libera ? ociosa * 1000 : 0,
                      [] {
                          QWidget* modal = QApplication::activeModalWidget();
                          return !modal || qobject_cast<TF_ConferenciaFisicaRedespacho*>(modal);
                      },
                      libera);
    bool ok = false;
    const int language = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    g.DataModule_Library->siLangDispatcher_Main.setActiveLanguage(ok ? language : 1);
}

bool clocksDisagree(const QDateTime& server, const QDateTime& local)
{
    constexpr qint64 threeHours = 3LL * 60 * 60 * 1000;
    const qint64 difference = local.msecsTo(server);
    return difference > threeHours || difference < -threeHours;
}

void Ex_F_ConferenciaFisicaRedespacho(bool modal)
{
    requireObjects("Ex_F_ConferenciaFisicaRedespacho");
    Globals& g = globals();
    auto* window = new TF_ConferenciaFisicaRedespacho();
    F_ConferenciaFisicaRedespacho() = window;
    QDateTime server;
    try {
        server = data::DataHoraServidor();
    } catch (...) {
        delete window;
        F_ConferenciaFisicaRedespacho() = nullptr;
        throw;
    }
    const QDateTime local = QDateTime::currentDateTime();

    if (modal) {
        if (clocksDisagree(server, local))
            platform::messageDlg(clockWarning(), platform::MsgType::Warning, platform::mbOK);
        else
            window->exec();
        delete window;
        F_ConferenciaFisicaRedespacho() = nullptr;
        return;
    }
    // Modeless: the window lives until the user closes it; closing it never ends the host.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    g.ownedWindows << QPointer<QWidget>(window);
    window->show();
}

void LibExit()
{
    Globals& g = globals();
    if (g.stage == Globals::Stage::Released)
        return;
    g.stage = Globals::Stage::Released;
    platform::setExceptionHandler({});
    platform::stopLogging();
    const bool destroy = hasApplication();
    // Label runs still under way run the module's code: they stop after their current
    // label (each send is bounded in time) before anything of the module goes.
    if (destroy && !TGeraEtiquetaTesteira::EncerraExecucoes(60000))
        qWarning("conferencia: label runs still under way at LibExit");
    // Labels their runs could not count in the print log, counted while the connection
    // is still the module's.
    if (destroy)
        checking::encerraContagensAdiadas();
    if (!destroy && (g.F_PesquisaGlobal || g.F_Erro || g.DataModule_Library))
        qWarning("conferencia: LibExit after the QApplication was destroyed; the module's windows are left "
                 "undestroyed");
    // Released in order: the classic search dialogs, the error window, the data module.
    // Destroying the data module lets go of the host's handle without closing it.
    release(g.F_PesquisaGlobal, destroy);
    release(g.F_PesquisaGlobal2, destroy);
    release(g.F_PesquisaGlobal5, destroy);
    release(g.F_Erro, destroy);
    release(g.DataModule_Library, destroy);
}

} // namespace module
