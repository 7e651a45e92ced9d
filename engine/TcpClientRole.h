// The client role over TCP, driven by the tick: it polls its socket instead
// of taking its notices, and tries to connect once a second until the
// server answers, and again after the connection is lost.
#ifndef QUILLON_ENGINE_TCPCLIENTROLE_H
#define QUILLON_ENGINE_TCPCLIENTROLE_H

#include "Role.h"
#include "ServerAddress.h"
#include "TlsStream.h"

#include "../tls/TlsContext.h"

#include <wx/socket.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <vector>

class TcpClientRole : public Role
{
public:
    // With a TLS context, every connection speaks TLS with it: the
    // connection counts as established once the handshake is complete.
    TcpClientRole(RoleEvents& events, const wxString& host, const wxString& port, Resolver& resolver,
                  TlsContext tls = TlsContext());
    ~TcpClientRole() override;

    bool Start() override;
    void Stop() override;
    SendTarget Target() override;
    void Tick() override;
    bool TickHasWork() const override { return true; }
    bool KeepsReceived() const override { return true; }

    // The tick has seen the connection established (and not lost yet); over
    // TLS, its handshake complete.
    bool Connected() const { return m_connected; }
    wxSocketClient* Socket() const { return m_socket; }
    // How many attempts were made, to take turns over a name's addresses.
    unsigned Attempts() const { return m_attempts; }

private:
    void Established();
    // Over TLS, once the socket is connected: starts the handshake, or moves
    // it on with what the server sent; gives it up after its time.
    void Handshake();
    // The handshake failed: said (unless it is the failure said last), and
    // the socket closed; the next attempt comes as after any other.
    void TlsFailed();
    wxString Over(const wxString& status) const;
    // Reads what the server has sent, one block of at most 2047 bytes per
    // read, as long as data waits and for at most `budget`; true if any
    // came.
    bool ReadBlocks(std::chrono::milliseconds budget);
    // One step of reads; while data comes, the next follows soon.
    void ReadStep(std::chrono::milliseconds budget);
    void ReadSoon();
    void QueuedRead();
    void OnReadAgain(wxTimerEvent& event);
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
    wxTimer m_readAgain;       // reads sooner than the next tick while data keeps coming
    bool m_callQueued = false; // a queued step has not come yet
    std::chrono::steady_clock::time_point m_queuedAt{}; // or the last step the timer took
    TlsContext m_tls;                                   // not ok(): plain TCP
    std::unique_ptr<TlsStream> m_stream;
    std::chrono::steady_clock::time_point m_handshakeEnds{};
    wxString m_lastFailure; // not said again until something changes
    char m_buffer[2048];
    std::vector<char> m_wire = std::vector<char>(TlsStream::kWireRead); // reads over TLS
};

#endif
