// The server role over TCP: listening on one of this host's addresses,
// serving one client at a time, reading what it sends, and listening again
// when it leaves.
#ifndef QUILLON_ENGINE_TCPSERVERROLE_H
#define QUILLON_ENGINE_TCPSERVERROLE_H

#include "ListenAddress.h"
#include "Role.h"
#include "TlsStream.h"

#include "../tls/TlsContext.h"

#include <wx/socket.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class TcpServerRole : public Role
{
public:
    // The identifiers the sockets' events carry.
    static constexpr int kListenerId = 6006;
    static constexpr int kConnectionId = 6007;

    // With a TLS context, every client speaks TLS with it.
    TcpServerRole(RoleEvents& events, ListenIp ip, const wxString& port, TlsContext tls = TlsContext());
    ~TcpServerRole() override;

    bool Start() override;
    void Stop() override;
    SendTarget Target() override;
    bool KeepsReceived() const override { return false; }

    // A client is served whose address is known.
    bool HasClient() const { return m_hasClient; }
    wxSocketServer* Listener() const { return m_listener; }
    wxSocketBase* Connection() const { return m_connection; }

private:
    // Listens where the address chosen now and the port say; false (and
    // said) when it cannot.
    bool Listen();
    void OnListenerEvent(wxSocketEvent& event);
    void OnConnectionEvent(wxSocketEvent& event);
    void Accept();
    // Logs who the accepted client is and shows it in the status.
    void AnnounceClient(wxSocketBase& accepted);
    // Reads what the client has sent, one block of at most 2048 bytes per
    // read, as long as data waits and the read budget allows.
    void ReadBlocks();
    void Take(wxSocketBase* connection, const char* bytes, size_t n);
    // The client left: both sockets go, and the role listens again.
    void ClientLost();
    // The client's TLS handshake failed (`why` says how): its connection
    // goes, in one line, and the role listens again.
    void TlsFailed();
    void OnHandshakeTime(wxTimerEvent& event);
    // Closes the connection and the listening socket; listens again if asked.
    void DropClient(bool listenAgain);
    // The status texts of TLS say so.
    wxString Over(const wxString& status) const;

    RoleEvents& m_events;
    ListenIp m_ip;
    wxString m_port;
    wxSocketServer* m_listener = nullptr;
    wxSocketBase* m_connection = nullptr;
    bool m_hasClient = false;
    TlsContext m_tls;                    // not ok(): plain TCP
    std::unique_ptr<TlsStream> m_stream; // TLS on the connection
    wxTimer m_handshakeTime;
    char m_buffer[2049];
    std::vector<char> m_wire = std::vector<char>(TlsStream::kWireRead); // reads over TLS
};

#endif
