/*
 * Binds a UDP socket to the local endpoint and keeps the endpoint of the latest datagram as the
 * target for replies. Each datagram goes on to the events with its sender, and a sender new to the
 * list is also logged and announced as a ready peer.
 */
#include "UdpServerRole.h"

#include <wx/log.h>

#include <utility>

UdpServerRole::UdpServerRole(RoleEvents& events, Endpoint local, int receiveBuffer)
    : UdpRole(events, receiveBuffer, kWriteToClientError),
      m_local(std::move(local))
{}

UdpServerRole::~UdpServerRole() = default;

bool UdpServerRole::Start()
{
    std::unique_ptr<DatagramChannel> channel = MakeChannel();
    if (!channel->Bind(m_local, m_receiveBuffer)) {
        wxLogMessage("%s", "Error: cannot listen as server on " + BracketedAddress(m_local) + " over UDP (" +
                               wxString::FromUTF8(channel->Error()) + ")");
        return false;
    }
    m_events.Status("Listening as server (UDP)");
    Opened(std::move(channel));
    return true;
}

void UdpServerRole::Stop()
{
    CloseChannel();
    m_lastSender.reset();
}

// Before anyone has sent, there is no one to send to.
SendTarget UdpServerRole::Target()
{
    if (m_channel && m_lastSender)
        return {m_channel.get(), kWriteToClientError, m_lastSender};
    return {nullptr, nullptr};
}

void UdpServerRole::OnDatagram(const std::string& bytes, const Endpoint& from)
{
    // Set before the events are told, so that a reply sent from within them already finds this
    // sender in Target.
    m_lastSender = from;
    const bool newSender = m_senders.Seen(from);
    if (newSender)
        wxLogMessage("%s", "Server: first datagram from client " + BracketedAddress(from));
    m_events.DatagramReceived(bytes, from);
    if (newSender)
        m_events.PeerReady();
}
