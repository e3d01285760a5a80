#pragma once

// Archive work off the caller's thread. The window never waits for the archive: it asks, goes on,
// and hears the answer (or that there was none in time) on its own thread.
#include "Archive.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace tavra::archive {

// What became of a question to the archive.
struct Answer {
    Failure failure = Failure::None;
    QString error;  // what to tell the user; empty when the work succeeded
    [[nodiscard]] bool Ok() const { return failure == Failure::None && error.isEmpty(); }
};

// Runs `work(archive, &error)` on a thread of its own, with an Archive of its own opened at
// `location` (the connection belongs to that thread alone), then calls `done(result, answer)` on
// `context`'s thread (`context` lives on a thread with an event loop: the window's). Its contract:
// - `done` is called exactly once, unless `context` is destroyed first; then never.
// - When the archive cannot be opened, `work` does not run and `done` gets a default result and
//   the reason. An error `work` writes makes the answer's failure that of the archive's last
//   operation (Failure::Other when it names none).
// - After `seconds` without an answer (the archive's own deadline by default), `done` hears
//   Failure::NoAnswer with "the archive did not answer in N s" at that moment; whatever the
//   thread still brings later is dropped. The thread itself ends within the archive's own time
//   limits (a connection's time-out, then the deadline of each operation).
// The call itself returns at once and never touches the network.
void AskRaw(const Location& location, QObject* context, std::function<void(Archive&, Answer&)> work,
            std::function<void(const Answer&)> done, int seconds = Archive::kDeadlineSeconds);

template <typename Work, typename Done>
void Ask(const Location& location, QObject* context, Work work, Done done,
         int seconds = Archive::kDeadlineSeconds) {
    using Result = std::decay_t<std::invoke_result_t<Work&, Archive&, QString*>>;
    auto result = std::make_shared<std::optional<Result>>();
    AskRaw(
        location, context,
        [result, work = std::move(work)](Archive& archive, Answer& answer) mutable {
            *result = work(archive, &answer.error);
        },
        [result, done = std::move(done)](const Answer& answer) mutable {
            // Without an answer in time the thread may still be writing the result: it is not read.
            const bool answered = answer.failure != Failure::NoAnswer && result->has_value();
            done(answered ? std::move(**result) : Result{}, answer);
        },
        seconds);
}

}  // namespace tavra::archive
