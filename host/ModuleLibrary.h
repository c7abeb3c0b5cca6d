#pragma once
// The module library as the host sees it: loaded with dlopen, its three entry points
// looked up by name (their contract is in conferencia.h), unloaded with dlclose.

#include "conferencia.h"

#include <QString>

class ModuleLibrary
{
public:
    ModuleLibrary() = default;
    ~ModuleLibrary() { unload(); }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Returns false and fills error() when the file cannot be loaded or lacks an entry point.
    bool load(const QString& path);
    void unload();
    const QString& error() const { return error_; }

    conferencia::DBSyncFn DBSync = nullptr;
    conferencia::OpenFn Ex_F_ConferenciaFisicaRedespacho = nullptr;
    conferencia::LibExitFn LibExit = nullptr;

private:
    void* handle_ = nullptr;
    QString error_;
};
