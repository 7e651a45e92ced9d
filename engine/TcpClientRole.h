// The client role over TCP, driven by the tick: it polls its socket instead
// of taking its notices, and tries to connect once a second until the
// server answers, and again after the connection is lost.
#ifndef QUILLON_ENGINE_TCPCLIENTROLE_H
#define QUILLON_ENGINE_TCPCLIENTROLE_H

#include "Role.h"
#include "ServerAddress.h"

#include <wx/socket.h>
#include <wx/timer.h>

class TcpClientRole : public Role
{
public:
    TcpClientRole(RoleEvents& events, const wxString& host, const wxString& port, Resolver& resolver);
    ~TcpClientRole() override;

    bool Start() override;
    void Stop() override;
    SendTarget Target() override;
    void Tick() override;
    bool TickHasWork() const override { return true; }
    bool KeepsReceived() const override { return true; }

    // The tick has seen the connection established (and not lost yet).
    bool Connected() const { return m_connected; }
    wxSocketClient* Socket() const { return m_socket; }
    // How many attempts were made, to take turns over a name's addresses.
    unsigned Attempts() const { return m_attempts; }

private:
    // Reads what the server has sent, one block of at most 2047 bytes per
    // read, as long as data waits and the step's time allows; true if any
    // came.
    bool ReadBlocks();
    void OnReadAgain(wxTimerEvent& event);
    void ReadAgain();
    void TryToConnect();
    // Connects to the next of `addresses`, taking turns over them.
    void ConnectTo(const std::vector<IpAddress>& addresses, unsigned short port);
    void OnSocketEvent(wxSocketEvent& event);

    RoleEvents& m_events;
    ServerAddress m_server;
    wxSocketClient* m_socket = nullptr;
    bool m_connected = false;
    int m_reconnectTicks = 0;
    unsigned m_attempts = 0;
    wxTimer m_readAgain; // reads sooner than the next tick while data keeps coming
    char m_buffer[2048];
};

#endif
