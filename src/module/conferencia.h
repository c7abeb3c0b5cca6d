#pragma once
// The checking module as a host sees it. libconferencia.so exports exactly these three
// functions, with C linkage (unmangled names for dlsym) and the platform's ordinary C
// calling convention (on x86-64 Linux the System V one; no attribute is needed and none
// may be added). A host loads the library with dlopen, looks the functions up by name
// and calls them in this order:
//
//   dlopen; DBSync once; Ex_F_ConferenciaFisicaRedespacho as often as the user opens the
//   function; LibExit once; dlclose.
//
// The contract:
// - Every call is made on the thread that runs the host's QApplication. The library may
//   be loaded before the QApplication exists: its single-instance objects are then
//   created by the first entry point called once it exists.
// - Errors reach the host as C++ exceptions derived from std::exception, whose what() is
//   a UTF-8 message fit to show. Their own classes are internal to the library, so a
//   host wraps each call of DBSync and Ex_F_ConferenciaFisicaRedespacho in
//   try { ... } catch (const std::exception& e) { ... } and never catches anything more
//   specific. No other kind of exception leaves the library. A refusal the module has
//   already shown the user ends the call quietly, without an exception.
// - LibExit, loading and unloading never throw; what goes wrong there is reported
//   through qWarning at most. Unloading releases what is still open (modeless
//   workspaces, the report search dialog, what LibExit did not release); once the
//   QApplication is destroyed it only lets go of the windows, and at the process's exit
//   it does nothing.

#define CONFERENCIA_API __attribute__((visibility("default")))

extern "C" {

// How the module asks the host for a new session when the host's connection was lost
// (the server went away, another one took over): passed as DBSync's `reserved`, copied
// there. At the first statement after the loss (never inside a transaction, which stays
// failed until it ends) the module calls `renew(context)`: the host opens the same
// QSqlDatabase again (its service or host list chooses the server that now takes writes)
// and sets up the session as it did before DBSync (language, company, the "*BDE*" rows),
// returning true; the module then adopts it as DBSync does and reads its lists again.
// false: that statement fails and the next one asks again.
// `release(context)`, when given, closes the host's connection: the module calls it when
// its session has been idle for `[database] sessao_ociosa` seconds with only the workspace
// open and no transaction, so a pooler in front of the server can lend the server
// connection meanwhile; the next statement renews the session as above.
// The module copies the structure; `context` and the functions must stay valid until
// LibExit. A `reserved` without the marker below is ignored, as before.
#define CONFERENCIA_RENOVACAO_MARCA 0x564E5243u
struct ConferenciaRenovacao
{
    unsigned marca; // CONFERENCIA_RENOVACAO_MARCA
    unsigned size;  // sizeof(ConferenciaRenovacao), so the structure can grow
    void* context;
    bool (*renew)(void* context);
    void (*release)(void* context);
};

// Adopts the host's open connection: `handle` points to the host's QSqlDatabase, which
// the module uses (its session, its transactions) but never opens or closes. It reads
// and deletes the "*BDE*" rows the host wrote into tavro.tavro_session and takes them as
// its connection parameters; "LANGUAGE" chooses the language. May be called again.
// `reserved`: null, or a ConferenciaRenovacao (above). `application` is ignored.
// Throws: no QApplication; LibExit already called; a null or closed handle; any
// database error while reading or deleting the session rows.
CONFERENCIA_API void DBSync(void* application, void* handle, void* reserved);

// Opens the checking workspace. Modal (`modal` true): returns when the window has
// closed, or at once after a warning when the server's and the workstation's clocks are
// more than three hours apart. Modeless: shows the window and returns at once.
// `application` is ignored.
// Throws: no QApplication; LibExit already called; any database error while the
// window reads its first lists or the server's clock (the window is then not shown).
CONFERENCIA_API void Ex_F_ConferenciaFisicaRedespacho(void* application, bool modal);

// Releases the module's single-instance objects (the classic search dialogs, the error
// window, the data module); the host's connection stays open. After it, DBSync and
// Ex_F_ConferenciaFisicaRedespacho throw, and a further LibExit does nothing.
CONFERENCIA_API void LibExit() noexcept;

} // extern "C"

namespace conferencia {

// The entry points' types, for pointers found with dlsym.
using DBSyncFn = decltype(&::DBSync);
using OpenFn = decltype(&::Ex_F_ConferenciaFisicaRedespacho);
using LibExitFn = decltype(&::LibExit);

} // namespace conferencia
