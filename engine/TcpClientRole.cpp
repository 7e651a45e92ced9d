#include "TcpClientRole.h"

#include "ReadBudget.h"

#include <wx/log.h>

#include <utility>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

const int kTicksPerAttempt = 10;

// While data keeps coming, the next read step follows this soon instead of
// waiting for the next tick, so the socket's buffer never sits full.
const int kReadAgainMilliseconds = 2;

// The step itself is queued behind the window's drawing. When the window is
// kept so busy laying out text that the queue does not come round within
// this time, the timer takes the step instead, and again each time as long
// after the last one ended.
const std::chrono::milliseconds kReadOverdue{10};

// A step on the tick or on that timer comes before the window is drawn, and
// may follow the log window's own turn and the toolkit's layout of what it
// put in: at half a queued step's time, the three together stay well under
// the time a click may wait.
const std::chrono::milliseconds kTimedStepBudget = kReadBudget / 2;

} // namespace

TcpClientRole::TcpClientRole(RoleEvents& events, const wxString& host, const wxString& port,
                             Resolver& resolver, TlsContext tls)
    : m_events(events),
      m_server(host, port, resolver),
      m_readAgain(this),
      m_tls(std::move(tls))
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    Bind(wxEVT_TIMER, &TcpClientRole::OnReadAgain, this, m_readAgain.GetId());
    Bind(wxEVT_SOCKET, &TcpClientRole::OnSocketEvent, this);
}

TcpClientRole::~TcpClientRole()
{
    if (m_socket)
        m_socket->Destroy();
}

// The socket asks only for notice of room, so that bytes waiting for the
// server leave as soon as it reads, with no polling meanwhile.
bool TcpClientRole::Start()
{
    m_events.Status(Over("Connecting as client to " + m_server.Text()));
    m_socket = new wxSocketClient(wxSOCKET_NONE);
    m_socket->SetFlags(wxSOCKET_NOWAIT);
    m_socket->SetEventHandler(*this);
    m_socket->SetNotify(wxSOCKET_OUTPUT_FLAG);
    m_socket->Notify(true);
    return true;
}

wxString TcpClientRole::Over(const wxString& status) const
{
    return m_tls.ok() ? status + " over TLS" : status;
}

void TcpClientRole::Stop()
{
    m_readAgain.Stop();
    if (m_stream)
        m_stream->Close();
    m_events.ConnectionClosing();
    if (m_socket->IsConnected())
        m_socket->Close();
    m_socket->Destroy();
    m_socket = nullptr;
    wxLogMessage("Client: connection lost");
}

SendTarget TcpClientRole::Target()
{
    if (m_tls.ok())
        return m_connected && m_stream && m_socket->IsConnected() ? m_stream->Target()
                                                                  : SendTarget{nullptr, nullptr};
    if (m_socket && m_socket->IsConnected())
        return {m_socket, kWriteToServerError};
    return {nullptr, nullptr};
}

void TcpClientRole::Tick()
{
    if (m_socket->IsConnected()) {
        if (m_tls.ok() && !m_connected) {
            Handshake();
            return;
        }
        if (!m_connected)
            Established();
        ReadStep(kTimedStepBudget);
        return;
    }
    if (m_stream && !m_connected) {
        m_stream->FeedEnd(); // the server left during the handshake
        TlsFailed();
    }
    if (m_connected) {
        wxLogMessage("Connection lost");
        wxLogMessage("%s", "Opening client connection to server at " + m_server.Text());
        m_events.Status(Over("Connecting as client to " + m_server.Text()));
        m_connected = false;
        m_stream.reset();
        m_events.ConnectionEnded();
    }
    const int ticks = m_reconnectTicks + 1;
    if (ticks < kTicksPerAttempt) {
        m_reconnectTicks = ticks;
        return;
    }
    m_reconnectTicks = 0;
    TryToConnect();
}

void TcpClientRole::Established()
{
    wxLogMessage("Connection established");
    if (m_stream) {
        for (const wxString& line : m_stream->OpenedLines())
            wxLogMessage("%s", line);
    }
    m_events.Status(Over("Connected as client to server " + m_server.Text()));
    m_connected = true;
    m_lastFailure.clear();
    m_events.PeerReady();
}

