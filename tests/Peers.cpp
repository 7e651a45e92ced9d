/*
 * Wraps plain TCP and UDP sockets for tests, hiding the differences between POSIX and Windows
 * behind a few helpers of the same names. Numeric addresses become socket addresses without a
 * look-up, and a requested port 0 is replaced by the one the system chose, read back from the
 * socket. Listeners and UDP sockets are non-blocking, so they can be polled; a TCP connection
 * stays blocking for sending, and only its reads are made not to wait. Each object closes the
 * socket it holds, and kNoSocket marks one that holds none.
 */
#include "Peers.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <utility>

namespace {

#ifdef _WIN32
// Windows Sockets are started once, before the first test makes a socket.
const struct SocketsStarted
{
    SocketsStarted()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} kSocketsStarted;

using IoSize = int;
const int kNoSignal = 0; // Windows raises no signal for a closed peer

void CloseSocket(NativeSocket fd)
{
    closesocket(fd);
}

void SetBlocking(NativeSocket fd, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(fd, FIONBIO, &nonBlocking);
}

// Windows has no flag for one receive that does not wait.
int ReceiveNow(NativeSocket fd, char* buffer, int size)
{
    SetBlocking(fd, false);
    const int n = recv(fd, buffer, size, 0);
    // Saved because switching the mode back may overwrite it, and WouldBlock reads it after this
    // function returns.
    const int error = WSAGetLastError();
    SetBlocking(fd, true);
    WSASetLastError(error);
    return n;
}

bool WouldBlock()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

// Sockets accepted from a non-blocking listener are non-blocking too.
NativeSocket AcceptBlocking(NativeSocket listener)
{
    const NativeSocket fd = accept(listener, nullptr, nullptr);
    if (fd != kNoSocket)
        SetBlocking(fd, true);
    return fd;
}
#else
using IoSize = size_t;
// Sending to a peer that has gone then returns an error instead of raising SIGPIPE, which would
// end the test program.
const int kNoSignal = MSG_NOSIGNAL;

void CloseSocket(NativeSocket fd)
{
    close(fd);
}

void SetBlocking(NativeSocket fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

ssize_t ReceiveNow(NativeSocket fd, char* buffer, size_t size)
{
    // The flag covers this one call; the socket itself stays blocking, as Send relies on.
    return recv(fd, buffer, size, MSG_DONTWAIT);
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

NativeSocket AcceptBlocking(NativeSocket listener)
{
    return accept(listener, nullptr, nullptr);
}
#endif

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
    // Both pointers view this same storage, and the family decides which layout counts. Clearing
    // it leaves the family unspecified when neither parse succeeds.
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

int BoundPort(NativeSocket fd)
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
    const NativeSocket fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    // Should binding fail, the port read back is 0, which no test can
    // connect to: the test using it fails there, with the reason in view.
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Must be read before the close, while the socket still has the port that binding to 0 gave
    // it.
    const int port = BoundPort(fd);
    CloseSocket(fd);
    return port;
}

Peer::Peer(Peer&& other) noexcept
    : m_fd(std::exchange(other.m_fd, kNoSocket))
{}

Peer& Peer::operator=(Peer&& other) noexcept
{
    // Without this test, moving a Peer onto itself would close its own connection.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, kNoSocket);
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
    const NativeSocket fd = socket(storage.ss_family, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        CloseSocket(fd);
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
        // One call may take only part of the bytes: if 60000 of 100000 go, the next starts at
        // offset 60000 with 40000 left. On false, an earlier part may already have been sent.
        const auto n = send(m_fd, bytes.data() + sent, static_cast<IoSize>(bytes.size() - sent), kNoSignal);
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
        // Reads until nothing is left, so 100000 waiting bytes need at least two rounds of this
        // buffer. Bytes that came before the end are in `into` even when the result is false.
        const auto n = ReceiveNow(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false;
        // An empty queue means the connection still stands, hence true; another error, such as a
        // reset, counts as closed.
        return WouldBlock();
    }
}

void Peer::SetReceiveBuffer(int bytes)
{
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void Peer::Reset()
{
    // Lingering switched on with a time of zero makes the close drop unsent data and send a reset.
    const linger abort{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    Close();
}

void Peer::EndSending()
{
#ifdef _WIN32
    shutdown(m_fd, SD_SEND);
#else
    shutdown(m_fd, SHUT_WR);
#endif
}

void Peer::Close()
{
    if (m_fd != kNoSocket)
        CloseSocket(m_fd);
    m_fd = kNoSocket;
}

Listener::Listener(int port, const char* address)
{
    sockaddr_storage storage;
    const socklen_t size = SocketAddress(address, port, storage);
    m_fd = socket(storage.ss_family, SOCK_STREAM, 0);
#ifndef _WIN32
    // (On Windows this would let another socket take the port away.)
    const int yes = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    // The tests run left to right, so an address that did not parse is never bound. A failure at
    // any step leaves ok() false and the port 0.
    if (size == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(m_fd, 8) != 0) {
        CloseSocket(m_fd);
        m_fd = kNoSocket;
        return;
    }
    m_port = BoundPort(m_fd);
    // Makes TryAccept return at once when no connection is waiting.
    SetBlocking(m_fd, false);
}

Listener::~Listener()
{
    if (m_fd != kNoSocket)
        CloseSocket(m_fd);
}

Peer Listener::TryAccept()
{
    const NativeSocket fd = AcceptBlocking(m_fd);
    if (fd == kNoSocket)
        return Peer();
    return Peer(fd);
}

UdpPeer::UdpPeer(const char* address, int port)
    : m_address(address)
{
    sockaddr_storage storage;
    const socklen_t size = SocketAddress(address, port, storage);
    m_fd = socket(storage.ss_family, SOCK_DGRAM, 0);
    // Room for a few of the largest datagrams.
    const int buffer = 1 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    if (size == 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        CloseSocket(m_fd);
        m_fd = kNoSocket;
        return;
    }
    m_port = BoundPort(m_fd);
    SetBlocking(m_fd, false);
}

UdpPeer::~UdpPeer()
{
    if (m_fd != kNoSocket)
        CloseSocket(m_fd);
}

bool UdpPeer::SendTo(int port, const std::string& bytes)
{
    sockaddr_storage storage;
    const socklen_t size = SocketAddress(m_address.c_str(), port, storage);
    const auto n = sendto(m_fd, bytes.data(), static_cast<IoSize>(bytes.size()), 0,
                          reinterpret_cast<sockaddr*>(&storage), size);
    // An empty datagram is a valid one: 0 bytes sent equals size 0 and counts as success.
    return n >= 0 && static_cast<size_t>(n) == bytes.size();
}

bool UdpPeer::Receive(std::string& bytes, int* fromPort)
{
    // Larger than the largest UDP payload over IPv4, 65507 bytes, so none is cut short. It is
    // static and shared by all UdpPeer objects, so calls must not overlap between threads.
    static char buffer[65536];
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    const auto n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    // Zero is not an end here as it is for TCP: an empty datagram gives true and empty `bytes`.
    if (n < 0)
        return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    if (fromPort)
        *fromPort = ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port); // same place in both
    return true;
}

int FreeUdpPort(const char* address)
{
    // Holds the port only until the return, when its destructor releases it; a failed bind gives
    // 0.
    UdpPeer taken(address);
    return taken.port();
}

int OpenDescriptorCount()
{
#ifdef _WIN32
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return static_cast<int>(handles);
#else
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // The entries include "." and ".." and the descriptor opendir itself uses, the same three
        // on each call, so they cancel out when two counts are compared.
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
#endif
}
