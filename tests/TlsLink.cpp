/*
 * Carries bytes between a TLS session and a peer's socket on the calling thread. RunUntil repeats
 * Turn, which writes what the session has, waits for the socket, feeds in what arrived and writes
 * again, since that input may have produced an answer. Bytes the socket does not take stay
 * buffered for the next turn.
 */
#include "TlsLink.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/select.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// Writes what the socket takes now; the count, or -1 when the connection
// broke.
long WriteNow(NativeSocket fd, const char* bytes, size_t count)
{
    // At most 1 MiB at a time, which also keeps the count within an int for Windows.
    const size_t size = std::min<size_t>(count, 1 << 20);
#ifdef _WIN32
    u_long nonBlocking = 1;
    ioctlsocket(fd, FIONBIO, &nonBlocking);
    const int n = send(fd, bytes, static_cast<int>(size), 0);
    // Read before the next ioctlsocket, which could replace the error code.
    const bool full = n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
    nonBlocking = 0;
    ioctlsocket(fd, FIONBIO, &nonBlocking);
#else
    // Without MSG_NOSIGNAL, writing to a broken connection would raise SIGPIPE and end the test
    // program.
    const auto n = send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
    if (n >= 0)
        return static_cast<long>(n);
    return full ? 0 : -1;
}

// Waits until the socket has bytes (or room, when `writing`) or `ms` pass.
void WaitForSocket(NativeSocket fd, bool writing, int ms)
{
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(fd, &readable);
    if (writing)
        FD_SET(fd, &writable);
    // The microseconds must stay below one second, so `ms` has to be under 1000; 20 gives 20000.
    timeval timeout{0, static_cast<long>(ms) * 1000};
    select(static_cast<int>(fd) + 1, &readable, writing ? &writable : nullptr, nullptr, &timeout);
}

} // namespace

size_t FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    return error ? 0 : static_cast<size_t>(size);
}

TlsLink::TlsLink(TlsSession& session, Peer& peer)
    : m_session(session),
      m_peer(peer)
{}

bool TlsLink::RunUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Turn(0);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Turn(20);
    }
    return true;
}

bool TlsLink::Handshake(double seconds)
{
    return RunUntil([this] { return m_session.state() != TlsSession::State::handshaking; }, seconds);
}

void TlsLink::Turn(int waitMs)
{
    Write();
    // A socket at its end counts as readable, so waiting on it would return at once.
    if (waitMs > 0 && !m_peerEnded)
        WaitForSocket(m_peer.fd(), !flushed(), waitMs);
    Read();
    Write();
}

void TlsLink::Write()
{
    std::string piece;
    while (m_session.TakeOutgoing(piece))
        m_unsent += piece;
    // m_written marks the first byte not yet taken: with 5000 buffered and 3000 taken, the next
    // try starts at 3000.
    while (m_written < m_unsent.size() && m_peer.connected()) {
        const long n = WriteNow(m_peer.fd(), m_unsent.data() + m_written, m_unsent.size() - m_written);
        if (n <= 0) {
            if (n < 0)
                m_written = m_unsent.size(); // the peer is gone; nothing more arrives there
            break;
        }
        m_written += static_cast<size_t>(n);
    }
    if (m_written == m_unsent.size()) {
        m_unsent.clear();
        m_written = 0;
    }
}

void TlsLink::Read()
{
    if (m_peerEnded)
        return;
    std::string arrived;
    const bool open = m_peer.ReadAvailable(arrived);
    if (!arrived.empty())
        m_session.Feed(arrived);
    // Bytes that arrived together with the end have been fed before it. The early return above
    // keeps FeedEnd to one call.
    if (!open) {
        m_peerEnded = true;
        m_session.FeedEnd();
    }
    std::string block;
    while (m_session.TakeReceived(kBlockLimit, block)) {
        m_largestBlock = std::max(m_largestBlock, block.size());
        m_received += block;
    }
}
