// Test peers on 127.0.0.1 made of the system's plain sockets (POSIX, or
// Windows Sockets), so they work whatever the toolkit's event loop is doing.
#ifndef QUILLON_TESTS_PEERS_H
#define QUILLON_TESTS_PEERS_H

#ifdef _WIN32
#include <winsock2.h>
using NativeSocket = SOCKET;
constexpr NativeSocket kNoSocket = INVALID_SOCKET;
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;
#endif

#include <string>

// A free TCP port on 127.0.0.1 (bound and released again).
int FreeLoopbackPort();

// One TCP connection seen from the test's side.
class Peer
{
public:
    Peer() = default;
    explicit Peer(NativeSocket fd)
        : m_fd(fd)
    {}
    Peer(Peer&& other) noexcept;
    Peer& operator=(Peer&& other) noexcept;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();

    // Connects to `address` (a loopback address: 127.0.0.1, 127.0.0.2, ::1)
    // and port; an unconnected Peer when refused.
    static Peer ConnectTo(int port, const char* address = "127.0.0.1");

    bool connected() const { return m_fd != kNoSocket; }
    NativeSocket fd() const { return m_fd; }
    // The local port of this end.
    int LocalPort() const;
    // Sends every byte (blocking).
    bool Send(const std::string& bytes);
    // Appends whatever has arrived, without waiting; false once the other
    // side has closed the connection.
    bool ReadAvailable(std::string& into);
    // Shrinks the receive buffer, so a peer that does not read fills up fast.
    void SetReceiveBuffer(int bytes);
    // Closes with a reset instead of an orderly close, so that the other
    // side's next write fails at once.
    void Reset();
    // Ends this side's sending (the other side reads the end) but stays
    // open, reading nothing.
    void EndSending();
    void Close();

private:
    NativeSocket m_fd = kNoSocket;
};

// A listening socket on 127.0.0.1, for the client role to connect to.
class Listener
{
public:
    // On `address`, a loopback address (127.0.0.1 or ::1); port 0 picks a
    // free one.
    explicit Listener(int port = 0, const char* address = "127.0.0.1");
    ~Listener();
    bool ok() const { return m_fd != kNoSocket; }
    int port() const { return m_port; }
    // Accepts one waiting connection without blocking; unconnected if none.
    Peer TryAccept();

private:
    NativeSocket m_fd = kNoSocket;
    int m_port = 0;
};

// A UDP socket bound to a loopback address (127.0.0.1 or ::1), for the UDP
// roles to talk to. Each datagram is read whole.
class UdpPeer
{
public:
    // Port 0 picks a free one.
    explicit UdpPeer(const char* address = "127.0.0.1", int port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;
    bool ok() const { return m_fd != kNoSocket; }
    int port() const { return m_port; }
    // One datagram to `port` on this peer's address.
    bool SendTo(int port, const std::string& bytes);
    // One datagram that has arrived, without waiting; its sender's port in
    // `fromPort` if given. False when none waits.
    bool Receive(std::string& bytes, int* fromPort = nullptr);

private:
    NativeSocket m_fd = kNoSocket;
    int m_port = 0;
    std::string m_address;
};

// A UDP port on `address` that nothing is bound to now.
int FreeUdpPort(const char* address = "127.0.0.1");

// Number of file descriptors (on Windows, handles) this process has open.
int OpenDescriptorCount();

#endif
