#pragma once

// The archive's client-side deadline on a server connection. A statement whose answer does not come
// in time has it cancelled and its connection's socket shut, so the thread waiting for it gets its
// error at once: also when the network holds the connection open and forwards nothing, where no
// TCP time-out ever ends the wait.
#include <memory>

typedef struct pg_conn PGconn;

namespace tavra::archive {

class Watchdog {
public:
    // While a Watch lives, `connection` (the caller's own) is cut `ms` after it began.
    class Watch {
    public:
        Watch(PGconn* connection, int ms);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // Whether the deadline passed and the connection was cut.
        [[nodiscard]] bool Fired() const;

        struct Armed;

    private:
        std::shared_ptr<Armed> armed_;
    };
};

}  // namespace tavra::archive
