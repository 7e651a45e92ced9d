// What the two roles over UDP share. There is no connection: one socket
// serves the role and each datagram is one block, matched, shown, recorded
// and kept on its own. The system's count of the datagrams it had to drop
// is told once a second, as it grows.
#ifndef QUILLON_ENGINE_UDPROLE_H
#define QUILLON_ENGINE_UDPROLE_H

#include "Role.h"

#include "../net/DatagramChannel.h"

#include <chrono>
#include <cstdint>
#include <memory>

class UdpRole : public Role
{
public:
    void Tick() override;
    bool TickHasWork() const override { return true; }

    // The socket, once open.
    DatagramChannel* Channel() const { return m_channel.get(); }

protected:
    // `receiveBuffer`: the receive buffer asked of the system.
    UdpRole(RoleEvents& events, int receiveBuffer, const char* writeErrorLine);

    // A socket whose datagrams come to OnDatagram; open it, then Opened.
    std::unique_ptr<DatagramChannel> MakeChannel();
    void Opened(std::unique_ptr<DatagramChannel> channel);
    // Closes the socket: drops not told yet are told now, and datagrams
    // still waiting for room are counted as not sent.
    void CloseChannel();

    virtual void OnDatagram(const std::string& bytes, const Endpoint& from) = 0;
    // The system says the connected peer's port is unreachable.
    virtual void OnRefused() {}

    RoleEvents& m_events;
    const int m_receiveBuffer;
    const char* const m_writeErrorLine;
    std::unique_ptr<DatagramChannel> m_channel;

private:
    void OnFailed(size_t bytes, const std::string& reason);
    // Says when the system granted less receive buffer than asked for.
    void ReportReceiveBuffer() const;
    void ReportDroppedDatagrams();

    uint32_t m_dropsReported = 0;
    std::chrono::steady_clock::time_point m_dropsReportedAt{};
};

#endif
