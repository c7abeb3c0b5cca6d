#include "Module.h"

#include "ConferenciaFisicaRedespacho.h"
#include "DataModuleLibrary.h"
#include "DatabaseRoutines.h"
#include "Erro.h"
#include "PesquisaGlobal.h"
#include "PesquisaGlobal5Report.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "ui/Messages.h"

#include <QWidget>

namespace module {

Globals& globals()
{
    static Globals g;
    return g;
}

void load()
{
    Globals& g = globals();
    // Single-instance objects, in order; none of them touches the database here.
    g.F_PesquisaGlobal = new TF_PesquisaGlobal();
    g.F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
    g.F_PesquisaGlobal5 = new TF_PesquisaGlobal5();
    g.F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
    g.F_Erro = new TF_Erro();
    g.DataModule_Library = new TDataModule_Library();
    if (const std::exception_ptr error = g.DataModule_Library->creationError())
        platform::handleException(error); // before DBSync: a plain error box
    platform::moduleFormatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

void unload()
{
    Globals& g = globals();
    for (const QPointer<QWidget>& w : std::as_const(g.ownedWindows))
        delete w.data();
    g.ownedWindows.clear();
    F_ConferenciaFisicaRedespacho = nullptr;
    LibExit(); // when the host never called it
    delete g.F_PesquisaGlobal5Report; // owned by the application object: released last
    g.F_PesquisaGlobal5Report = nullptr;
}

void DBSync(const QSqlDatabase* hostHandle)
{
    Globals& g = globals();
    platform::Database& db = *g.DataModule_Library->Database1;
    // Errors that escape the module's event handlers now reach the error window.
    platform::setExceptionHandler([](const platform::Exception& error) {
        if (TF_Erro* window = globals().F_Erro)
            window->Translate(error);
        else
            platform::messageDlg(error.message(), platform::MsgType::Error);
    });
    db.closeDataSets();
    db.close();
    if (!hostHandle)
        throw platform::EDatabaseError(QStringLiteral("Invalid database handle"));
    db.adoptHandle(*hostHandle);
    const QString lines = data::ParametrosSessaoBDE();
    db.releaseHandle(); // the parameter list can change only without a connection
    db.setParams(lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    db.adoptHandle(*hostHandle);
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
    Globals& g = globals();
    auto* window = new TF_ConferenciaFisicaRedespacho();
    F_ConferenciaFisicaRedespacho = window;
    QDateTime server;
    try {
        server = data::DataHoraServidor();
    } catch (...) {
        delete window;
        F_ConferenciaFisicaRedespacho = nullptr;
        throw;
    }
    const QDateTime local = QDateTime::currentDateTime();

    if (modal) {
        if (clocksDisagree(server, local))
            platform::messageDlg(clockWarning(), platform::MsgType::Warning, platform::mbOK);
        else
            window->exec();
        delete window;
        F_ConferenciaFisicaRedespacho = nullptr;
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
    // Released in order: the classic search dialogs, the error window, the data module.
    // Destroying the data module lets go of the host's handle without closing it.
    platform::setExceptionHandler({});
    delete std::exchange(g.F_PesquisaGlobal, nullptr);
    delete std::exchange(g.F_PesquisaGlobal2, nullptr);
    delete std::exchange(g.F_PesquisaGlobal5, nullptr);
    TF_Erro* erro = g.F_Erro;
    g.F_Erro = nullptr;
    delete erro;
    TDataModule_Library* dm = g.DataModule_Library;
    g.DataModule_Library = nullptr;
    delete dm;
}

} // namespace module
