// The library's exported entry points, as the host calls them (their contract is in
// conferencia.h). Nothing else is exported (see exports.map). Besides the calling
// convention, this is where the contract on errors is kept: only std::exception leaves
// DBSync and Ex_F_ConferenciaFisicaRedespacho, nothing leaves the rest.
#include "conferencia.h"

#include "Module.h"
#include "core/Exceptions.h"

#include <QtGlobal>
#include <cstddef>

namespace {

// Runs an entry point for the host. A silent abort has already told the user why it
// stopped, so it ends the call quietly, as it ends an event handler.
template <typename Call> void forHost(Call call)
{
    try {
        call();
    } catch (const platform::EAbort&) {
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw platform::Exception(QStringLiteral("Erro desconhecido."));
    }
}

// Runs a step that must not throw (load, unload, LibExit): a failure is only reported.
template <typename Call> void reportingFailures(const char* step, Call call) noexcept
{
    try {
        call();
    } catch (const std::exception& e) {
        qWarning("conferencia: %s failed: %s", step, e.what());
    } catch (...) {
        qWarning("conferencia: %s failed", step);
    }
}

} // namespace

extern "C" {

void DBSync(void* /*application*/, void* handle, void* reserved)
{
    forHost([handle, reserved] {
        const auto* renovacao = static_cast<const ConferenciaRenovacao*>(reserved);
        std::function<bool()> renova;
        std::function<void()> libera;
        // A host built against the first form of the structure passes it without `release`.
        constexpr unsigned semLiberar = offsetof(ConferenciaRenovacao, release);
        static_assert(semLiberar == sizeof(unsigned) * 2 + sizeof(void*) * 2, "the first form's fields keep their places");
        if (renovacao && renovacao->marca == CONFERENCIA_RENOVACAO_MARCA && renovacao->size >= semLiberar && renovacao->renew)
            renova = [fn = renovacao->renew, context = renovacao->context] { return fn(context); };
        if (renova && renovacao->size >= sizeof(ConferenciaRenovacao) && renovacao->release)
            libera = [fn = renovacao->release, context = renovacao->context] { fn(context); };
        module::DBSync(static_cast<const QSqlDatabase*>(handle), renova, libera);
    });
}

void Ex_F_ConferenciaFisicaRedespacho(void* /*application*/, bool modal)
{
    forHost([modal] { module::Ex_F_ConferenciaFisicaRedespacho(modal); });
}

void LibExit() noexcept
{
    reportingFailures("LibExit", [] { module::LibExit(); });
}

} // extern "C"

namespace {
__attribute__((constructor)) void onLoad()
{
    reportingFailures("load", [] { module::load(); });
}

__attribute__((destructor)) void onUnload()
{
    reportingFailures("unload", [] { module::unload(); });
}
} // namespace
