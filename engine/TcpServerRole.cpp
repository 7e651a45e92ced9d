#include "TcpServerRole.h"

#include "ReadBudget.h"

#include <wx/log.h>

#ifdef __WINDOWS__
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace {

#ifdef __WINDOWS__
// Windows keeps a listening port to itself by default; address reuse there
// would let another program take over a port we listen on.
const wxSocketFlags kListenFlags = wxSOCKET_NOWAIT;
#else
// Lets Disconnect and a new Listen/Connect reuse the port at once while the
// old connections linger in TIME_WAIT.
const wxSocketFlags kListenFlags = wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR;
#endif

// What the listening socket and the accepted connection report; the
// accepted connection asks for room as well, so that bytes waiting for the
// client leave as soon as it has room for them.
const int kNotifyFlags = wxSOCKET_INPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG;

// Hands a socket to the toolkit's delayed destruction, closing it first.
template <class Socket>
void Release(Socket*& socket)
{
    if (!socket)
        return;
    if (socket->IsConnected())
        socket->Close();
    socket->Destroy();
    socket = nullptr;
}

} // namespace

TcpServerRole::TcpServerRole(RoleEvents& events, ListenIp ip, const wxString& port, TlsContext tls)
    : m_events(events),
      m_ip(std::move(ip)),
      m_port(port),
      m_tls(std::move(tls)),
      m_handshakeTime(this)
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    Bind(wxEVT_SOCKET, &TcpServerRole::OnListenerEvent, this, kListenerId);
    Bind(wxEVT_SOCKET, &TcpServerRole::OnConnectionEvent, this, kConnectionId);
    Bind(wxEVT_TIMER, &TcpServerRole::OnHandshakeTime, this, m_handshakeTime.GetId());
}

TcpServerRole::~TcpServerRole()
{
    Release(m_connection);
    Release(m_listener);
}

bool TcpServerRole::Start()
{
    return Listen();
}

bool TcpServerRole::Listen()
{
    const wxString ip = m_ip();
    Endpoint place;
    if (!ReadListenAddress(ip, m_port, place))
        return false;
    const std::unique_ptr<wxIPaddress> where = place.address.ToWx(place.port);
    m_listener = new wxSocketServer(*where, kListenFlags);
    if (!m_listener->IsOk()) {
        // Port in use, or an address that is not this host's: say so rather
        // than claim to listen.
        wxLogMessage("%s", "Error: cannot listen as server on " +
                               HostAndPort(ip, wxString::Format("%u", place.port)) +
                               " (port in use or address not on this host)");
        m_listener->Destroy();
        m_listener = nullptr;
        return false;
    }
    m_events.Status(Over("Listening as server"));
    m_listener->SetEventHandler(*this, kListenerId);
    m_listener->SetNotify(kNotifyFlags);
    m_listener->Notify(true);
    return true;
}

wxString TcpServerRole::Over(const wxString& status) const
{
    return m_tls.ok() ? status + " (TLS)" : status;
}

void TcpServerRole::Stop()
{
    m_handshakeTime.Stop();
    if (m_connection) {
        if (m_stream)
            m_stream->Close();
        m_events.ConnectionClosing();
        Release(m_connection);
        wxLogMessage("Server: connection lost");
        m_hasClient = false;
    }
    Release(m_listener);
}

SendTarget TcpServerRole::Target()
{
    // Over TLS, only once the handshake is complete.
    if (m_stream)
        return m_stream->Target();
    // A lost connection is still written to until its loss is handled.
    if (m_connection)
        return {m_connection, kWriteToClientError};
    return {nullptr, nullptr};
}

void TcpServerRole::OnListenerEvent(wxSocketEvent& event)
{
    // Events queued before a re-listen name a socket that is gone; only the
    // pointers are compared, the object may be deleted.
    if (!m_listener || event.GetEventObject() != m_listener)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT:
        wxLogMessage("Server: input");
        break;
    case wxSOCKET_CONNECTION:
        Accept();
        break;
    case wxSOCKET_LOST:
        // A failing listening socket says nothing about the client being
        // served on its own connection, which goes on until it is lost itself.
        if (m_connection)
            return;
        wxLogMessage("Server: connection lost");
        m_events.Status("");
        m_hasClient = false;
        break;
    default:
        break;
    }
}

