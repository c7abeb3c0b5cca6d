#pragma once
// The module library as the host sees it: loaded with dlopen, its three entry points
// looked up by name, unloaded with dlclose.

#include <QString>

class ModuleLibrary
{
public:
    using DBSyncFn = void (*)(void*, void*, void*);
    using OpenFn = void (*)(void*, bool);
    using LibExitFn = void (*)();

    ModuleLibrary() = default;
    ~ModuleLibrary() { unload(); }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Returns false and fills error() when the file cannot be loaded or lacks an entry point.
    bool load(const QString& path);
    void unload();
    const QString& error() const { return error_; }

    DBSyncFn DBSync = nullptr;
    OpenFn Ex_F_ConferenciaFisicaRedespacho = nullptr;
    LibExitFn LibExit = nullptr;

private:
    void* handle_ = nullptr;
    QString error_;
};
