// The datagrams handed over that the socket had no room for yet: each one
// whole, in order, with its destination, until the socket takes it. The
// bound on what may wait is the byte stream's: a datagram that finds
// nothing waiting is always taken, and none joins the waiting ones if more
// than the bound would then wait.
#ifndef QUILLON_NET_DATAGRAMQUEUE_H
#define QUILLON_NET_DATAGRAMQUEUE_H

#include "DatagramSocket.h"
#include "OutgoingQueue.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

class DatagramQueue
{
public:
    // One non-waiting send of one datagram (to the connected peer when `to`
    // is null).
    using Sender = std::function<DatagramSocket::Result(const std::string& bytes, const Endpoint* to)>;
    // A waiting datagram the system turned down when its turn came.
    using NotSent = std::function<void(size_t bytes, DatagramSocket::Result why)>;

    enum class Outcome
    {
        sent,
        queued,  // it waits for room
        tooMuch, // datagrams wait, and with this one more than the bound would
        refused, // the system reports the peer's port unreachable
        failed   // the system turned it down for another reason
    };

    explicit DatagramQueue(size_t limit = OutgoingQueue::kDefaultLimit)
        : m_limit(limit)
    {}

    Outcome Send(const std::string& bytes, const Endpoint* to, const Sender& send);
    // Sends what waits as far as the socket takes it now; one the system
    // turns down is told to `notSent` and dropped, and the next goes on.
    void Flush(const Sender& send, const NotSent& notSent);

    bool Empty() const { return m_waiting.empty(); }
    size_t Pending() const { return m_pending; }
    size_t Limit() const { return m_limit; }

private:
    struct Waiting
    {
        std::string bytes;
        std::optional<Endpoint> to;
    };
    void Add(const std::string& bytes, const Endpoint* to);

    size_t m_limit;
    std::deque<Waiting> m_waiting;
    size_t m_pending = 0;
};

#endif
