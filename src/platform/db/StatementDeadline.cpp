#include "StatementDeadline.h"

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

// One thread watches every armed deadline of the process; it sleeps until the earliest
// one and exits with the process (or the module's unloading).
class Watcher
{
public:
    ~Watcher()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    unsigned long long arm(int socket, Clock::time_point deadline, std::function<void()> cancel, Clock::duration grace)
    {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
        const unsigned long long id = ++lastId_;
        Entry entry{socket, deadline, deadline + grace, false, false, nullptr};
        if (cancel)
            entry.cancel = std::make_shared<Cancel>(std::move(cancel));
        armed_.emplace(id, std::move(entry));
        changed_.notify_all();
        return id;
    }

    // Removes the entry; true when its deadline had passed. The socket is shut down under
    // the same lock, so once this returns the watcher no longer touches it. A cancel under
    // way is waited for until the grace ends; past it the socket is shut down here.
    bool disarm(unsigned long long id)
    {
        std::unique_lock lock(mutex_);
        const auto it = armed_.find(id);
        if (it == armed_.end())
            return false;
        const Entry entry = it->second;
        armed_.erase(it);
        lock.unlock();
        if (entry.fired && entry.cancel && !entry.cut) {
            std::unique_lock sent(entry.cancel->mutex);
            if (!entry.cancel->done.wait_until(sent, entry.cutAt, [&] { return entry.cancel->finished; }))
                ::shutdown(entry.socket, SHUT_RDWR);
        }
        return entry.fired;
    }

private:
    // A cancel request on a thread of its own, which owns what it needs.
    struct Cancel
    {
        explicit Cancel(std::function<void()> request) : send(std::move(request)) {}
        std::function<void()> send;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    struct Entry
    {
        int socket;
        Clock::time_point deadline;
        Clock::time_point cutAt; // with a cancel: when the socket is shut down
        bool fired;
        bool cut;
        std::shared_ptr<Cancel> cancel;
    };

    // False when no thread could be started: the socket is shut down at once then.
    static bool startCancel(const std::shared_ptr<Cancel>& cancel)
    {
        try {
            std::thread([cancel] {
                cancel->send();
                const std::lock_guard sent(cancel->mutex);
                cancel->finished = true;
                cancel->done.notify_all();
            }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto& [id, entry] : armed_) {
                if (entry.cut)
                    continue;
                if (!entry.fired && entry.deadline <= now) {
                    entry.fired = true;
                    // With a cancel under way, the socket is shut down at cutAt if the
                    // statement has not returned by then.
                    if (!entry.cancel || !startCancel(entry.cancel)) {
                        // Both directions: the waiting read returns at once with an error.
                        ::shutdown(entry.socket, SHUT_RDWR);
                        entry.cut = true;
                        continue;
                    }
                }
                if (entry.fired && entry.cutAt <= now) {
                    ::shutdown(entry.socket, SHUT_RDWR);
                    entry.cut = true;
                    continue;
                }
                next = std::min(next, entry.fired ? entry.cutAt : entry.deadline);
            }
            if (next == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<unsigned long long, Entry> armed_;
    unsigned long long lastId_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

Watcher& watcher()
{
    static Watcher w;
    return w;
}
} // namespace

StatementDeadline::StatementDeadline(int socket, int ms, std::function<void()> cancel, int graceMs)
{
    if (ms > 0 && socket >= 0)
        id_ = watcher().arm(socket, Clock::now() + std::chrono::milliseconds(ms), std::move(cancel),
                            std::chrono::milliseconds(std::max(0, graceMs)));
}

StatementDeadline::~StatementDeadline()
{
    expired();
}

bool StatementDeadline::expired()
{
    if (id_ == 0)
        return false;
    const unsigned long long id = id_;
    id_ = 0;
    return watcher().disarm(id);
}

} // namespace platform
