/*
 * Loads the module library and resolves its entry points as all or nothing: after a failed load()
 * the handle and the pointers are null.
 */
#include "ModuleLibrary.h"

#include <dlfcn.h>

bool ModuleLibrary::load(const QString& path)
{
    unload();
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = QString::fromLocal8Bit(dlerror());
        return false;
    }
    DBSync = reinterpret_cast<conferencia::DBSyncFn>(dlsym(handle_, "DBSync"));
    Ex_F_ConferenciaFisicaRedespacho = reinterpret_cast<conferencia::OpenFn>(dlsym(handle_, "Ex_F_ConferenciaFisicaRedespacho"));
    LibExit = reinterpret_cast<conferencia::LibExitFn>(dlsym(handle_, "LibExit"));
    if (!DBSync || !Ex_F_ConferenciaFisicaRedespacho || !LibExit) {
        error_ = QStringLiteral("%1 não exporta DBSync, Ex_F_ConferenciaFisicaRedespacho e LibExit").arg(path);
        unload();
        return false;
    }
    return true;
}

// May be called repeatedly: after main() unloads, the destructor finds a null handle.
void ModuleLibrary::unload()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    DBSync = nullptr;
    Ex_F_ConferenciaFisicaRedespacho = nullptr;
    LibExit = nullptr;
}
