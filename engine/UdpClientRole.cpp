#include "UdpClientRole.h"

#include <wx/log.h>

namespace {

const int kTicksPerSetUp = 10;
// The peer's refusal could come with every datagram; it is said at most
// this often.
const auto kReportInterval = std::chrono::seconds(1);

} // namespace

UdpClientRole::UdpClientRole(RoleEvents& events, const wxString& host, const wxString& port,
                             Resolver& resolver, int receiveBuffer)
    : UdpRole(events, receiveBuffer, kWriteToServerError),
      m_server(host, port, resolver)
{}

UdpClientRole::~UdpClientRole() = default;

bool UdpClientRole::Start()
{
    m_events.Status("Preparing to send as client to " + m_server.Text() + " over UDP");
    SetUp();
    return true;
}

void UdpClientRole::Stop()
{
    CloseChannel();
    wxLogMessage("%s", "Client: stopped sending to " + m_server.Text() + " over UDP");
}

SendTarget UdpClientRole::Target()
{
    if (m_channel)
        return {m_channel.get(), kWriteToServerError, std::nullopt};
    return {nullptr, nullptr};
}

void UdpClientRole::Tick()
{
    if (!m_channel && ++m_setUpTicks >= kTicksPerSetUp) {
        m_setUpTicks = 0;
        SetUp();
    }
    UdpRole::Tick();
}

// A name with addresses of both families is sent to over the first one the
// system offers.
void UdpClientRole::SetUp()
{
    m_server.Find([this] { return !m_channel; },
                  [this](const std::vector<IpAddress>& addresses, unsigned short port) {
                      Open(addresses.front(), port);
                  });
}

void UdpClientRole::Open(const IpAddress& address, unsigned short port)
{
    const Endpoint peer{address, port};
    std::unique_ptr<DatagramChannel> channel = MakeChannel();
    if (!channel->Connect(peer, m_receiveBuffer)) {
        wxLogMessage("%s", "Error: cannot send to " + BracketedAddress(peer) + " over UDP (" +
                               wxString::FromUTF8(channel->Error()) + ")");
        return;
    }
    const wxString where = m_server.Text();
    wxLogMessage("%s",
                 "Client: sending to " + where +
                     (m_server.Numeric() ? wxString() : " (" + wxString::FromUTF8(address.Text()) + ")") +
                     " over UDP");
    m_events.Status("Sending as client to " + where + " over UDP");
    Opened(std::move(channel));
    m_events.PeerReady();
}

void UdpClientRole::OnDatagram(const std::string& bytes, const Endpoint& /*from*/)
{
    m_events.DatagramReceived(bytes, std::nullopt);
}

// Not a lost connection, as there is none: the peer may start listening at
// any moment, and the role goes on.
void UdpClientRole::OnRefused()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_channel || !m_channel->Peer() || now - m_refusalReportedAt < kReportInterval)
        return;
    m_refusalReportedAt = now;
    wxLogMessage("%s", "Error: " + PortUnreachable(*m_channel->Peer()));
}
