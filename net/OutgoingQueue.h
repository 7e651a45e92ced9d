// The bytes handed over for one connection that its socket has not taken
// yet. A write takes what the socket accepts at once and never waits; the
// rest leaves on later flushes, as the socket drains. A message is queued
// whole or refused whole, so the peer never sees one cut short followed by
// later ones.
#ifndef QUILLON_NET_OUTGOINGQUEUE_H
#define QUILLON_NET_OUTGOINGQUEUE_H

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

class OutgoingQueue
{
public:
    // What one non-waiting write did: the bytes the socket took, and whether
    // it failed for good (the connection is broken) rather than being full.
    struct Written
    {
        size_t taken;
        bool failed;
    };
    using Writer = std::function<Written(const char* data, size_t length)>;

    // How a message handed over fared.
    enum class Outcome
    {
        sent,    // the socket took all of it
        queued,  // what the socket did not take yet waits here
        refused, // bytes wait already, and with these more than the limit
                 // would: none of it is queued
        failed   // the connection is broken: nothing more of it goes out
    };
    struct Result
    {
        Outcome outcome;
        size_t taken; // bytes of this message the socket took at once
    };

    // 16 MB: far more than any socket buffer, little beside the window.
    static constexpr size_t kDefaultLimit = size_t{16} * 1024 * 1024;

    explicit OutgoingQueue(size_t limit = kDefaultLimit)
        : m_limit(limit)
    {}

    // Writes what the socket takes of `message` after anything already
    // waiting, and keeps the rest. An unbounded message is never refused:
    // what must reach the peer whole whatever waits (a TLS record).
    Result Send(const std::string& message, const Writer& write, bool bounded = true);
    // Whether a message of `size` bytes would be refused now.
    bool Refuses(size_t size) const { return m_pending > 0 && m_pending + size > m_limit; }
    // Writes what the socket takes of the waiting bytes. Returns false when
    // the connection broke; the bytes left are then dropped and counted in
    // `lost`.
    bool Flush(const Writer& write, size_t& lost);
    // Drops every waiting byte (the connection ended); returns how many.
    size_t Clear();

    size_t Pending() const { return m_pending; }
    size_t Limit() const { return m_limit; }

private:
    // Writes from the front while the socket takes bytes.
    bool WriteWaiting(const Writer& write);

    size_t m_limit;
    std::deque<std::string> m_chunks; // the front one is partly written
    size_t m_frontOffset = 0;
    size_t m_pending = 0;
};

#endif
