#include "Peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// `text` (a numeric address) and `port` as a socket address; 0 if `text` is
// not one.
socklen_t SocketAddress(const char* text, int port, sockaddr_storage& storage)
{
    storage = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof *v4;
    }
    if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof *v6;
    }
    return 0;
}

int BoundPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // The port sits at the same place in IPv4 and IPv6 addresses.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

} // namespace

int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    // Should binding fail, the port read back is 0, which no test can
    // connect to: the test using it fails there, with the reason in view.
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int port = BoundPort(fd);
    close(fd);
    return port;
}

Peer::Peer(Peer&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

Peer& Peer::operator=(Peer&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Peer::~Peer()
{
    Close();
}

Peer Peer::ConnectTo(int port, const char* address)
{
    sockaddr_storage storage;
    const socklen_t size = SocketAddress(address, port, storage);
    if (size == 0)
        return Peer();
    const int fd = socket(storage.ss_family, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        close(fd);
        return Peer();
    }
    return Peer(fd);
}

int Peer::LocalPort() const
{
    return BoundPort(m_fd);
}

bool Peer::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool Peer::ReadAvailable(std::string& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void Peer::SetReceiveBuffer(int bytes)
{
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void Peer::Reset()
{
    const linger abort{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
}

void Peer::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

Listener::Listener(int port, const char* address)
{
    sockaddr_storage storage;
    const socklen_t size = SocketAddress(address, port, storage);
    m_fd = socket(storage.ss_family, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (size == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(m_fd, 8) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = BoundPort(m_fd);
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

Listener::~Listener()
{
    if (m_fd >= 0)
        close(m_fd);
}

Peer Listener::TryAccept()
{
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK);
    if (fd < 0)
        return Peer();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Peer(fd);
}

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}
