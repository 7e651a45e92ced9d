// Starting and stopping the two roles, and the choice of the socket that
// every sender writes on.
#include "CtrlWin.h"

#include <wx/log.h>
#include <wx/stopwatch.h>

#ifdef __WINDOWS__
#include <winsock2.h>
#else
#include <poll.h>
#endif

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

// Waits without running the event loop, so no other handler can run (and,
// say, destroy the socket) in the middle of a write.
bool WaitWritable(wxSOCKET_T fd, long ms)
{
#ifdef __WINDOWS__
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    return select(0, nullptr, &writable, nullptr, &timeout) > 0;
#else
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, static_cast<int>(ms)) > 0;
#endif
}

} // namespace

// While a role runs, only Disconnect, the Server IP choice and the sending
// controls stay usable; the role and its address and ports are fixed.
void CtrlWin::EnableIdleControls(bool idle)
{
    m_connectButton->Enable(idle);
    m_disconnectButton->Enable(!idle);
    m_serverRadio->Enable(idle);
    m_clientRadio->Enable(idle);
    m_clientIpText->Enable(idle);
    m_serverPortText->Enable(idle);
    m_clientPortText->Enable(idle);
}

void CtrlWin::OnConnect(wxCommandEvent& /*event*/)
{
    EnableIdleControls(false);

    if (m_serverRadio->GetValue()) {
        StartListening();
        return;
    }
    const wxString port = m_clientPortText->GetValue();
    const wxString ip = m_clientIpText->GetValue();
    SetStatusText("Connecting as client to " + ip + ":" + port, 0);
    m_clientServerIp = ip;
    m_clientServerPort = port;
    m_client = new wxSocketClient(wxSOCKET_NONE);
    m_client->SetFlags(wxSOCKET_NOWAIT);
    m_clientActive = true;
}

void CtrlWin::StartListening()
{
    const wxString ip = m_hostIps[m_serverIpChoice->GetSelection()];
    if (!SetAddressHost(m_serverAddress, ip)) {
        wxLogMessage("%s", "Error in setting server ip address: " + ip);
        return;
    }
    const wxString port = m_serverPortText->GetValue();
    if (!m_serverAddress.Service(port)) {
        wxLogMessage("Error in setting server ip/port");
        return;
    }
    // Port 0 would have the system pick a port that nobody is told about.
    if (m_serverAddress.Service() == 0) {
        wxLogMessage("Error: cannot listen on port 0; choose a Server Port from 1 to 65535");
        return;
    }
    m_server = new wxSocketServer(m_serverAddress, kListenFlags);
    if (!m_server->IsOk()) {
        // Port in use, or an address that is not this host's: say so rather
        // than claim to listen.
        wxLogMessage("%s", wxString::Format("Error: cannot listen as server on %s:%u "
                                            "(port in use or address not on this host)",
                                            m_serverAddress.IPAddress(), m_serverAddress.Service()));
        m_server->Destroy();
        m_server = nullptr;
        return;
    }
    SetStatusText("Listening as server", 0);
    m_server->SetEventHandler(*this, ID_SOCKET_SERVER);
    m_server->SetNotify(kSocketNotifyFlags);
    m_server->Notify(true);
}

void CtrlWin::OnDisconnect(wxCommandEvent& /*event*/)
{
    if (m_serverConnection) {
        if (m_serverConnection->IsConnected())
            m_serverConnection->Close();
        m_serverConnection->Destroy();
        wxLogMessage("Server: connection lost");
        m_serverHasClient = false;
    }
    if (m_server)
        m_server->Destroy();
    if (m_client) {
        if (m_client->IsConnected())
            m_client->Close();
        m_client->Destroy();
        wxLogMessage("Client: connection lost");
    }
    m_clientActive = false;
    // A later client run starts afresh instead of reporting the loss of a
    // connection that Disconnect already ended.
    m_clientConnected = false;
    m_serverConnection = nullptr;
    m_server = nullptr;
    m_client = nullptr;
    SetStatusText("", 0);
    EnableIdleControls(true);
}

SendTarget CtrlWin::GetSendSocket()
{
    if (m_serverConnection)
        return {m_serverConnection, "Error writing to client"};
    if (m_client && m_client->IsConnected())
        return {m_client, "Error writing to server"};
    return {nullptr, nullptr};
}

// A slow peer may hold the window up for at most `timeoutMs` per write;
// what it has not taken by then is reported as not sent.
bool CtrlWin::WriteToPeer(const SendTarget& target, const char* data, size_t length, long timeoutMs)
{
    wxSocketBase* socket = target.socket;
    size_t sent = 0;
    bool failed = false;
    wxStopWatch clock;
    while (sent < length && !failed) {
        socket->Write(data + sent, static_cast<wxUint32>(length - sent));
        const size_t taken = socket->LastWriteCount();
        sent += taken;
        if (sent == length)
            break;
        const bool wouldBlock = taken > 0 || socket->LastError() == wxSOCKET_WOULDBLOCK ||
                                socket->LastError() == wxSOCKET_NOERROR;
        const long left = timeoutMs - clock.Time();
        failed = !wouldBlock || left <= 0 || !WaitWritable(socket->GetSocket(), left);
    }
    if (!failed)
        return true;
    if (sent == 0)
        wxLogMessage("%s", target.writeErrorLine);
    else
        wxLogMessage("%s",
                     wxString::Format("%s: only %lu of %lu bytes were sent", target.writeErrorLine,
                                      static_cast<unsigned long>(sent), static_cast<unsigned long>(length)));
    return false;
}
