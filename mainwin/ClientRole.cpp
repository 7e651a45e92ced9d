// The client role, driven by the tick: it has no socket events and polls
// its socket instead. Attempts come once a second until the server answers.
#include "CtrlWin.h"

#include <wx/log.h>

#include <chrono>

namespace {

const int kTicksPerAttempt = 10;

// While data keeps coming, the next read step follows this soon instead of
// waiting for the next tick, so the socket's buffer never sits full.
const int kReadAgainMilliseconds = 2;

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
        const std::string block(m_clientBuffer, n);
        RecordReceivedBlock(block);
        KeepReceivedBlock(block);
    } while (std::chrono::steady_clock::now() < until);
    return read;
}

// The read itself is queued, to come after the window has been drawn, as a
// socket notice does: timers come before drawing, and a read step every
// time one is due left the window undrawn until the data stopped.
void CtrlWin::OnClientReadAgain(wxTimerEvent& /*event*/)
{
    CallAfter(&CtrlWin::ReadClientAgain);
}

// Only a connection the tick has seen established is read; its loss is
// still noticed by the tick.
void CtrlWin::ReadClientAgain()
{
    if (m_clientActive && m_clientConnected && m_client && m_client->IsConnected() && ReadClientBlocks())
        m_clientReadAgain.StartOnce(kReadAgainMilliseconds);
}

void CtrlWin::TryToConnect()
{
    WithClientAddresses(
        [this] { return m_clientActive && !m_client->IsConnected(); },
        [this](const std::vector<IpAddress>& addresses, unsigned short port) { ConnectTo(addresses, port); });
}

// An address typed as digits is used as it is; a host name is looked up off
// the event loop, and `go` runs when the answer comes, if `stillWanted`
// then (the role may have stopped, or a connection come up meanwhile).
// Every try reports each of the two texts that cannot be used, in that order.
void CtrlWin::WithClientAddresses(std::function<bool()> stillWanted, AddressesFound go)
{
    const std::string host = WithoutBrackets(m_clientIpText->GetValue().utf8_string());
    wxIPV4address portOnly; // reads a port number or a service name
    const bool portSet = portOnly.Service(m_clientPortText->GetValue());
    const unsigned short port = portSet ? portOnly.Service() : 0;
    IpAddress literal;
    if (host.empty() || IpAddress::FromText(host, literal)) {
        if (host.empty())
            wxLogMessage("could not initialize server address (ip)");
        // Without both there is nowhere to go: an unset address would mean
        // this very host, and a connection there is not the one asked for.
        if (!ReportUnusableClientPort(portSet, port) && !host.empty())
            go({literal}, port);
        return;
    }
    if (m_resolver.Busy())
        return; // the last lookup is still under way; its answer makes the try
    m_resolver.Start(host, [portSet, port, stillWanted = std::move(stillWanted),
                            go = std::move(go)](const std::vector<IpAddress>& addresses) {
        if (!stillWanted())
            return;
        if (addresses.empty())
            wxLogMessage("could not initialize server address (ip)");
        if (!ReportUnusableClientPort(portSet, port) && !addresses.empty())
            go(addresses, port);
    });
}

// Port 0 is no port to connect to: the system would pick one, and the
// attempt fail, at every attempt, without a word.
bool CtrlWin::ReportUnusableClientPort(bool portSet, unsigned short port)
{
    if (!portSet)
        wxLogMessage("could not initialize server port");
    else if (port == 0)
        wxLogMessage("Error: cannot connect to port 0; choose a Client Port from 1 to 65535");
    return !portSet || port == 0;
}

// An attempt the system turns down at once (a link-local address without
// its zone, say) is said, with the system's reason; one still under way is
// left to the tick.
void CtrlWin::ConnectTo(const std::vector<IpAddress>& addresses, unsigned short port)
{
    const IpAddress& address = addresses[m_clientAttempts++ % addresses.size()];
    const std::unique_ptr<wxIPaddress> server = address.ToWx(port);
    if (!server) {
        wxLogMessage("%s", "Error: cannot connect to " + BracketedAddress(address, port) +
                               " (the system does not take this address)");
        return;
    }
    if (m_client->Connect(*server, false) || m_client->LastError() == wxSOCKET_WOULDBLOCK)
        return;
    const wxString reason = wxSysErrorMsgStr(wxSysErrorCode());
    wxLogMessage("%s", "Error: cannot connect to " + BracketedAddress(address, port) + " (" + reason + ")");
}

// The client socket asks only for notice of room, so that bytes waiting for
// the server leave as soon as it reads, with no polling meanwhile.
void CtrlWin::OnSocketClient(wxSocketEvent& event)
{
    if (m_client && event.GetEventObject() == m_client && event.GetSocketEvent() == wxSOCKET_OUTPUT)
        m_writer.Flush();
}
