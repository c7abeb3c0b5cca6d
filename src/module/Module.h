#pragma once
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
// ::F_ConferenciaFisicaRedespacho(), which the detail windows read.)
struct Globals
{
    TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
    TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
    TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
    TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr; // released at unload
    TF_Erro* F_Erro = nullptr;
    TDataModule_Library* DataModule_Library = nullptr;
    QList<QPointer<QWidget>> ownedWindows; // released at unload (modeless workspaces)
};
Globals& globals();

// Library start-up and unload.
void load();
void unload();

void DBSync(const QSqlDatabase* hostHandle);
void Ex_F_ConferenciaFisicaRedespacho(bool modal);
void LibExit();

// True when the server's and the workstation's clocks differ by more than three hours
// (0.125 day) either way.
bool clocksDisagree(const QDateTime& server, const QDateTime& local);

inline QString clockWarning() { return QStringLiteral("Data/hora do servidor é muito diferente do computador local."); }

} // namespace module
