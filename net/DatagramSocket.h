// A UDP socket of either family on the system's own calls (POSIX or Windows
// Sockets). The toolkit's datagram socket cannot be connected to one peer,
// cannot tell a datagram's size beforehand, and cannot read the system's
// count of the datagrams it dropped; this one does all three. No call ever
// waits.
#ifndef QUILLON_NET_DATAGRAMSOCKET_H
#define QUILLON_NET_DATAGRAMSOCKET_H

#include "IpAddress.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef __WINDOWS__
#include <winsock2.h>
#endif

class DatagramSocket
{
public:
#ifdef __WINDOWS__
    using Handle = SOCKET;
#else
    using Handle = int;
#endif

    // A read takes any datagram whole: UDP carries at most this many bytes.
    static constexpr size_t kLargestDatagram = 65535;
    // The most one datagram carries over `family`: 65,507 bytes over IPv4,
    // 65,527 over IPv6 (what is left of a packet's 65,535 after the headers).
    static size_t LargestPayload(IpAddress::Family family);

    enum class Result
    {
        done,
        wouldBlock, // nothing waits to be read, or no room to send now
        refused,    // the system reports the peer's port unreachable
        failed      // Error() says why
    };

    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // A socket bound to `local`, taking datagrams from anyone.
    bool Bind(const Endpoint& local);
    // A socket connected to `peer`: only the peer's datagrams come in, and
    // the system tells when the peer's port is unreachable.
    bool Connect(const Endpoint& peer);
    bool IsOpen() const;
    Handle handle() const
    {
        return m_handle;
    }
    IpAddress::Family family() const
    {
        return m_family;
    }

    // Asks for a receive buffer of `bytes`; returns the size the system
    // granted, which may be less (Linux caps it at net.core.rmem_max).
    int SetReceiveBuffer(int bytes);

    // One waiting datagram, whole, and who sent it.
    Result Receive(std::string& bytes, Endpoint& from);
    // One datagram, to `to`, or to the connected peer when `to` is null.
    Result Send(const std::string& bytes, const Endpoint* to);

    // Whether the system counts the datagrams it dropped because the receive
    // buffer was full (Linux does); if so, how many since the socket opened.
    bool CountsDrops() const
    {
        return m_countsDrops;
    }
    uint32_t Dropped();

    const std::string& Error() const
    {
        return m_error;
    }

private:
    bool Open(IpAddress::Family family);
    void Close();
    bool Fail();
    Result FailedCall();

    Handle m_handle = static_cast<Handle>(-1);
    IpAddress::Family m_family = IpAddress::Family::none;
    bool m_countsDrops = false;
    uint32_t m_dropped = 0;
    std::vector<char> m_buffer;
    std::string m_error;
};

#endif
