/*
 * Runs one non-blocking UDP socket, with separate code where Linux and Windows differ. Bind and
 * Connect start with Open, which closes any earlier socket; when opening, binding or connecting
 * fails, Fail keeps the system's message and leaves the socket closed. Receive and Send pass a
 * failed system call to FailedCall instead, which sorts the error and keeps the socket open for
 * further calls. Receive and Dropped share one drop count, which never goes down until the next
 * Open.
 */
#include "DatagramSocket.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>

#ifdef __WINDOWS__
#include <mstcpip.h>
#include <ws2tcpip.h>
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#else
#include <cerrno>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef __WINDOWS__
// Windows Sockets are started once; the system keeps count of the starts.
void StartSockets()
{
    // The static's initializer runs once, even with several threads here. A failed start is not
    // reported at this point; it shows when socket() fails in Open.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

int LastSystemError()
{
    return WSAGetLastError();
}
bool WouldBlock(int error)
{
    return error == WSAEWOULDBLOCK;
}
// A refused datagram comes back as a reset connection on Windows.
bool Refused(int error)
{
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}
using IoSize = int;
#else
void StartSockets() {}

int LastSystemError()
{
    return errno;
}
bool WouldBlock(int error)
{
    // A call cut short by a signal (EINTR) counts as one that would block, so the caller tries
    // again later and no error is reported.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
bool Refused(int error)
{
    return error == ECONNREFUSED;
}
using IoSize = size_t;
#endif

// A Windows handle is unsigned, so a closed one is known by comparing with this value, not by
// testing for a negative number.
const DatagramSocket::Handle kClosed = static_cast<DatagramSocket::Handle>(-1);

} // namespace

size_t DatagramSocket::LargestPayload(IpAddress::Family family)
{
    const size_t udpHeader = 8;
    const size_t ipv4Header = 20;
    // IPv6 counts its own header outside the 65,535 bytes of its payload.
    return kLargestDatagram - udpHeader - (family == IpAddress::Family::v4 ? ipv4Header : 0);
}

DatagramSocket::~DatagramSocket()
{
    Close();
}

bool DatagramSocket::IsOpen() const
{
    return m_handle != kClosed;
}

void DatagramSocket::Close()
{
    if (!IsOpen())
        return;
#ifdef __WINDOWS__
    closesocket(m_handle);
#else
    close(m_handle);
#endif
    m_handle = kClosed;
}

// Takes the message before Close, whose own system call could replace the error code. Returns
// false so that a failing step can return its result directly.
bool DatagramSocket::Fail()
{
    m_error = wxSysErrorMsgStr(LastSystemError()).utf8_string();
    Close();
    return false;
}

bool DatagramSocket::Open(IpAddress::Family family)
{
    StartSockets();
    Close();
    m_family = family;
    const int domain = family == IpAddress::Family::v6 ? AF_INET6 : AF_INET;
#ifdef __WINDOWS__
    m_handle = socket(domain, SOCK_DGRAM, IPPROTO_UDP);
    if (m_handle == kClosed)
        return Fail();
    u_long nonBlocking = 1;
    ioctlsocket(m_handle, FIONBIO, &nonBlocking);
#else
    m_handle = socket(domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_handle == kClosed)
        return Fail();
    const int on = 1;
    // Asks Linux to send its drop count along with received datagrams; CountsDrops tells whether
    // it agreed. On Windows the flag stays false.
    m_countsDrops = setsockopt(m_handle, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0;
#endif
    m_dropped = 0;
    // More than the largest datagram needs, so that no read is cut short; each Receive uses this
    // buffer again.
    m_buffer.resize(kLargestDatagram + 1);
    return true;
}

bool DatagramSocket::Bind(const Endpoint& local)
{
    sockaddr_storage address;
    const int size = local.address.ToSockaddr(local.port, address);
    if (!Open(local.address.family()))
        return false;
    if (size == 0 || bind(m_handle, reinterpret_cast<const sockaddr*>(&address), size) != 0)
        return Fail();
#ifdef __WINDOWS__
    // Windows would otherwise end the next read with an error whenever a
    // datagram sent to one of the senders found its port closed; the
    // server goes on serving the others.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(m_handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
#endif
    return true;
}

bool DatagramSocket::Connect(const Endpoint& peer)
{
    sockaddr_storage address;
    const int size = peer.address.ToSockaddr(peer.port, address);
    if (!Open(peer.address.family()))
        return false;
    if (size == 0 || connect(m_handle, reinterpret_cast<const sockaddr*>(&address), size) != 0)
        return Fail();
    return true;
}

int DatagramSocket::SetReceiveBuffer(int bytes)
{
    // The size read back below tells what came of the request, so this call's own result is not
    // looked at. A grant of 200,000 bytes reads back as 400,000 on Linux and is returned as
    // 200,000.
    setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    int granted = 0;
    socklen_t size = sizeof granted;
    getsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &size);
#ifndef __WINDOWS__
    granted /= 2; // Linux reports twice what it grants for data, the rest for its bookkeeping
#endif
    return granted;
}

// Call it straight after the failing system call, before another one can replace the error code.
// Only `failed` sets the text of Error(); the other two results leave the earlier text there.
DatagramSocket::Result DatagramSocket::FailedCall()
{
    const int error = LastSystemError();
    if (WouldBlock(error))
        return Result::wouldBlock;
    if (Refused(error))
        return Result::refused;
    m_error = wxSysErrorMsgStr(error).utf8_string();
    return Result::failed;
}

DatagramSocket::Result DatagramSocket::Receive(std::string& bytes, Endpoint& from)
{
    sockaddr_storage sender{};
#ifdef __WINDOWS__
    int senderSize = sizeof sender;
    const int n = recvfrom(m_handle, m_buffer.data(), static_cast<int>(m_buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&sender), &senderSize);
#else
    iovec data{m_buffer.data(), m_buffer.size()};
    // Room for one control message holding the 32-bit count, with its header and padding; aligned
    // because the CMSG macros read the header in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(m_handle, &message, 0);
    if (n >= 0) {
        // The system's count of drops so far, as of when this datagram came.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                uint32_t count = 0;
                std::memcpy(&count, CMSG_DATA(c), sizeof count);
                // A datagram carries the count from when it was queued, which can be older than
                // what Dropped has read since. If Dropped saw 12 and this datagram brings 5, the
                // count stays 12.
                m_dropped = std::max(m_dropped, count);
            }
        }
    }
