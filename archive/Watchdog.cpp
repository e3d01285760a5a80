#include "Watchdog.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace tavra::archive {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct Watchdog::Watch::Armed {
    Clock::time_point deadline;
    int socket = -1;
    PGcancel* cancel = nullptr;
    bool fired = false;
};

namespace {

// One thread for the process, asleep until the nearest deadline.
class Keeper {
public:
    static Keeper& Instance() {
        // Never destroyed: a connection may still be watched while the process ends.
        static Keeper* keeper = new Keeper;
        return *keeper;
    }

    void Add(const std::shared_ptr<Watchdog::Watch::Armed>& armed) {
        std::lock_guard lock(m_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        watched_.push_back(armed);
        cv_.notify_all();
    }

    // After this the socket is the caller's again: the keeper never touches it later.
    bool Remove(const std::shared_ptr<Watchdog::Watch::Armed>& armed) {
        std::lock_guard lock(m_);
        watched_.remove(armed);
        return armed->fired;
    }

    bool Fired(const std::shared_ptr<Watchdog::Watch::Armed>& armed) {
        std::lock_guard lock(m_);
        return armed->fired;
    }

private:
    void Run() {
        std::unique_lock lock(m_);
        for (;;) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (auto it = watched_.begin(); it != watched_.end();) {
                const auto& armed = *it;
                if (armed->deadline > now) {
                    next = std::min(next, armed->deadline);
                    ++it;
                    continue;
                }
                Cut(*armed);
                it = watched_.erase(it);
            }
            if (next == Clock::time_point::max())
                cv_.wait(lock);
            else
                cv_.wait_until(lock, next);
        }
    }

    // Under the lock, so the socket is still the connection's. The socket is shut first: that is
    // what ends the wait. The cancel request, on a connection of its own, may itself find no
    // answer on a dead link; it goes on a thread of its own and ends the server's work when the
    // server can still be reached.
    static void Cut(Watchdog::Watch::Armed& armed) {
        armed.fired = true;
        if (armed.socket >= 0) ::shutdown(armed.socket, SHUT_RDWR);
        if (PGcancel* cancel = std::exchange(armed.cancel, nullptr)) {
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }).detach();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::list<std::shared_ptr<Watchdog::Watch::Armed>> watched_;
    std::thread thread_;
};

}  // namespace

Watchdog::Watch::Watch(PGconn* connection, int ms) : armed_(std::make_shared<Armed>()) {
    armed_->deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (!connection) return;
    armed_->socket = PQsocket(connection);
    armed_->cancel = PQgetCancel(connection);
    Keeper::Instance().Add(armed_);
}

Watchdog::Watch::~Watch() {
    Keeper::Instance().Remove(armed_);
    if (armed_->cancel) PQfreeCancel(armed_->cancel);
}

bool Watchdog::Watch::Fired() const {
    return Keeper::Instance().Fired(armed_);
}

}  // namespace tavra::archive
