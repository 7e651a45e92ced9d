// The server role: accepting one client at a time, reading what it sends,
// and listening again when it leaves.
#include "CtrlWin.h"

#include <wx/log.h>

#include <chrono>

void CtrlWin::OnSocketServer(wxSocketEvent& event)
{
    // Events queued before Disconnect or a re-listen name a socket that is
    // gone; only the pointers are compared, the object may be deleted.
    if (!m_server || event.GetEventObject() != m_server)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT:
        wxLogMessage("Server: input");
        break;
    case wxSOCKET_CONNECTION: {
        if (m_serverHasClient)
            return; // one client at a time; the newcomer waits unaccepted
        wxLogMessage("Server: incomming connection");
        wxSocketBase* accepted = m_server->Accept(false);
        if (!accepted)
            return;
        // A client whose address could not be read does not block newcomers;
        // when one takes its place, the old connection is closed, and said so.
        if (m_serverConnection) {
            m_serverConnection->Destroy();
            m_serverConnection = nullptr;
            wxLogMessage("Server: connection lost");
            ConnectionEnded();
        }
        m_serverConnection = accepted;
        wxLogMessage("Server: connection established");
        accepted->SetEventHandler(*this, ID_SOCKET_BASE);
        // Output readiness too: bytes waiting for this client leave as soon
        // as it has room for them.
        accepted->SetNotify(kSocketNotifyFlags | wxSOCKET_OUTPUT_FLAG);
        accepted->Notify(true);
        AnnounceClient(*accepted);
        break;
    }
    case wxSOCKET_LOST:
        // A failing listening socket says nothing about the client being
        // served on its own connection, which goes on until it is lost itself.
        if (m_serverConnection)
            return;
        wxLogMessage("Server: connection lost");
        SetStatusText("", 0);
        m_serverHasClient = false;
        break;
    default:
        break;
    }
}

// The peer is read into an address of either family; IPv6 ones are shown
// in brackets where a port follows.
void CtrlWin::AnnounceClient(wxSocketBase& accepted)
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
    SetStatusText("Connected to client " + ip, 0);
    m_serverHasClient = true;
}

void CtrlWin::OnSocketBase(wxSocketEvent& event)
{
    if (!m_serverConnection || event.GetEventObject() != m_serverConnection)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT:
        ReadServerBlocks();
        break;
    case wxSOCKET_OUTPUT:
        m_writer.Flush();
        break;
    case wxSOCKET_CONNECTION:
        wxLogMessage("Server: incomming connection");
        break;
    case wxSOCKET_LOST:
        wxLogMessage("Server: connection lost");
        SetStatusText("", 0);
        if (m_serverConnection->IsConnected())
            m_serverConnection->Close();
        m_serverConnection->Destroy();
        if (m_server)
            m_server->Destroy();
        m_serverHasClient = false;
        m_server = nullptr;
        m_serverConnection = nullptr;
        ConnectionEnded();
        if (m_serverRadio->GetValue())
            StartListening();
        break;
    default:
        break;
    }
}

// Each read is one block: one "<< " line, one record. One notice of input
// reads on for the step's budget: the toolkit hands socket notices over only
// when it has nothing else to do, after laying out and drawing the window,
// and a block a notice would hold a flood to a few hundred kilobytes a
// second. Every read asks for the next notice, so what the budget leaves
// is read at the next one.
void CtrlWin::ReadServerBlocks()
{
    wxSocketBase* const connection = m_serverConnection;
    const auto until = std::chrono::steady_clock::now() + kReadBudget;
    do {
        connection->Read(m_serverBuffer, sizeof m_serverBuffer - 1);
        const size_t n = connection->LastReadCount();
        if (n == 0)
            return; // nothing (more) arrived: nothing to log or record
        RecordReceivedBlock(std::string(m_serverBuffer, n));
        // Answering may have ended the connection.
    } while (m_serverConnection == connection && std::chrono::steady_clock::now() < until);
}
