// Starting and stopping the two roles, and the choice of the socket that
// every sender writes on.
#include "CtrlWin.h"

#include <wx/log.h>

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

} // namespace

// While a role runs, only Disconnect, the Server IP choice and the sending
// controls stay usable; the role and its address and ports are fixed.
void CtrlWin::EnableIdleControls(bool idle)
{
    m_connectButton->Enable(idle);
    m_disconnectButton->Enable(!idle);
    m_serverRadio->Enable(idle);
    m_clientRadio->Enable(idle);
    m_tcpRadio->Enable(idle);
    m_udpRadio->Enable(idle);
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
    m_clientServerIp = ip;
    m_clientServerPort = port;
    if (UdpSelected()) {
        StartUdpClient();
        return;
    }
    SetStatusText("Connecting as client to " + HostAndPort(ip, port), 0);
    m_client = new wxSocketClient(wxSOCKET_NONE);
    m_client->SetFlags(wxSOCKET_NOWAIT);
    m_client->SetEventHandler(*this, ID_SOCKET_CLIENT);
    m_client->SetNotify(wxSOCKET_OUTPUT_FLAG);
    m_client->Notify(true);
    m_clientActive = true;
    UpdateTick();
}

void CtrlWin::StartListening()
{
    const wxString ip = m_hostIps[m_serverIpChoice->GetSelection()];
    IpAddress address;
    if (!IpAddress::FromText(ip.utf8_string(), address)) {
        wxLogMessage("%s", "Error in setting server ip address: " + ip);
        return;
    }
    wxIPV4address portOnly; // reads a port number or a service name
    if (!portOnly.Service(m_serverPortText->GetValue())) {
        wxLogMessage("Error in setting server ip/port");
        return;
    }
    // Port 0 would have the system pick a port that nobody is told about.
    const unsigned short port = portOnly.Service();
    if (port == 0) {
        wxLogMessage("Error: cannot listen on port 0; choose a Server Port from 1 to 65535");
        return;
    }
    if (UdpSelected()) {
        StartUdpServer(address, port);
        return;
    }
    const std::unique_ptr<wxIPaddress> where = address.ToWx(port);
    m_server = new wxSocketServer(*where, kListenFlags);
    if (!m_server->IsOk()) {
        // Port in use, or an address that is not this host's: say so rather
        // than claim to listen.
        wxLogMessage("%s", "Error: cannot listen as server on " +
                               HostAndPort(ip, wxString::Format("%u", port)) +
                               " (port in use or address not on this host)");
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
    StopUdp();
    ConnectionEnded();
    m_resolver.Cancel(); // a lookup still under way is of no use any more
    m_clientReadAgain.Stop();
    m_clientActive = false;
    // A later client run starts afresh instead of reporting the loss of a
    // connection that Disconnect already ended.
    m_clientConnected = false;
    m_serverConnection = nullptr;
    m_server = nullptr;
    m_client = nullptr;
    SetStatusText("", 0);
    EnableIdleControls(true);
    UpdateTick();
}

SendTarget CtrlWin::GetSendSocket()
{
    if (m_serverConnection)
        return {m_serverConnection, "Error writing to client"};
    if (m_client && m_client->IsConnected())
        return {m_client, "Error writing to server"};
    // Over UDP the server answers whoever sent last; before anyone has,
    // there is no one to send to.
    if (m_udp && m_udpServing && m_udpLastSender)
        return {m_udp.get(), "Error writing to client", m_udpLastSender};
    if (m_udp && !m_udpServing)
        return {m_udp.get(), "Error writing to server", std::nullopt};
    return {nullptr, nullptr};
}

void CtrlWin::ConnectionEnded()
{
    m_loadedRun.Stop();
    StopAnswering("the connection ended");
    m_writer.ConnectionEnded();
}
