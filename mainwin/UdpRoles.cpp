// The server and client roles over UDP. There is no connection: one socket
// serves the role and each datagram is one block. The server answers
// whoever sent to it last; the client's socket is connected to its one
// peer, so that only the peer's datagrams come in and the system can tell
// when the peer's port is unreachable.
#include "CtrlWin.h"

#include <wx/log.h>

namespace {

const int kTicksPerSetUp = 10;
// Reports that could come with every datagram come at most this often.
const auto kReportInterval = std::chrono::seconds(1);

} // namespace

bool CtrlWin::UdpSelected() const
{
    return m_udpRadio && m_udpRadio->GetValue();
}

std::unique_ptr<DatagramChannel> CtrlWin::MakeDatagramChannel()
{
    m_udpSenders.clear();
    m_udpLastSender.reset();
    m_udpDropsReported = 0;
    DatagramChannel::Handlers handlers;
    handlers.received = [this](const std::string& bytes, const Endpoint& from) { OnDatagram(bytes, from); };
    handlers.refused = [this] { OnDatagramRefused(); };
    handlers.failed = [this](size_t bytes, const std::string& reason) { OnDatagramFailed(bytes, reason); };
    return std::make_unique<DatagramChannel>(std::move(handlers));
}

void CtrlWin::StartUdpServer(const IpAddress& address, unsigned short port)
{
    std::unique_ptr<DatagramChannel> channel = MakeDatagramChannel();
    const Endpoint local{address, port};
    if (!channel->Bind(local, m_udpReceiveBuffer)) {
        wxLogMessage("%s", "Error: cannot listen as server on " + BracketedAddress(local) + " over UDP (" +
                               wxString::FromUTF8(channel->Error()) + ")");
        return;
    }
    m_udp = std::move(channel);
    m_udpServing = true;
    SetStatusText("Listening as server (UDP)", 0);
    ReportReceiveBuffer();
    UpdateTick(); // tells the drops the system counts, once a second
}

// There is no handshake: the role is ready as soon as the peer's address is
// known, at once for an address typed as digits.
void CtrlWin::StartUdpClient()
{
    SetStatusText("Preparing to send as client to " + HostAndPort(m_clientServerIp, m_clientServerPort) +
                      " over UDP",
                  0);
    m_udpServing = false;
    m_udpClientWaiting = true;
    m_udpSetUpTicks = 0;
    SetUpUdpClient();
    UpdateTick();
}

void CtrlWin::SetUpUdpClient()
{
    // A name with addresses of both families is sent to over the first one
    // the system offers.
    WithClientAddresses([this] { return m_udpClientWaiting; },
                        [this](const std::vector<IpAddress>& addresses, unsigned short port) {
                            OpenUdpClient(addresses.front(), port);
                        });
}

void CtrlWin::OpenUdpClient(const IpAddress& address, unsigned short port)
{
    const Endpoint peer{address, port};
    std::unique_ptr<DatagramChannel> channel = MakeDatagramChannel();
    if (!channel->Connect(peer, m_udpReceiveBuffer)) {
        wxLogMessage("%s", "Error: cannot send to " + BracketedAddress(peer) + " over UDP (" +
                               wxString::FromUTF8(channel->Error()) + ")");
        return;
    }
    m_udp = std::move(channel);
    m_udpClientWaiting = false;
    const wxString where = HostAndPort(m_clientServerIp, m_clientServerPort);
    IpAddress typed;
    const bool named = !IpAddress::FromText(WithoutBrackets(m_clientServerIp.utf8_string()), typed);
    wxLogMessage("%s", "Client: sending to " + where +
                           (named ? " (" + wxString::FromUTF8(address.Text()) + ")" : wxString()) +
                           " over UDP");
    SetStatusText("Sending as client to " + where + " over UDP", 0);
    ReportReceiveBuffer();
}

