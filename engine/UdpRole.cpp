/*
 * Runs the life of a UDP role's socket. MakeChannel ties a new channel's callbacks to the role,
 * the derived role opens it, and Opened takes it over; CloseChannel makes the last reports and
 * lets it go. In between, Tick logs by how much the channel's drop count has grown.
 */
#include "UdpRole.h"

#include <wx/log.h>

namespace {

// Reports that could come with every datagram come at most this often.
const auto kReportInterval = std::chrono::seconds(1);

} // namespace

UdpRole::UdpRole(RoleEvents& events, int receiveBuffer, const char* writeErrorLine)
    : m_events(events),
      m_receiveBuffer(receiveBuffer),
      m_writeErrorLine(writeErrorLine)
{}

std::unique_ptr<DatagramChannel> UdpRole::MakeChannel()
{
    // The handlers hold a bare pointer to the role, so the channel must not outlive it.
    DatagramChannel::Handlers handlers;
    handlers.received = [this](const std::string& bytes, const Endpoint& from) { OnDatagram(bytes, from); };
    handlers.refused = [this] { OnRefused(); };
    handlers.failed = [this](size_t bytes, const std::string& reason) { OnFailed(bytes, reason); };
    return std::make_unique<DatagramChannel>(std::move(handlers));
}

void UdpRole::Opened(std::unique_ptr<DatagramChannel> channel)
{
    m_channel = std::move(channel);
    // Drops are counted per channel: the old channel's total must not be subtracted from the new
    // one's.
    m_dropsReported = 0;
    ReportReceiveBuffer();
}

void UdpRole::CloseChannel()
{
    if (!m_channel)
        return;
    // Called directly, past the interval Tick keeps; both reports read the channel, so they come
    // before the reset.
    ReportDroppedDatagrams();
    if (m_channel->Pending() > 0)
        PeerWriter::LogNotSent(m_writeErrorLine, m_channel->Pending(), "the socket was closed");
    m_channel.reset();
}

void UdpRole::Tick()
{
    // The time moves only when a report is logged, so the first drop after a quiet second is told
    // at the next tick.
    if (std::chrono::steady_clock::now() - m_dropsReportedAt >= kReportInterval)
        ReportDroppedDatagrams();
}

// Linux grants at most net.core.rmem_max; a burst beyond what it granted is
// dropped, and the user should know why before it happens.
void UdpRole::ReportReceiveBuffer() const
{
    const int granted = m_channel->ReceiveBuffer();
    if (granted < m_receiveBuffer)
        wxLogMessage("%s", wxString::Format("UDP receive buffer: %d bytes, less than the %d asked for (the "
                                            "system's limit; on Linux, net.core.rmem_max)",
                                            granted, m_receiveBuffer));
}

void UdpRole::OnFailed(size_t bytes, const std::string& reason)
{
    if (bytes == 0)
        wxLogMessage("%s", "Error: receiving a datagram failed (" + wxString::FromUTF8(reason) + ")");
    else
        PeerWriter::LogNotSent(m_writeErrorLine, bytes, wxString::FromUTF8(reason));
}

void UdpRole::ReportDroppedDatagrams()
{
    if (!m_channel || !m_channel->CountsDrops())
        return;
    const uint32_t dropped = m_channel->Dropped();
    if (dropped == m_dropsReported)
        return;
    // Unsigned subtraction stays right when the count wraps: 4294967290 told and 4 now gives 10
    // more.
    const uint32_t more = dropped - m_dropsReported;
    m_dropsReported = dropped;
    m_dropsReportedAt = std::chrono::steady_clock::now();
    wxLogMessage(
        "%s", wxString::Format(more == 1 ? "%lu datagram was dropped by the system (receive buffer full)"
                                         : "%lu datagrams were dropped by the system (receive buffer full)",
                               static_cast<unsigned long>(more)));
}
