// The client role, driven by the tick: it has no socket events and polls
// its socket instead. Attempts come once a second until the server answers.
#include "CtrlWin.h"

#include <wx/log.h>

#include <chrono>

namespace {

const int kTicksPerAttempt = 10;

// How long one read step may spend reading what the server sent: enough for
// megabytes a second, short enough that the window stays live meanwhile.
const auto kReadBudget = std::chrono::milliseconds(20);
// While data keeps coming, the next read step follows this soon instead of
// waiting for the next tick, so the socket's buffer never sits full.
const int kReadAgainMilliseconds = 10;

} // namespace

void CtrlWin::ClientStep()
{
    if (!m_clientActive)
        return;
    if (m_client->IsConnected()) {
        if (!m_clientConnected) {
            wxLogMessage("Connection established");
            SetStatusText(
                "Connected as client to server " + HostAndPort(m_clientServerIp, m_clientServerPort), 0);
            m_clientConnected = true;
        }
        if (ReadClientBlocks())
            m_clientReadAgain.StartOnce(kReadAgainMilliseconds);
        return;
    }
    if (m_clientConnected) {
        const wxString where = HostAndPort(m_clientIpText->GetValue(), m_clientPortText->GetValue());
        wxLogMessage("Connection lost");
        wxLogMessage("%s", "Opening client connection to server at " + where);
        SetStatusText("Connecting as client to " + where, 0);
        m_clientConnected = false;
        ConnectionEnded();
    }
    const int ticks = m_reconnectTicks + 1;
    if (ticks < kTicksPerAttempt) {
        m_reconnectTicks = ticks;
        return;
    }
    m_reconnectTicks = 0;
    TryToConnect();
}

// Each read is one block: one "<< " line, one record, one queue entry. At
// most one byte less than the buffer is taken, so the terminating zero never
// displaces a received byte.
bool CtrlWin::ReadClientBlocks()
{
    const auto until = std::chrono::steady_clock::now() + kReadBudget;
    bool read = false;
    do {
        m_client->Read(m_clientBuffer, sizeof m_clientBuffer - 1);
        const size_t n = m_client->LastReadCount();
        if (n == 0)
            return read;
        read = true;
        m_clientBuffer[n] = '\0';
        std::string block(m_clientBuffer, n);
        RecordReceivedBlock(block);
        m_rcvQueue.push_back(std::move(block));
    } while (std::chrono::steady_clock::now() < until);
    return read;
}

// Only a connection the tick has seen established is read; its loss is
// still noticed by the tick.
void CtrlWin::OnClientReadAgain(wxTimerEvent& /*event*/)
{
    if (m_clientActive && m_clientConnected && m_client->IsConnected() && ReadClientBlocks())
        m_clientReadAgain.StartOnce(kReadAgainMilliseconds);
}

// An address typed as digits is used as it is; a host name is looked up off
// the event loop, and the attempt is made when the answer comes.
void CtrlWin::TryToConnect()
{
    const std::string host = WithoutBrackets(m_clientIpText->GetValue().utf8_string());
    wxIPV4address portOnly; // reads a port number or a service name
    const bool portSet = portOnly.Service(m_clientPortText->GetValue());
    IpAddress literal;
    if (host.empty())
        wxLogMessage("could not initialize server address (ip)");
    if (!portSet)
        wxLogMessage("could not initialize server port");
    // Without both there is nowhere to go: an unset address would mean this
    // very host, and a connection there is not the one the user asked for.
    if (host.empty() || !portSet)
        return;
    const unsigned short port = portOnly.Service();
    if (IpAddress::FromText(host, literal)) {
        ConnectTo({literal}, port);
        return;
    }
    if (m_resolver.Busy())
        return; // the last lookup is still under way; its answer makes the attempt
    m_resolver.Start(host, [this, port](const std::vector<IpAddress>& addresses) {
        // Too late: the role stopped, or a connection came up meanwhile.
        if (!m_clientActive || m_client->IsConnected())
            return;
        if (addresses.empty())
            wxLogMessage("could not initialize server address (ip)");
        else
            ConnectTo(addresses, port);
    });
}

void CtrlWin::ConnectTo(const std::vector<IpAddress>& addresses, unsigned short port)
{
    const IpAddress& address = addresses[m_clientAttempts++ % addresses.size()];
    const std::unique_ptr<wxIPaddress> server = address.ToWx(port);
    m_client->Connect(*server, false);
}
