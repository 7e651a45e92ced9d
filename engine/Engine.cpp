// Starting and stopping the roles, the tick, and what a role tells the
// engine: the blocks it receives and the end of its connections.
#include "Engine.h"

#include "LogVerbatim.h"
#include "TcpClientRole.h"
#include "TcpServerRole.h"
#include "UdpClientRole.h"
#include "UdpServerRole.h"

#include "../formats/ReadableText.h"

#include <wx/log.h>

Engine::Engine(EngineReports& reports)
    : m_reports(reports),
      m_loaded([this](const std::string& message) { return HandOverLoadedMessage(message); }, m_listing),
      m_answering([this](const ReplySchedule::Answer& answer,
                         const std::optional<Endpoint>& to) { HandOverAnswer(answer, to); },
                  m_listing),
      m_logFile([this] { m_reports.RecordingReceivedData(false); }),
      m_received([this] { return m_hexView; },
                 [this] { m_reports.Box("Could not save received messages", EngineReports::BoxKind::error); })
{}

// The role's sockets close before anything that watches them or looks up
// names for them goes.
Engine::~Engine()
{
    m_writer.StopWatching();
    m_role.reset();
}

bool Engine::Listen(ListenIp ip, const wxString& port, Transport transport)
{
    RoleEvents& events = *this;
    switch (transport) {
    case Transport::tcp:
        return StartRole(std::make_unique<TcpServerRole>(events, std::move(ip), port));
    case Transport::tls:
        return StartOverTls(true, [this, ip = std::move(ip), port](const TlsContext& context) {
            RoleEvents& owner = *this;
            return std::make_unique<TcpServerRole>(owner, ip, port, context);
        });
    case Transport::udp:
        break;
    }
    Endpoint local;
    return ReadListenAddress(ip(), port, local) &&
           StartRole(std::make_unique<UdpServerRole>(events, local, m_udpReceiveBuffer));
}

bool Engine::Connect(const wxString& host, const wxString& port, Transport transport)
{
    RoleEvents& events = *this;
    switch (transport) {
    case Transport::tcp:
        return StartRole(std::make_unique<TcpClientRole>(events, host, port, m_resolver));
    case Transport::tls:
        return StartOverTls(false, [this, host, port](const TlsContext& context) {
            RoleEvents& owner = *this;
            return std::make_unique<TcpClientRole>(owner, host, port, m_resolver, context);
        });
    case Transport::udp:
        break;
    }
    return StartRole(std::make_unique<UdpClientRole>(events, host, port, m_resolver, m_udpReceiveBuffer));
}

bool Engine::StartRole(std::unique_ptr<Role> role)
{
    if (m_role)
        Disconnect();
    m_role = std::move(role);
    if (!m_role->Start()) {
        m_role.reset();
        return false;
    }
    m_reports.TickWorkChanged();
    return true;
}

void Engine::Disconnect()
{
    ++m_preparation; // a role still being prepared does not start
    m_preparing = false;
    if (m_role) {
        m_role->Stop();
        m_role.reset();
    }
    ConnectionEnded();
    m_resolver.Cancel(); // a lookup still under way is of no use any more
    m_reports.Status("");
    m_reports.TickWorkChanged();
}

SendTarget Engine::Target()
{
    return m_role ? m_role->Target() : SendTarget{nullptr, nullptr};
}

// The client roles' polling and the UDP roles' upkeep, then periodic
// sending. Each acts on every tenth tick, which makes their one-second
// period.
void Engine::Tick()
{
    if (m_role)
        m_role->Tick();
    PeriodicSendStep();
}

// Every kind of work the tick does is named here, and nowhere else.
bool Engine::TickHasWork() const
{
    return (m_role && m_role->TickHasWork()) || m_periodicSend;
}

void Engine::StreamReceived(const std::string& block)
{
    Receive(block, false, std::nullopt);
}

void Engine::DatagramReceived(const std::string& bytes, const std::optional<Endpoint>& answerTo)
{
    Receive(bytes, true, answerTo);
}

// Every block received, in either role, is shown and recorded whole, then
// answered if reply rules ask for it, and kept by a client role.
void Engine::Receive(const std::string& block, bool datagram, const std::optional<Endpoint>& answerTo)
{
    LogVerbatim("<< " + DataText(block, m_hexView));
    m_logFile.Write(block);
    m_answering.Answer(block, datagram, answerTo);
    if (m_keepEverything || (m_role && m_role->KeepsReceived()))
        m_received.Keep(block);
    m_reports.Received(block, datagram);
}

// The connection went away: the loaded messages still to go, the answers
// waiting for their time and the bytes still waiting for the peer are
// dropped, each said in one line.
void Engine::ConnectionEnded()
{
    m_loaded.Stop();
    m_answering.Stop("the connection ended");
    m_writer.ConnectionEnded();
    m_reports.ConnectionEnded();
}
