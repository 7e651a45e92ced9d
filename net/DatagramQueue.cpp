/*
 * Hands datagrams to the sender it is given and keeps those the socket has no room for, oldest
 * first. Send tries the socket directly only while nothing waits; otherwise the datagram joins the
 * end. Flush empties the queue from the front until the sender would block.
 */
#include "DatagramQueue.h"

DatagramQueue::Outcome DatagramQueue::Send(const std::string& bytes, const Endpoint* to, const Sender& send)
{
    if (!m_waiting.empty()) { // even if all that waits is empty datagrams
        // With a limit of 1000 and 900 bytes waiting, 100 more still fit and 101 do not.
        if (m_pending + bytes.size() > m_limit)
            return Outcome::tooMuch;
        Add(bytes, to); // after the ones waiting, to keep the order
        return Outcome::queued;
    }
    switch (send(bytes, to)) {
    case DatagramSocket::Result::done:
        return Outcome::sent;
    case DatagramSocket::Result::wouldBlock:
        Add(bytes, to);
        return Outcome::queued;
    case DatagramSocket::Result::refused:
        return Outcome::refused;
    case DatagramSocket::Result::failed:
        break;
    }
    return Outcome::failed;
}

void DatagramQueue::Flush(const Sender& send, const NotSent& notSent)
{
    while (!m_waiting.empty()) {
        const Waiting& front = m_waiting.front();
        const DatagramSocket::Result result = send(front.bytes, front.to ? &*front.to : nullptr);
        if (result == DatagramSocket::Result::wouldBlock)
            return;
        // Read before the pop destroys what `front` refers to; notSent then finds the queue and
        // its count already in step.
        const size_t size = front.bytes.size();
        m_pending -= size;
        m_waiting.pop_front();
        if (result != DatagramSocket::Result::done)
            notSent(size, result);
    }
}

void DatagramQueue::Add(const std::string& bytes, const Endpoint* to)
{
    m_waiting.push_back({bytes, to ? std::optional<Endpoint>(*to) : std::nullopt});
    m_pending += bytes.size();
}
