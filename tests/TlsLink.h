// A TLS session driven over a real loopback connection, as the engine will
// drive it: what the session has for the peer is written without waiting,
// what arrives is fed in, and the application bytes it decrypts to are
// collected in blocks of at most 2048 bytes.
#ifndef QUILLON_TESTS_TLSLINK_H
#define QUILLON_TESTS_TLSLINK_H

#include "Peers.h"

#include "tls/TlsSession.h"

#include <cstddef>
#include <functional>
#include <string>

class TlsLink
{
public:
    static constexpr size_t kBlockLimit = 2048;

    TlsLink(TlsSession& session, Peer& peer);

    // Moves bytes until `done` holds or `seconds` pass (false then). Waits
    // for the socket in between, never longer than 20 ms at a time, so that
    // `done` may also watch things outside (a file a peer writes).
    bool RunUntil(const std::function<bool()>& done, double seconds = 30);
    // Until the session has left the handshake.
    bool Handshake(double seconds = 30);

    const std::string& received() const { return m_received; }
    size_t largestBlock() const { return m_largestBlock; }
    // Whether the peer closed the connection (the socket read its end).
    bool peerEnded() const { return m_peerEnded; }
    // Whether everything the session gave for the peer has been written.
    bool flushed() const { return m_unsent.empty(); }

private:
    // One round: write, wait up to `waitMs` for the socket, read.
    void Turn(int waitMs);
    void Write();
    void Read();

    TlsSession& m_session;
    Peer& m_peer;
    std::string m_unsent; // given by the session; taken by the socket up to
    size_t m_written = 0; // here
    std::string m_received;
    size_t m_largestBlock = 0;
    bool m_peerEnded = false;
};

// The size of a file, or 0 when there is none yet.
size_t FileSize(const std::string& path);

#endif
