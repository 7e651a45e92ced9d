// The client role, driven by the tick: it has no socket events and polls
// its socket instead. Attempts come once a second until the server answers.
#include "CtrlWin.h"

#include <wx/log.h>

namespace {

const int kTicksPerAttempt = 10;

} // namespace

void CtrlWin::ClientStep()
{
    if (!m_clientActive)
        return;
    if (m_client->IsConnected()) {
        if (!m_clientConnected) {
            wxLogMessage("Connection established");
            SetStatusText("Connected as client to server " + m_clientServerIp + ":" + m_clientServerPort, 0);
            m_clientConnected = true;
        }
        ReadClientBlock();
        return;
    }
    if (m_clientConnected) {
        const wxString ip = m_clientIpText->GetValue();
        const wxString port = m_clientPortText->GetValue();
        wxLogMessage("Connection lost");
        wxLogMessage("%s", "Opening client connection to server at " + ip + ":" + port);
        SetStatusText("Connecting as client to " + ip + ":" + port, 0);
        m_clientConnected = false;
    }
    const int ticks = m_reconnectTicks + 1;
    if (ticks < kTicksPerAttempt) {
        m_reconnectTicks = ticks;
        return;
    }
    m_reconnectTicks = 0;
    TryToConnect();
}

// One read per tick. At most one byte less than the buffer is taken, so the
// terminating zero never displaces a received byte; the rest waits in the
// socket for the next tick.
void CtrlWin::ReadClientBlock()
{
    m_client->Read(m_clientBuffer, sizeof m_clientBuffer - 1);
    const size_t n = m_client->LastReadCount();
    if (n == 0)
        return;
    std::string block(m_clientBuffer, n);
    RecordReceivedBlock(block);
    m_rcvQueue.push_back(std::move(block));
}

void CtrlWin::TryToConnect()
{
    wxIPV4address server;
    const bool hostSet = SetAddressHost(server, m_clientIpText->GetValue());
    if (!hostSet)
        wxLogMessage("could not initialize server address (ip)");
    const bool portSet = server.Service(m_clientPortText->GetValue());
    if (!portSet)
        wxLogMessage("could not initialize server port");
    // Without both there is nowhere to go: an unset address would mean this
    // very host, and a connection there is not the one the user asked for.
    if (hostSet && portSet)
        m_client->Connect(server, false);
}
