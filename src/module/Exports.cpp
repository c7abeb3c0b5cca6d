// The library's exported entry points, as the host calls them. Nothing else is exported
// (see exports.map).
#include "Module.h"

#define MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Adopts the host's open connection (a QSqlDatabase*); the first and third arguments
// are ignored.
MODULE_EXPORT void DBSync(void* /*application*/, void* handle, void* /*unused*/)
{
    module::DBSync(static_cast<const QSqlDatabase*>(handle));
}

// Opens the checking workspace, modally (waits until it closes) or not.
MODULE_EXPORT void Ex_F_ConferenciaFisicaRedespacho(void* /*application*/, bool modal)
{
    module::Ex_F_ConferenciaFisicaRedespacho(modal);
}

// Releases the module's objects before the host unloads the library.
MODULE_EXPORT void LibExit()
{
    module::LibExit();
}

} // extern "C"

namespace {
__attribute__((constructor)) void onLoad()
{
    module::load();
}

__attribute__((destructor)) void onUnload()
{
    module::unload();
}
} // namespace