void TcpClientRole::Handshake()
{
    if (!m_stream) {
        m_stream = std::make_unique<TlsStream>(
            TlsSession::Client(m_tls, WithoutBrackets(m_server.Host().utf8_string())), m_events.Writer(),
            SendTarget(m_socket, kWriteToServerError));
        m_stream->WhenOpen([this] { Established(); });
        m_handshakeEnds =
            std::chrono::steady_clock::now() + std::chrono::seconds(TlsStream::kHandshakeSeconds);
    }
    const bool read = ReadBlocks(kTimedStepBudget);
    if (m_stream->Failed()) {
        TlsFailed();
        return;
    }
    if (m_connected) {
        if (read)
            ReadSoon();
        return;
    }
    if (std::chrono::steady_clock::now() >= m_handshakeEnds) {
        m_stream->GiveUp();
        TlsFailed();
    }
}

void TcpClientRole::TlsFailed()
{
    const wxString line = m_stream->FailureLine();
    if (line != m_lastFailure)
        wxLogMessage("%s", line);
    m_lastFailure = line;
    m_events.ConnectionClosing();
    if (m_socket->IsConnected())
        m_socket->Close();
    m_stream.reset();
    m_events.ConnectionEnded();
}

// Each read is one block: one "<< " line, one record, one queue entry. At
// most one byte less than the buffer is taken, so the terminating zero never
// displaces a received byte.
bool TcpClientRole::ReadBlocks(std::chrono::milliseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    bool read = false;
    do {
        if (!m_stream) {
            m_socket->Read(m_buffer, sizeof m_buffer - 1);
            const size_t n = m_socket->LastReadCount();
            if (n == 0)
                return read;
            read = true;
            m_events.StreamReceived(std::string(m_buffer, n));
            continue;
        }
        m_socket->Read(m_wire.data(), m_wire.size());
        const size_t n = m_socket->LastReadCount();
        if (n == 0)
            return read;
        read = true;
        m_stream->Feed(std::string(m_wire.data(), n), sizeof m_buffer - 1,
                       [this](const std::string& block) { m_events.StreamReceived(block); });
        if (m_stream->Failed())
            return read;
    } while (std::chrono::steady_clock::now() < until);
    return read;
}

void TcpClientRole::ReadSoon()
{
    m_readAgain.StartOnce(kReadAgainMilliseconds);
}

// The step is queued, to come after the window has been drawn, as a socket
// notice does: timers come before drawing. Only the timer queues it: the
// toolkit takes what a queued step queues in the same turn, and so would
// hold the window for as long as data came.
void TcpClientRole::OnReadAgain(wxTimerEvent& /*event*/)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_callQueued) {
        m_callQueued = true;
        m_queuedAt = now;
        CallAfter(&TcpClientRole::QueuedRead);
    } else if (now - m_queuedAt >= kReadOverdue) {
        ReadStep(kTimedStepBudget);
        m_queuedAt = std::chrono::steady_clock::now();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_queuedAt + kReadOverdue - now);
    m_readAgain.StartOnce(std::max(1, static_cast<int>(wait.count())));
}

void TcpClientRole::QueuedRead()
{
    m_callQueued = false;
    m_readAgain.Stop();
    ReadStep(kReadBudget);
}

// Only a connection the tick has seen established is read; its loss is
// still noticed by the tick.
void TcpClientRole::ReadStep(std::chrono::milliseconds budget)
{
    if (!m_connected || !m_socket || !m_socket->IsConnected())
        return;
    const bool read = ReadBlocks(budget);
    if (m_stream && m_stream->Failed())
        TlsFailed();
    else if (read)
        ReadSoon();
}

void TcpClientRole::TryToConnect()
{
    m_server.Find(
        [this] { return !m_socket->IsConnected(); },
        [this](const std::vector<IpAddress>& addresses, unsigned short port) { ConnectTo(addresses, port); });
}

// An attempt the system turns down at once (a link-local address without
// its zone, say) is said, with the system's reason; one still under way is
// left to the tick.
void TcpClientRole::ConnectTo(const std::vector<IpAddress>& addresses, unsigned short port)
{
    const IpAddress& address = addresses[m_attempts++ % addresses.size()];
    const std::unique_ptr<wxIPaddress> server = address.ToWx(port);
    if (!server) {
        wxLogMessage("%s", "Error: cannot connect to " + BracketedAddress(address, port) +
                               " (the system does not take this address)");
        return;
    }
    if (m_socket->Connect(*server, false) || m_socket->LastError() == wxSOCKET_WOULDBLOCK)
        return;
    const wxString reason = wxSysErrorMsgStr(wxSysErrorCode());
    wxLogMessage("%s", "Error: cannot connect to " + BracketedAddress(address, port) + " (" + reason + ")");
}

void TcpClientRole::OnSocketEvent(wxSocketEvent& event)
{
    if (m_socket && event.GetEventObject() == m_socket && event.GetSocketEvent() == wxSOCKET_OUTPUT)
        m_events.RoomForMore();
}
