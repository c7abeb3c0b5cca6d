#pragma once
// Leaves this process little address space to grow into, so that a thread cannot get a
// stack while small allocations still succeed: how a run that cannot start is brought
// about. Thread stacks must not be kept for reuse (GLIBC_TUNABLES=
// glibc.pthread.stack_cache_size=0, set by the tests that use this), or a stack of an
// ended thread would be handed out without asking for memory. Not under the address
// sanitizer, which reserves far more than any limit set here.
#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

namespace testsupport {

class EspacoEnderecosApertado
{
public:
    // The limit becomes what the process uses now plus `folga` bytes (less than a
    // thread's stack, 8 MB).
    explicit EspacoEnderecosApertado(rlim_t folga = 4 * 1024 * 1024)
    {
        if (::getrlimit(RLIMIT_AS, &antes_) != 0)
            return;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& linha : status.readAll().split('\n'))
            if (linha.startsWith("VmSize:")) {
                rlimit apertado = antes_;
                apertado.rlim_cur = linha.mid(7).trimmed().split(' ').constFirst().toULongLong() * 1024 + folga;
                apertado_ = ::setrlimit(RLIMIT_AS, &apertado) == 0;
            }
    }
    ~EspacoEnderecosApertado() { solta(); }
    EspacoEnderecosApertado(const EspacoEnderecosApertado&) = delete;
    EspacoEnderecosApertado& operator=(const EspacoEnderecosApertado&) = delete;

    bool apertado() const { return apertado_; }
    void solta()
    {
        if (apertado_)
            ::setrlimit(RLIMIT_AS, &antes_);
        apertado_ = false;
    }
    // Why a test cannot use it here (empty when it can).
    static QString impedimento()
    {
#if defined(__SANITIZE_ADDRESS__)
        return QStringLiteral("the address sanitizer reserves more address space than any limit set here");
#else
        if (!qgetenv("GLIBC_TUNABLES").contains("glibc.pthread.stack_cache_size=0"))
            return QStringLiteral("needs GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0 (as ctest runs it)");
        return {};
#endif
    }

private:
    rlimit antes_{};
    bool apertado_ = false;
};

} // namespace testsupport
