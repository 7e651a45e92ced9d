#include "OutgoingQueue.h"

OutgoingQueue::Result OutgoingQueue::Send(const std::string& message, const Writer& write, bool bounded)
{
    // The bound is on what waits behind bytes already waiting: a message
    // that finds nothing waiting is taken whatever its size.
    if (bounded && Refuses(message.size()))
        return {Outcome::refused, 0};
    if (m_pending > 0) {
        // Earlier bytes are still waiting; this message goes after them.
        m_chunks.push_back(message);
        m_pending += message.size();
        return {Outcome::queued, 0};
    }
    size_t taken = 0;
    while (taken < message.size()) {
        const Written written = write(message.data() + taken, message.size() - taken);
        if (written.failed)
            return {Outcome::failed, taken};
        if (written.taken == 0)
            break; // the socket is full for now
        taken += written.taken;
    }
    if (taken == message.size())
        return {Outcome::sent, taken};
    m_chunks.push_back(message.substr(taken));
    m_pending = message.size() - taken;
    return {Outcome::queued, taken};
}

bool OutgoingQueue::Flush(const Writer& write, size_t& lost)
{
    lost = 0;
    if (WriteWaiting(write))
        return true;
    lost = Clear();
    return false;
}

size_t OutgoingQueue::Clear()
{
    const size_t dropped = m_pending;
    m_chunks.clear();
    m_frontOffset = 0;
    m_pending = 0;
    return dropped;
}

bool OutgoingQueue::WriteWaiting(const Writer& write)
{
    while (!m_chunks.empty()) {
        const std::string& front = m_chunks.front();
        const Written written = write(front.data() + m_frontOffset, front.size() - m_frontOffset);
        if (written.failed)
            return false;
        if (written.taken == 0)
            return true; // full again; the next flush goes on from here
        m_frontOffset += written.taken;
        m_pending -= written.taken;
        if (m_frontOffset == front.size()) {
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    return true;
}
