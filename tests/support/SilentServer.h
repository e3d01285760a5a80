#pragma once

// A server on the loopback that takes connections and never answers a byte: a department's database
// that hangs. The system accepts the connections into the listen queue; nobody reads them.
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] bool Listening() const { return fd_ >= 0; }
    // The archive address of a PostgreSQL database on it.
    [[nodiscard]] QString ArchiveAddress() const {
        return QStringLiteral("postgresql://bench@127.0.0.1:%1/pumps").arg(port_);
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};