void TcpServerRole::Accept()
{
    if (m_hasClient)
        return; // one client at a time; the newcomer waits unaccepted
    wxLogMessage("Server: incomming connection");
    wxSocketBase* accepted = m_listener->Accept(false);
    if (!accepted)
        return;
    // A client whose address could not be read does not block newcomers;
    // when one takes its place, the old connection is closed, and said so.
    if (m_connection) {
        m_events.ConnectionClosing();
        Release(m_connection);
        m_stream.reset();
        wxLogMessage("Server: connection lost");
        m_events.ConnectionEnded();
    }
    m_connection = accepted;
    wxLogMessage("Server: connection established");
    accepted->SetEventHandler(*this, kConnectionId);
    accepted->SetNotify(kNotifyFlags | wxSOCKET_OUTPUT_FLAG);
    accepted->Notify(true);
    AnnounceClient(*accepted);
    if (!m_tls.ok()) {
        m_events.PeerReady();
        return;
    }
    // The client speaks first; there is a peer to send to once the
    // handshake is complete.
    m_stream = std::make_unique<TlsStream>(TlsSession::Server(m_tls), m_events.Writer(),
                                           SendTarget(m_connection, kWriteToClientError));
    m_stream->WhenOpen([this] {
        m_handshakeTime.Stop();
        for (const wxString& line : m_stream->OpenedLines())
            wxLogMessage("%s", line);
        m_events.PeerReady();
    });
    m_handshakeTime.StartOnce(TlsStream::kHandshakeSeconds * 1000);
}

// The peer is read into an address of either family; IPv6 ones are shown
// in brackets where a port follows.
void TcpServerRole::AnnounceClient(wxSocketBase& accepted)
{
    wxIPV6address peer;
    IpAddress address;
    unsigned short port = 0;
    if (!accepted.GetPeer(peer) || !IpAddress::FromWx(peer, address, port)) {
        wxLogMessage("Server: new connection from unknown client");
        return;
    }
    const wxString ip = wxString::FromUTF8(address.Text());
    wxLogMessage("%s", "Server: new connection from client " + HostAndPort(ip, wxString::Format("%u", port)));
    m_events.Status(Over("Connected to client " + ip));
    m_hasClient = true;
}

void TcpServerRole::OnConnectionEvent(wxSocketEvent& event)
{
    if (!m_connection || event.GetEventObject() != m_connection)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT:
        ReadBlocks();
        break;
    case wxSOCKET_OUTPUT:
        m_events.RoomForMore();
        break;
    case wxSOCKET_CONNECTION:
        wxLogMessage("Server: incomming connection");
        break;
    case wxSOCKET_LOST:
        ClientLost();
        break;
    default:
        break;
    }
}

// A client that leaves during its TLS handshake failed it: one line says
// so, in place of the loss.
void TcpServerRole::ClientLost()
{
    if (m_stream && m_stream->State() == TlsSession::State::handshaking) {
        m_stream->FeedEnd();
        TlsFailed();
        return;
    }
    wxLogMessage("Server: connection lost");
    DropClient(true);
}

void TcpServerRole::TlsFailed()
{
    wxLogMessage("%s", m_stream->FailureLine());
    DropClient(true);
}

void TcpServerRole::DropClient(bool listenAgain)
{
    m_handshakeTime.Stop();
    m_events.Status("");
    m_hasClient = false;
    m_events.ConnectionClosing();
    Release(m_connection);
    Release(m_listener);
    m_stream.reset();
    m_events.ConnectionEnded();
    if (listenAgain)
        Listen();
}

void TcpServerRole::OnHandshakeTime(wxTimerEvent& /*event*/)
{
    if (!m_stream || m_stream->Open())
        return;
    m_stream->GiveUp();
    TlsFailed();
}

// Each read is one block: one "<< " line, one record. One notice of input
// reads on for the step's budget: the toolkit hands socket notices over only
// when it has nothing else to do, after laying out and drawing the window,
// and a block a notice would hold a flood to a few hundred kilobytes a
// second. While blocks keep coming they are read with the system's own
// call: the toolkit's asks the event loop for the next notice at every
// read, two system calls more a block. Its read comes last, once a step,
// to ask for that notice (and to see the connection's end).
void TcpServerRole::ReadBlocks()
{
    wxSocketBase* const connection = m_connection;
    char* const buffer = m_stream ? m_wire.data() : m_buffer;
    const size_t size = m_stream ? m_wire.size() : sizeof m_buffer - 1;
    const auto until = std::chrono::steady_clock::now() + kReadBudget;
    do {
        const auto n = recv(connection->GetSocket(), buffer, size, 0);
        if (n <= 0)
            break;
        Take(connection, buffer, static_cast<size_t>(n));
        if (m_connection != connection)
            return; // what was told of the block ended the connection
    } while (std::chrono::steady_clock::now() < until);
    connection->Read(buffer, size);
    const size_t n = connection->LastReadCount();
    if (n > 0)
        Take(connection, buffer, n);
}

// A block read: told as it came, or first opened by the TLS session.
void TcpServerRole::Take(wxSocketBase* connection, const char* bytes, size_t n)
{
    if (!m_stream) {
        m_events.StreamReceived(std::string(bytes, n));
        return;
    }
    m_stream->Feed(std::string(bytes, n), sizeof m_buffer - 1,
                   [this](const std::string& block) { m_events.StreamReceived(block); });
    if (m_connection == connection && m_stream->Failed())
        TlsFailed();
}