// Linux grants at most net.core.rmem_max; a burst beyond what it granted is
// dropped, and the user should know why before it happens.
void CtrlWin::ReportReceiveBuffer() const
{
    const int granted = m_udp->ReceiveBuffer();
    if (granted < m_udpReceiveBuffer)
        wxLogMessage("%s", wxString::Format("UDP receive buffer: %d bytes, less than the %d asked for (the "
                                            "system's limit; on Linux, net.core.rmem_max)",
                                            granted, m_udpReceiveBuffer));
}

// Each datagram is matched, shown, recorded and kept on its own: nothing is
// carried from one datagram to the next.
void CtrlWin::OnDatagram(const std::string& bytes, const Endpoint& from)
{
    if (m_udpServing) {
        if (m_udpSenders.insert(from).second)
            wxLogMessage("%s", "Server: first datagram from client " + BracketedAddress(from));
        m_udpLastSender = from;
    }
    RecordReceivedBlock(bytes);
    if (!m_udpServing)
        KeepReceivedBlock(bytes);
}

// Not a lost connection, as there is none: the peer may start listening
// at any moment, and the role goes on.
void CtrlWin::OnDatagramRefused()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_udp || !m_udp->Peer() || now - m_udpRefusalReportedAt < kReportInterval)
        return;
    m_udpRefusalReportedAt = now;
    wxLogMessage("%s",
                 "Error: port unreachable: nothing receives UDP at " + BracketedAddress(*m_udp->Peer()));
}

void CtrlWin::OnDatagramFailed(size_t bytes, const std::string& reason)
{
    if (bytes == 0)
        wxLogMessage("%s", "Error: receiving a datagram failed (" + wxString::FromUTF8(reason) + ")");
    else
        wxLogMessage("%s",
                     wxString::Format("%s: %lu bytes not sent (",
                                      m_udpServing ? "Error writing to client" : "Error writing to server",
                                      static_cast<unsigned long>(bytes)) +
                         wxString::FromUTF8(reason) + ")");
}

void CtrlWin::UdpStep()
{
    if (m_udpClientWaiting && ++m_udpSetUpTicks >= kTicksPerSetUp) {
        m_udpSetUpTicks = 0;
        SetUpUdpClient();
    }
    if (std::chrono::steady_clock::now() - m_udpDropsReportedAt >= kReportInterval)
        ReportDroppedDatagrams();
}

void CtrlWin::ReportDroppedDatagrams()
{
    if (!m_udp || !m_udp->CountsDrops())
        return;
    const uint32_t dropped = m_udp->Dropped();
    if (dropped == m_udpDropsReported)
        return;
    const uint32_t more = dropped - m_udpDropsReported;
    m_udpDropsReported = dropped;
    m_udpDropsReportedAt = std::chrono::steady_clock::now();
    wxLogMessage(
        "%s", wxString::Format(more == 1 ? "%lu datagram was dropped by the system (receive buffer full)"
                                         : "%lu datagrams were dropped by the system (receive buffer full)",
                               static_cast<unsigned long>(more)));
}

// Drops not told yet are told now; datagrams still waiting for room are
// counted as not sent.
void CtrlWin::StopUdp()
{
    const bool client = m_udpClientWaiting || (m_udp && !m_udpServing);
    m_udpClientWaiting = false;
    if (m_udp) {
        ReportDroppedDatagrams();
        if (m_udp->Pending() > 0)
            wxLogMessage(
                "%s", wxString::Format("%s: %lu bytes not sent (the socket was closed)",
                                       m_udpServing ? "Error writing to client" : "Error writing to server",
                                       static_cast<unsigned long>(m_udp->Pending())));
        m_udp.reset();
    }
    if (client)
        wxLogMessage("%s", "Client: stopped sending to " + HostAndPort(m_clientServerIp, m_clientServerPort) +
                               " over UDP");
    m_udpServing = false;
    m_udpLastSender.reset();
    m_udpSenders.clear();
}