#endif
    // Zero is no failure: UDP allows empty datagrams, and one is handed on as empty bytes.
    if (n < 0)
        return FailedCall();
    bytes.assign(m_buffer.data(), static_cast<size_t>(n));
    // Cleared first, so that a sender whose address cannot be converted does not leave the
    // previous datagram's sender in place.
    from = {};
    if (IpAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&sender), from.address))
        from.port = ntohs(reinterpret_cast<const sockaddr_in*>(&sender)->sin_port); // same place in both
    return Result::done;
}

DatagramSocket::Result DatagramSocket::Send(const std::string& bytes, const Endpoint* to)
{
    sockaddr_storage address{};
    int size = 0;
    // A size of 0 means that no system address could be made from `to`, so the datagram fails
    // before the socket is used.
    if (to && (size = to->address.ToSockaddr(to->port, address)) == 0) {
        m_error = "the address has no interface on this host";
        return Result::failed;
    }
#ifdef __WINDOWS__
    const int flags = 0;
#else
    // Keeps a failed send from raising SIGPIPE, which would by default end the process; the error
    // comes back as a code instead.
    const int flags = MSG_NOSIGNAL;
#endif
    const auto n = to ? sendto(m_handle, bytes.data(), static_cast<IoSize>(bytes.size()), flags,
                               reinterpret_cast<const sockaddr*>(&address), size)
                      : send(m_handle, bytes.data(), static_cast<IoSize>(bytes.size()), flags);
    if (n < 0)
        return FailedCall();
    return Result::done;
}

uint32_t DatagramSocket::Dropped()
{
#ifdef SO_MEMINFO
    // The count the last datagram brought is older than any drop after it:
    // when a burst's last datagrams are the ones dropped, only this knows.
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    // The system sets `size` to what it filled in; the drop count is used only if the answer
    // reaches that far into the array.
    if (getsockopt(m_handle, SOL_SOCKET, SO_MEMINFO, memory, &size) == 0 &&
        size >= (SK_MEMINFO_DROPS + 1) * sizeof(uint32_t))
        m_dropped = std::max(m_dropped, memory[SK_MEMINFO_DROPS]);
#endif
    return m_dropped;
}
