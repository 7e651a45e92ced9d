/*
 * Runs one connection's traffic through a TLS session. Bytes read from the socket enter by Feed,
 * which hands decrypted blocks to its callback, while Flush gathers what the session has for the
 * peer and passes it to the writer. Messages take another way: Target returns a function that
 * seals the bytes it is called with. Both ways drain the same session output.
 */
#include "TlsStream.h"

TlsStream::TlsStream(std::unique_ptr<TlsSession> session, PeerWriter& writer, const SendTarget& connection)
    : m_session(std::move(session)),
      m_writer(writer),
      m_connection(connection.socket, connection.writeErrorLine)
{
    Flush();
}

void TlsStream::Feed(const std::string& bytes, size_t limit, const Block& block)
{
    m_session->Feed(bytes);
    // Passed on before the opening is told, so that the handshake's last records reach the writer
    // ahead of messages the callback may send.
    Flush();
    if (Open() && !m_openingTold) {
        m_openingTold = true;
        if (m_opened)
            m_opened();
    }
    std::string decrypted;
    while (m_session->TakeReceived(limit, decrypted))
        block(decrypted);
    // Reading is also where an alert or a close from the peer shows, and
    // where the session may answer it.
    Flush();
}

void TlsStream::FeedEnd()
{
    m_session->FeedEnd();
}

void TlsStream::GiveUp()
{
    // Only the reason is kept: the session stays in its handshaking state and Failed() stays
    // false, so the caller has to drop the connection itself.
    if (State() == TlsSession::State::handshaking)
        m_giveUpReason = "the handshake did not end within " + std::to_string(kHandshakeSeconds) + " seconds";
}

// The session is the stream's own and outlives every target it gives: a
// target is asked for at each message and used at once.
SendTarget TlsStream::Target() const
{
    if (!Open())
        return {nullptr, nullptr};
    SendTarget target(m_connection.socket, m_connection.writeErrorLine);
    TlsSession* const session = m_session.get();
    target.seal = [session](const std::string& bytes) {
        std::string wire;
        std::string piece;
        // Takes all the session has outgoing, so that no record is left for a later Flush to pass
        // after newer ones.
        session->Send(bytes);
        while (session->TakeOutgoing(piece))
            wire += piece;
        return wire;
    };
    return target;
}

void TlsStream::Close()
{
    if (!Open() || m_writer.Pending() > 0)
        return;
    m_session->Close();
    Flush();
}

std::vector<wxString> TlsStream::OpenedLines() const
{
    std::vector<wxString> lines{wxString::FromUTF8(m_session->ProtocolText()),
                                wxString::FromUTF8(m_session->PeerCertificateText())};
    const std::string check = m_session->CheckText();
    if (!check.empty())
        lines.push_back("Warning: TLS: " + wxString::FromUTF8(check));
    for (wxString& line : lines) {
        if (!line.StartsWith("Warning: "))
            line = "TLS: " + line;
    }
    return lines;
}

wxString TlsStream::FailureLine() const
{
    const std::string& why = m_giveUpReason.empty() ? m_session->Failure() : m_giveUpReason;
    return "Error: TLS: " + wxString::FromUTF8(why);
}

void TlsStream::Flush()
{
    std::string piece;
    std::string wire;
    while (m_session->TakeOutgoing(piece))
        wire += piece;
    if (!wire.empty())
        m_writer.Pass(m_connection, wire);
}
