// The client role over UDP. Its socket is connected to its one peer, so
// that only the peer's datagrams come in and the system can tell when the
// peer's port is unreachable. There is no handshake: the role is ready as
// soon as the peer's address is known, at once for an address typed as
// digits; until then it is tried again once a second, as a TCP client's
// connection is.
#ifndef QUILLON_ENGINE_UDPCLIENTROLE_H
#define QUILLON_ENGINE_UDPCLIENTROLE_H

#include "ServerAddress.h"
#include "UdpRole.h"

class UdpClientRole : public UdpRole
{
public:
    UdpClientRole(RoleEvents& events, const wxString& host, const wxString& port, Resolver& resolver,
                  int receiveBuffer);
    ~UdpClientRole() override;

    bool Start() override;
    void Stop() override;
    SendTarget Target() override;
    void Tick() override;
    bool KeepsReceived() const override { return true; }

    // The socket is not open yet: the peer's address is still to be found.
    bool Waiting() const { return !m_channel; }

private:
    void SetUp();
    void Open(const IpAddress& address, unsigned short port);
    void OnDatagram(const std::string& bytes, const Endpoint& from) override;
    void OnRefused() override;

    ServerAddress m_server;
    int m_setUpTicks = 0;
    std::chrono::steady_clock::time_point m_refusalReportedAt{};
};

#endif
