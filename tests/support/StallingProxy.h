#pragma once

// A TCP proxy on the loopback between a client and a real server, which on command stops
// forwarding while it keeps every socket open: a network that goes dead after the connection was
// made. The system still acknowledges what the client sends (into the proxy's buffers), so no TCP
// time-out on the client's side ever ends its wait.
#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class StallingProxy {
public:
    StallingProxy(const QString& host, int port) {
        target_.sin_family = AF_INET;
        target_.sin_port = htons(static_cast<unsigned short>(port));
        ::inet_pton(AF_INET, host.toLatin1().constData(), &target_.sin_addr);
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wake_) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~StallingProxy() {
        stop_ = true;
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        for (const Pair& p : pairs_) {
            ::close(p.client);
            ::close(p.server);
        }
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    [[nodiscard]] bool Listening() const { return port_ != 0; }
    [[nodiscard]] int Port() const { return port_; }
    // Forwards nothing more, from now on, in either direction.
    void Stall() {
        stalled_ = true;
        (void)!::write(wake_[1], "x", 1);
    }
    // Stalls the moment a client sends bytes holding `marker` (those bytes are not forwarded): the
    // link goes dead just when that statement is under way.
    void StallOn(const QByteArray& marker) {
        std::lock_guard lock(m_);
        marker_ = marker;
    }
    [[nodiscard]] bool Stalled() const { return stalled_; }

private:
    struct Pair {
        int client, server;
        bool open = true;
    };

    void Run() {
        char buffer[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            std::vector<size_t> of;  // the pair of each polled socket
            if (!stalled_)
                for (size_t k = 0; k < pairs_.size(); ++k) {
                    if (!pairs_[k].open) continue;
                    fds.push_back({pairs_[k].client, POLLIN, 0});
                    fds.push_back({pairs_[k].server, POLLIN, 0});
                    of.push_back(k);
                    of.push_back(k);
                }
            if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
            if (fds[0].revents) (void)!::read(wake_[0], buffer, sizeof buffer);
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(listen_, nullptr, nullptr);
                const int server = client >= 0 ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
                if (server >= 0 &&
                    ::connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) == 0) {
                    pairs_.push_back({client, server});
                } else {
                    if (client >= 0) ::close(client);
                    if (server >= 0) ::close(server);
                }
            }
            if (stalled_) continue;
            for (size_t i = 2; i < fds.size() && !stalled_; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                Pair& p = pairs_[of[i - 2]];
                const bool fromClient = (i - 2) % 2 == 0;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {  // one side ended: so does the other
                    ::shutdown(p.client, SHUT_RDWR);
                    ::shutdown(p.server, SHUT_RDWR);
                    p.open = false;
                    continue;
                }
                if (fromClient) {
                    std::lock_guard lock(m_);
                    if (!marker_.isEmpty() && QByteArray::fromRawData(buffer, n).contains(marker_)) {
                        stalled_ = true;
                        break;
                    }
                }
                (void)!::write(fromClient ? p.server : p.client, buffer, static_cast<size_t>(n));
            }
        }
    }

    sockaddr_in target_{};
    int listen_ = -1, wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false}, stalled_{false};
    std::mutex m_;
    QByteArray marker_;
    std::vector<Pair> pairs_;
};
