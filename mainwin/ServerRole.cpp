// The server role: accepting one client at a time, reading what it sends,
// and listening again when it leaves.
#include "CtrlWin.h"

#include <wx/log.h>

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
            wxLogMessage("Server: connection lost");
        }
        m_serverConnection = accepted;
        wxLogMessage("Server: connection established");
        accepted->SetEventHandler(*this, ID_SOCKET_BASE);
        accepted->SetNotify(kSocketNotifyFlags);
        accepted->Notify(true);

        wxIPV4address peer;
        if (accepted->GetPeer(peer)) {
            wxLogMessage("%s", wxString::Format("Server: new connection from client %s:%d", peer.IPAddress(),
                                                static_cast<int>(peer.Service())));
            SetStatusText("Connected to client " + peer.IPAddress(), 0);
            m_serverHasClient = true;
        } else {
            wxLogMessage("Server: new connection from unknown client");
        }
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

void CtrlWin::OnSocketBase(wxSocketEvent& event)
{
    if (!m_serverConnection || event.GetEventObject() != m_serverConnection)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT: {
        m_serverConnection->Read(m_serverBuffer, sizeof m_serverBuffer - 1);
        const size_t n = m_serverConnection->LastReadCount();
        if (n == 0)
            return; // nothing arrived: nothing to log or record
        RecordReceivedBlock(std::string(m_serverBuffer, n));
        break;
    }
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
        if (m_serverRadio->GetValue())
            StartListening();
        break;
    default:
        break;
    }
}
