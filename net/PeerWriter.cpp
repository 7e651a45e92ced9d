#include "PeerWriter.h"

#include <wx/log.h>

namespace {

OutgoingQueue::Writer WriterFor(wxSocketBase* socket)
{
    return [socket](const char* data, size_t length) {
        socket->Write(data, static_cast<wxUint32>(length));
        const size_t taken = socket->LastWriteCount();
        // A full socket reports "would block", or nothing at all, and takes
        // nothing; any other error means the connection is broken.
        const wxSocketError error = socket->LastError();
        const bool full = error == wxSOCKET_WOULDBLOCK || error == wxSOCKET_NOERROR;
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
    if (m_target.socket != target.socket) {
        m_queue.Clear(); // bytes for an earlier connection have nowhere to go
        m_room.Stop();
    }
    m_target = target;
    const OutgoingQueue::Result result = m_queue.Send(bytes, WriterFor(target.socket));
    WatchWhileWaiting();
    switch (result.outcome) {
    case OutgoingQueue::Outcome::sent:
    case OutgoingQueue::Outcome::queued: // leaves as soon as the socket has room
        return true;
    case OutgoingQueue::Outcome::refused:
        wxLogMessage("%s",
                     wxString::Format("%s: %lu bytes not sent (%lu bytes sent earlier are still waiting "
                                      "for the peer, and at most %lu may wait)",
                                      target.writeErrorLine, static_cast<unsigned long>(bytes.size()),
                                      static_cast<unsigned long>(m_queue.Pending()),
                                      static_cast<unsigned long>(m_queue.Limit())));
        return true;
    case OutgoingQueue::Outcome::failed:
        break;
    }
    if (result.taken == 0)
        wxLogMessage("%s", target.writeErrorLine);
    else
        wxLogMessage("%s", wxString::Format("%s: only %lu of %lu bytes were sent", target.writeErrorLine,
                                            static_cast<unsigned long>(result.taken),
                                            static_cast<unsigned long>(bytes.size())));
    return false;
}

void PeerWriter::Flush()
{
    if (m_queue.Pending() == 0 || !m_target.socket)
        return;
    size_t lost = 0;
    const bool ok = m_queue.Flush(WriterFor(m_target.socket), lost);
    WatchWhileWaiting();
    if (!ok)
        LogNotSent(lost, "the connection broke");
}

void PeerWriter::ConnectionEnded()
{
    const size_t dropped = m_queue.Clear();
    WatchWhileWaiting();
    if (dropped > 0)
        LogNotSent(dropped, "the connection ended");
    m_target = {nullptr, nullptr};
}

void PeerWriter::WatchWhileWaiting()
{
    if (m_queue.Pending() > 0)
        m_room.Watch(m_target.socket);
    else
        m_room.Stop();
}

void PeerWriter::LogNotSent(size_t bytes, const char* why) const
{
    wxLogMessage("%s", wxString::Format("%s: %lu bytes not sent (%s)", m_target.writeErrorLine,
                                        static_cast<unsigned long>(bytes), why));
}
