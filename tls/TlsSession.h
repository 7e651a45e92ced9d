// One TLS connection, client or server side, over memory: it never touches
// a socket, so the handshake never blocks and the caller decides when bytes
// move. The caller feeds in what it read from the peer, takes out the
// application bytes that decrypts to, hands in application bytes, and sends
// the peer whatever TakeOutgoing gives (handshake records, alerts, data,
// the close), after each of the other calls.
//
// The transport is a byte stream (TCP). A datagram transport (DTLS) would
// fit the same calls: Feed takes one read, one datagram; TakeOutgoing gives
// one piece to send at a time, one datagram (a stream's piece is all that
// waits); only the context's method and the memory the records pass through
// differ, and a timer for resending the handshake would join them.
//
// A session is used from one thread at a time.
#ifndef QUILLON_TLS_TLSSESSION_H
#define QUILLON_TLS_TLSSESSION_H

#include "TlsContext.h"

#include <cstddef>
#include <memory>
#include <string>

class TlsSession
{
public:
    enum class State
    {
        handshaking,
        open,
        closedByPeer, // the peer sent its close (close_notify)
        failed        // Failure() says why
    };

    // The client side of a connection to `serverAddress`, the host name or
    // IP address the user typed: the name the server's certificate must
    // carry (when the context checks it) and, for a host name, the name sent
    // to the server (SNI). Its first handshake record waits in TakeOutgoing.
    // Never null: without a usable context or address it is failed at once.
    static std::unique_ptr<TlsSession> Client(const TlsContext& context, const std::string& serverAddress);
    // The server side of a connection a client made; it waits for the
    // client's first message.
    static std::unique_ptr<TlsSession> Server(const TlsContext& context);

    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    State state() const { return m_state; }
    // Why the session failed, in one short line; empty unless failed.
    const std::string& Failure() const { return m_failure; }

    // Bytes read from the peer. Moves the handshake on; once open, take what
    // they decrypt to with TakeReceived. Ignored once closed or failed.
    void Feed(const char* data, size_t size);
    void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }
    // The peer closed the connection (the socket read its end): during the
    // handshake, or before the peer's TLS close, the session fails.
    void FeedEnd();

    // The next block of decrypted application bytes, at most `limit` of
    // them; false when none waits. Call it until false after each Feed:
    // that is also when a close or an alert from the peer is seen.
    bool TakeReceived(size_t limit, std::string& block);

    // Application bytes for the peer. Bytes handed in during the handshake
    // wait in the session and go out once it is open. False, and nothing
    // taken, once the session is closed or failed or this side closed it.
    bool Send(const std::string& bytes);
    // This side's TLS close (close_notify): nothing may be sent after it.
    // Send it before closing the socket, so that the peer can tell the end
    // from a cut connection.
    void Close();
    bool CloseSent() const { return m_closeSent; }

    // The next piece to send to the peer; false when nothing waits. After a
    // failure it may still hold the alert that tells the peer why.
    bool TakeOutgoing(std::string& piece);

    // Once open, in words:
    // "TLS 1.3, cipher TLS_AES_256_GCM_SHA384".
    std::string ProtocolText() const;
    // "Server certificate: subject ...; issuer ...; valid from ... to ...;
    // SHA-256 ..." on the client side, "Client certificate: ..." or "The
    // client sent no certificate" on the server side.
    std::string PeerCertificateText() const;
    // Whether the peer's certificate was checked: false on the client side
    // with checking off, and on the server side when no certificate came or
    // none was asked for.
    bool PeerCertificateChecked() const;
    // The client side with checking off: "the server's certificate was not
    // checked (checking is off)", for the log of every connection; the
    // server side, when it let in a client's certificate it does not trust:
    // "the client's certificate is not trusted (REASON); let in all the
    // same, ..."; else empty.
    std::string CheckText() const;

private:
    TlsSession(const TlsContext& context, bool client);

    bool Start(const std::string& serverAddress);
    void Handshake();
    bool Write(const std::string& bytes);
    void Fail(const std::string& reason);
    // From what OpenSSL says went wrong: the check of the peer's
    // certificate, or else its error queue.
    void FailFromQueue();

    struct Ssl; // OpenSSL's connection, its memory and what the check found
    std::unique_ptr<Ssl> m_ssl;
    std::shared_ptr<const TlsContext::Shared> m_context;
    State m_state = State::handshaking;
    std::string m_failure;
    std::string m_waiting; // handed in during the handshake
    bool m_closeSent = false;
};

#endif
