#pragma once

#include <functional>
// The module's boundary: what happens when the library is loaded and unloaded, and the
// work behind its three exported entry points. The exports themselves (Exports.cpp)
// only translate the host's calling convention.

#include <QDateTime>
#include <QPointer>
#include <QSqlDatabase>

class TDataModule_Library;
class TF_ConferenciaFisicaRedespacho;
class TF_Erro;
class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;

namespace module {

// Module-wide references to the single-instance objects. (The latest workspace is
// ::F_ConferenciaFisicaRedespacho(); the windows it opens get what they need from it.)
struct Globals
{
    // Where the single instances are in their life: waiting for the host's QApplication
    // (a library loaded before it), created, or released by LibExit.
    enum class Stage { Pending, Created, Released };
    Stage stage = Stage::Pending;
    bool creationErrorPending = false; // reported by the next entry point
    TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
    TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
    TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
    TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr; // released at unload
    TF_Erro* F_Erro = nullptr;
    TDataModule_Library* DataModule_Library = nullptr;
    QList<QPointer<QWidget>> ownedWindows; // released at unload (modeless workspaces)
};
Globals& globals();

// Library start-up: creates the single instances in order when the host's QApplication
// exists (otherwise the first entry point does) and fixes the module's date format.
// Never throws.
void load();
// Unload: releases modeless workspaces, what LibExit did not release and the report
// search dialog. Without a QApplication the windows can no longer be destroyed, so the
// references are dropped; at the process's exit nothing is done. Never throws.
void unload();

// The entry points. DBSync and Ex_F_ConferenciaFisicaRedespacho throw platform::Exception
// when there is no QApplication or LibExit has run; LibExit never throws and does nothing
// the second time.
// `renova`, when given, asks the host for a new session after its connection was lost
// (see ConferenciaRenovacao); the module then adopts it again.
// `libera`, when given with it, closes the host's connection while the session is idle.
void DBSync(const QSqlDatabase* hostHandle, std::function<bool()> renova = {}, std::function<void()> libera = {});
void Ex_F_ConferenciaFisicaRedespacho(bool modal);
void LibExit();

// True when the server's and the workstation's clocks differ by more than three hours
// (0.125 day) either way.
bool clocksDisagree(const QDateTime& server, const QDateTime& local);

inline QString clockWarning() { return QStringLiteral("Data/hora do servidor é muito diferente do computador local."); }

} // namespace module
