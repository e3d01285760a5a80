#pragma once
// What a benchmark of the window needs beyond the window: a competing CPU load, as on a workshop
// bench that is never idle, and where the window's thread was when it stopped answering.

#include <QString>
#include <QStringList>

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// `--load N`: N busy processes for the whole run, ended with it (and by the kernel, should the run
// itself be killed).
class CompetingLoad {
public:
    // Takes "--load N" out of the arguments; 0 when it is not there.
    static int TakeOption(int& argc, char** argv) {
        int n = 0;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--load") != 0 || i + 1 >= argc) continue;
            n = std::atoi(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
        return n;
    }

    explicit CompetingLoad(int processes) {
        const pid_t parent = ::getpid();
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(0);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~CompetingLoad() {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;

private:
    std::vector<pid_t> children_;
};

// Watches a thread that should answer every few milliseconds (Beat() from its loop). When it has
// not answered for `thresholdMs`, a signal takes its stack where it stands; the longest stall's
// stack is kept for Report().
class StallWatch {
public:
    explicit StallWatch(int thresholdMs) : threshold_(thresholdMs), watched_(::pthread_self()) {
        void* warm[4];
        ::backtrace(warm, 4);  // loads the unwinder now, not inside the signal
        struct sigaction action {};
        action.sa_handler = &StallWatch::Sample;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &action, &previous_);
        Beat();
        thread_ = std::thread([this] { Watch(); });
    }
    ~StallWatch() {
        stop_ = true;
        thread_.join();
        ::sigaction(SIGUSR2, &previous_, nullptr);
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    void Beat() { lastBeat_ = Now(); }

    // The longest stall seen (ms), and where the thread was in it.
    [[nodiscard]] double WorstMs() const {
        std::lock_guard lock(mutex_);
        return worstMs_;
    }
    [[nodiscard]] QString Report() const {
        std::lock_guard lock(mutex_);
        if (worstFrames_.empty()) return {};
        QStringList lines{QStringLiteral("the window's thread did not answer for %1 ms; it was in:")
                              .arg(worstMs_, 0, 'f', 0)};
        char** symbols = ::backtrace_symbols(worstFrames_.data(), static_cast<int>(worstFrames_.size()));
        for (std::size_t i = 2; symbols && i < worstFrames_.size() && i < 30; ++i)  // past the handler
            lines << QStringLiteral("  ") + Demangle(symbols[i]);
        std::free(symbols);
        return lines.join(QLatin1Char('\n'));
    }

private:
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static QString Demangle(const char* symbol) {
        const QString text = QString::fromLocal8Bit(symbol);
        const qsizetype open = text.indexOf(QLatin1Char('(')), plus = text.indexOf(QLatin1Char('+'), open);
        if (open < 0 || plus < 0) return text;
        const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLocal8Bit();
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
        const QString name =
            status == 0 && plain ? QString::fromLocal8Bit(plain) : QString::fromLocal8Bit(mangled);
        std::free(plain);
        return name.left(160) + QStringLiteral("  [") + text.left(open).section(QLatin1Char('/'), -1) +
               QLatin1Char(']');
    }

    // In the watched thread, by the signal.
    static void Sample(int) {
        depth_ = ::backtrace(frames_, kMaxFrames);
        sampled_ = true;
    }

    void Watch() {
        bool inStall = false;
        std::vector<void*> stallFrames;
        std::int64_t stallStart = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::int64_t now = Now(), beat = lastBeat_;
            if (now - beat > threshold_ * 1000LL) {
                if (!inStall) {
                    inStall = true;
                    stallStart = beat;
                    sampled_ = false;
                    ::pthread_kill(watched_, SIGUSR2);
                    for (int i = 0; i < 100 && !sampled_; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    stallFrames.assign(frames_, frames_ + (sampled_ ? depth_.load() : 0));
                }
            } else if (inStall) {
                inStall = false;
                const double ms = static_cast<double>(beat - stallStart) / 1000.0;
                std::lock_guard lock(mutex_);
                if (ms > worstMs_) {
                    worstMs_ = ms;
                    worstFrames_ = stallFrames;
                }
            }
        }
    }

    static constexpr int kMaxFrames = 64;
    static inline void* frames_[kMaxFrames];
    static inline std::atomic<int> depth_{0};
    static inline std::atomic<bool> sampled_{false};

    const int threshold_;
    const pthread_t watched_;
    struct sigaction previous_ {};
    std::atomic<std::int64_t> lastBeat_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    double worstMs_ = 0;
    std::vector<void*> worstFrames_;
    std::thread thread_;
};

}  // namespace bench
