/*
 * Carries messages to the peer by one of two routes. Datagrams go straight to their channel, one
 * message each, and leave the queue and m_target alone. Stream bytes, sealed first if the target
 * asks for it, pass through Deliver into the queue, which writes what the socket takes and keeps
 * the rest. m_target remembers whose bytes wait, so that a later Flush or ConnectionEnded knows
 * the socket and the line to log; that line is kept as a bare pointer and must outlive the wait.
 */
#include "PeerWriter.h"

#include <wx/log.h>

namespace {

// The writer holds the bare socket pointer, so it is made afresh for each queue call and not kept.
OutgoingQueue::Writer WriterFor(wxSocketBase* socket)
{
    return [socket](const char* data, size_t length) {
        socket->Write(data, static_cast<wxUint32>(length));
        const size_t taken = socket->LastWriteCount();
        // A full socket reports "would block", or nothing at all, and takes
        // nothing; any other error means the connection is broken.
        const wxSocketError error = socket->LastError();
        const bool full = error == wxSOCKET_WOULDBLOCK || error == wxSOCKET_NOERROR;
        // A write that took something counts as progress even if it also reported an error: with
        // 300 of 1000 bytes taken, the queue asks again for the other 700, and that call tells
        // full from broken.
        return OutgoingQueue::Written{taken, taken == 0 && !full};
    };
}

} // namespace

PeerWriter::PeerWriter(size_t limit)
    : m_queue(limit),
      m_room([this] { Flush(); })
{}

bool PeerWriter::Send(const SendTarget& target, const std::string& bytes)
{
    if (target.datagrams) {
        SendDatagram(target, bytes);
        return true;
    }
    if (!target.seal)
        return Deliver(target, bytes, bytes.size(), true);
    // A sealed message cannot be dropped once sealed: the records after it
    // would not decrypt. The bound is asked first.
    if (m_target.socket == target.socket && m_queue.Refuses(bytes.size())) {
        LogNotQueued(target.writeErrorLine, bytes.size(), m_queue.Pending(), m_queue.Limit());
        // True although nothing was sent: the result speaks of the connection, which still stands.
        return true;
    }
    // Unbounded, as the bound was asked above with the unsealed size. With a limit of 100 and 60
    // waiting, a message of 40 passes, and whatever sealing adds may take the queue past 100.
    return Deliver(target, target.seal(bytes), bytes.size(), false);
}

bool PeerWriter::Pass(const SendTarget& target, const std::string& wire)
{
    return Deliver(target, wire, wire.size(), false);
}

// `shown` is the size of the message as the sender gave it, for the line
// of a refusal.
bool PeerWriter::Deliver(const SendTarget& target, const std::string& wire, size_t shown, bool bounded)
{
    if (m_target.socket != target.socket) {
        m_queue.Clear(); // bytes for an earlier connection have nowhere to go
        m_room.Stop();
    }
    // Set before WatchWhileWaiting, which watches m_target's socket.
    m_target = target;
    const OutgoingQueue::Result result = m_queue.Send(wire, WriterFor(target.socket), bounded);
    WatchWhileWaiting();
    switch (result.outcome) {
    case OutgoingQueue::Outcome::sent:
    case OutgoingQueue::Outcome::queued: // leaves as soon as the socket has room
        return true;
    case OutgoingQueue::Outcome::refused:
        LogNotQueued(target.writeErrorLine, shown, m_queue.Pending(), m_queue.Limit());
        return true;
    case OutgoingQueue::Outcome::failed:
        break;
    }
    // The queue writes at once only when nothing waited before, so a failure here concerns this
    // message alone. The count taken is of wire bytes, hence wire.size() and not `shown` as the
    // total.
    if (result.taken == 0)
        wxLogMessage("%s", target.writeErrorLine);
    else
        wxLogMessage("%s", wxString::Format("%s: only %lu of %lu bytes were sent", target.writeErrorLine,
                                            static_cast<unsigned long>(result.taken),
                                            static_cast<unsigned long>(wire.size())));
    return false;
}

void PeerWriter::SendDatagram(const SendTarget& target, const std::string& bytes)
{
    DatagramChannel& channel = *target.datagrams;
    // Null stands for the peer the channel is connected to.
    const Endpoint* to = target.to ? &*target.to : nullptr;
    const auto size = static_cast<unsigned long>(bytes.size());
    switch (channel.Send(bytes, to)) {
    case DatagramChannel::Sent::sent:
    case DatagramChannel::Sent::queued:
        return;
    case DatagramChannel::Sent::tooMuch:
        LogNotQueued(target.writeErrorLine, bytes.size(), channel.Pending(), channel.Limit());
        return;
    case DatagramChannel::Sent::tooLarge:
        wxLogMessage("%s", wxString::Format("%s: a message of %lu bytes was not sent: one UDP datagram over "
                                            "%s carries at most %lu bytes",
                                            target.writeErrorLine, size,
                                            channel.family() == IpAddress::Family::v6 ? "IPv6" : "IPv4",
                                            static_cast<unsigned long>(channel.LargestPayload())));
        return;
    case DatagramChannel::Sent::unreachable:
        // Without a destination of its own, the datagram went to the channel's peer, so that is
        // the endpoint named.
        LogNotSent(target.writeErrorLine, bytes.size(),
                   PortUnreachable(to ? *to : channel.Peer().value_or(Endpoint{})));
        return;
    case DatagramChannel::Sent::failed:
        LogNotSent(target.writeErrorLine, bytes.size(), wxString::FromUTF8(channel.Error()));
        return;
    }
}

void PeerWriter::LogNotQueued(const char* writeErrorLine, size_t bytes, size_t pending, size_t limit)
{
    wxLogMessage("%s",
                 wxString::Format("%s: %lu bytes not sent (%lu bytes sent earlier are still waiting "
                                  "for the peer, and at most %lu may wait)",
                                  writeErrorLine, static_cast<unsigned long>(bytes),
                                  static_cast<unsigned long>(pending), static_cast<unsigned long>(limit)));
}

void PeerWriter::Flush()
{
    if (m_queue.Pending() == 0 || !m_target.socket)
        return;
    size_t lost = 0;
    const bool ok = m_queue.Flush(WriterFor(m_target.socket), lost);
    // After a failed flush the queue is already empty, so this ends the watch on the broken
    // socket.
    WatchWhileWaiting();
    if (!ok)
        LogNotSent(m_target.writeErrorLine, lost, "the connection broke");
}

// The target is reset last, because both the watch and the log line still read it.
void PeerWriter::ConnectionEnded()
{
    const size_t dropped = m_queue.Clear();
    WatchWhileWaiting();
    if (dropped > 0)
        LogNotSent(m_target.writeErrorLine, dropped, "the connection ended");
    m_target = {nullptr, nullptr};
}

void PeerWriter::WatchWhileWaiting()
{
    if (m_queue.Pending() > 0)
        m_room.Watch(m_target.socket);
    else
        m_room.Stop();
}

void PeerWriter::LogNotSent(const char* writeErrorLine, size_t bytes, const wxString& why)
{
    // The finished line is passed as an argument to "%s", so a percent sign in `why` is not read
    // as a format.
    wxLogMessage("%s", wxString::Format("%s: %lu bytes not sent (", writeErrorLine,
                                        static_cast<unsigned long>(bytes)) +
                           why + ")");
}
