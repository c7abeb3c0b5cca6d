// Plays a host that gets the module's life cycle wrong in one way, named by its first
// argument, and prints what it saw. tst_exports runs it as a child process, because
// the faults it looks for end the process: its exit status and output are the result.
#include "conferencia.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <memory>

namespace {

struct Module
{
    void* handle = nullptr;
    conferencia::DBSyncFn DBSync = nullptr;
    conferencia::OpenFn Open = nullptr;
    conferencia::LibExitFn LibExit = nullptr;
};

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

Module load()
{
    Module m;
    m.handle = dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(10);
    }
    m.DBSync = reinterpret_cast<conferencia::DBSyncFn>(dlsym(m.handle, "DBSync"));
    m.Open = reinterpret_cast<conferencia::OpenFn>(dlsym(m.handle, "Ex_F_ConferenciaFisicaRedespacho"));
    m.LibExit = reinterpret_cast<conferencia::LibExitFn>(dlsym(m.handle, "LibExit"));
    say("loaded");
    return m;
}

void unload(Module& m)
{
    if (dlclose(m.handle) != 0) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(11);
    }
    say("unloaded");
}

// Calls an entry point and prints "<name> failed: <message>" when it throws.
template <typename Call> void attempt(const char* name, Call call)
{
    try {
        call();
        std::printf("%s returned\n", name);
    } catch (const std::exception& e) {
        std::printf("%s failed: %s\n", name, e.what());
    }
    std::fflush(stdout);
}

// The module's windows that exist, by name.
void listWindows()
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().startsWith(QLatin1String("F_")))
            names << w->objectName();
    names.sort();
    std::printf("windows: %s\n", qPrintable(names.join(u' ')));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray scenario = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    if (scenario == "load-before-application") {
        Module m = load();
        attempt("DBSync", [&] { m.DBSync(nullptr, nullptr, nullptr); });
        attempt("Ex_F_ConferenciaFisicaRedespacho", [&] { m.Open(nullptr, false); });
        QApplication app(argc, argv);
        listWindows();
        attempt("DBSync", [&] { m.DBSync(nullptr, nullptr, nullptr); }); // a null handle, refused
        listWindows();
        m.LibExit();
        unload(m);
        return 0;
    }

    // The application object goes away while the module is still loaded.
    auto app = std::make_unique<QApplication>(argc, argv);
    Module m = load();
    listWindows();
    if (scenario == "exit-with-application")
        std::exit(0); // neither the application object nor the library is released
    app.reset();
    if (scenario == "unload-after-application") {
        unload(m);
    } else if (scenario == "libexit-after-application") {
        m.LibExit();
        say("released");
        unload(m);
    } else if (scenario == "exit-after-application") {
        // Returning from main unloads the library at exit.
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.constData());
        return 12;
    }
    return 0;
}
