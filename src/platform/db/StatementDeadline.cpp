#include "StatementDeadline.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/socket.h>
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

    unsigned long long arm(int socket, Clock::time_point deadline)
    {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
        const unsigned long long id = ++lastId_;
        armed_.emplace(id, Entry{socket, deadline, false});
        changed_.notify_all();
        return id;
    }

    // Removes the entry; true when its deadline had passed. The socket is shut down under
    // the same lock, so once this returns the watcher no longer touches it.
    bool disarm(unsigned long long id)
    {
        const std::lock_guard lock(mutex_);
        const auto it = armed_.find(id);
        if (it == armed_.end())
            return false;
        const bool fired = it->second.fired;
        armed_.erase(it);
        return fired;
    }

private:
    struct Entry
    {
        int socket;
        Clock::time_point deadline;
        bool fired;
    };

    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto& [id, entry] : armed_) {
                if (entry.fired)
                    continue;
                if (entry.deadline <= now) {
                    // Both directions: the waiting read returns at once with an error.
                    ::shutdown(entry.socket, SHUT_RDWR);
                    entry.fired = true;
                } else if (entry.deadline < next) {
                    next = entry.deadline;
                }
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

StatementDeadline::StatementDeadline(int socket, int ms)
{
    if (ms > 0 && socket >= 0)
        id_ = watcher().arm(socket, Clock::now() + std::chrono::milliseconds(ms));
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
