// The server role over UDP: a socket bound to one of this host's
// addresses, which anyone may send to. It answers whoever sent last.
#ifndef QUILLON_ENGINE_UDPSERVERROLE_H
#define QUILLON_ENGINE_UDPSERVERROLE_H

#include "RecentSenders.h"
#include "UdpRole.h"

#include <optional>

class UdpServerRole : public UdpRole
{
public:
    UdpServerRole(RoleEvents& events, Endpoint local, int receiveBuffer);
    ~UdpServerRole() override;

    bool Start() override;
    void Stop() override;
    SendTarget Target() override;
    bool KeepsReceived() const override { return false; }

    // Where the role's messages go: the last sender, if any.
    const std::optional<Endpoint>& LastSender() const { return m_lastSender; }
    const RecentSenders& Senders() const { return m_senders; }

private:
    void OnDatagram(const std::string& bytes, const Endpoint& from) override;

    Endpoint m_local;
    RecentSenders m_senders;
    std::optional<Endpoint> m_lastSender;
};

#endif
