// TLS on one TCP connection of a role: the session (tls/TlsSession) that
// the bytes read from the socket go into, and what it has for the peer goes
// out of through the peer writer, in order with the messages it seals.
#ifndef QUILLON_ENGINE_TLSSTREAM_H
#define QUILLON_ENGINE_TLSSTREAM_H

#include "../net/PeerWriter.h"
#include "../tls/TlsSession.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TlsStream
{
public:
    // How long a handshake may take before the connection is given up: a
    // peer that stalls it must not hold a role for ever.
    static constexpr int kHandshakeSeconds = 10;
    // What a read of the connection takes: a whole record (16 kB and its
    // framing), which decrypts to blocks of the usual size. A read of one
    // block's size would take a record in eight pieces, each a system call
    // and a turn of the session.
    static constexpr size_t kWireRead = 16 * 1024 + 512;

    // `connection` is the socket and its write-error line; the session's
    // first records, if any, leave at once.
    TlsStream(std::unique_ptr<TlsSession> session, PeerWriter& writer, const SendTarget& connection);

    // Told once, when the handshake is complete, before the first bytes
    // that come after it.
    void WhenOpen(std::function<void()> opened) { m_opened = std::move(opened); }

    using Block = std::function<void(const std::string& block)>;
    // Bytes read from the socket: the handshake moves on, and the bytes they
    // decrypt to go to `block`, at most `limit` at a time.
    void Feed(const std::string& bytes, size_t limit, const Block& block);
    // The socket reached its end.
    void FeedEnd();
    // The handshake took too long.
    void GiveUp();

    TlsSession::State State() const { return m_session->state(); }
    bool Open() const { return State() == TlsSession::State::open; }
    bool Failed() const { return State() == TlsSession::State::failed; }
    // Where messages go: the connection, with the session sealing them;
    // none before the handshake is complete.
    SendTarget Target() const;
    // The TLS close, before the socket closes: written at once when nothing
    // waits for the peer (after waiting bytes it could only cut a record).
    void Close();

    // The lines of an open connection: the protocol and cipher, the peer's
    // certificate, and what the check of it says where that is news.
    std::vector<wxString> OpenedLines() const;
    // "Error: TLS: " and why the session failed.
    wxString FailureLine() const;

private:
    // Hands what the session has for the peer to the writer.
    void Flush();

    std::unique_ptr<TlsSession> m_session;
    PeerWriter& m_writer;
    SendTarget m_connection;
    std::function<void()> m_opened;
    bool m_openingTold = false;
    std::string m_giveUpReason;
};

#endif
