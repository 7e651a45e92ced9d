// Writing to the connected peer without ever waiting for it. Every sender
// (Send Once, Send T=1sec, the loaded messages) hands its bytes over here;
// what the socket cannot take at once leaves as soon as it has room, while
// the window goes on: on a watch of the socket kept while bytes wait, and on
// the socket's own output notification (its owner calls Flush). A peer that
// does not read costs no wake-ups.
#ifndef QUILLON_NET_PEERWRITER_H
#define QUILLON_NET_PEERWRITER_H

#include "DatagramChannel.h"
#include "OutgoingQueue.h"
#include "RoomWatch.h"

#include <wx/socket.h>

#include <functional>
#include <optional>
#include <string>

// Where a message goes and what to log when writing it fails.
struct SendTarget
{
    SendTarget(wxSocketBase* connection, const char* line)
        : socket(connection),
          writeErrorLine(line)
    {}
    SendTarget(DatagramChannel* channel, const char* line, std::optional<Endpoint> destination)
        : writeErrorLine(line),
          datagrams(channel),
          to(std::move(destination))
    {}

    wxSocketBase* socket = nullptr; // a TCP connection to send on, or null
    const char* writeErrorLine;
    // What a message becomes on the connection (TLS records); none: the
    // bytes go as they are.
    std::function<std::string(const std::string& bytes)> seal;
    // Over UDP: the socket, and the datagram's destination (none for the
    // peer a client's socket is connected to).
    DatagramChannel* datagrams = nullptr;
    std::optional<Endpoint> to;

    // Whether there is anyone to send to.
    explicit operator bool() const { return socket || datagrams; }
};

class PeerWriter
{
public:
    explicit PeerWriter(size_t limit = OutgoingQueue::kDefaultLimit);

    // Hands `bytes` over for the connection `target`; failures are logged
    // with its write-error line. False when the connection is broken. A
    // message that would take the bytes waiting past the bound is refused
    // whole, before it is sealed.
    bool Send(const SendTarget& target, const std::string& bytes);
    // Bytes that must reach the peer whole and in their place, whatever
    // waits: the records a TLS session makes of its own (its handshake, its
    // alerts, its close).
    bool Pass(const SendTarget& target, const std::string& wire);
    // Writes what waits, as far as the socket takes it now.
    void Flush();
    // The connection's socket is about to close: it is watched no more.
    // ConnectionEnded must follow.
    void StopWatching() { m_room.Stop(); }
    // The connection went away: whatever still waits is dropped, and said so.
    void ConnectionEnded();

    size_t Pending() const { return m_queue.Pending(); }
    // Whether the socket is being watched for room (never when nothing
    // waits: a writable socket would wake the loop at every turn).
    bool WatchingForRoom() const { return m_room.Watching(); }

    // "Error writing to client: 12 bytes not sent (why)".
    static void LogNotSent(const char* writeErrorLine, size_t bytes, const wxString& why);

private:
    // One message as one datagram; a datagram that does not go is said, and
    // the role goes on.
    static void SendDatagram(const SendTarget& target, const std::string& bytes);
    static void LogNotQueued(const char* writeErrorLine, size_t bytes, size_t pending, size_t limit);
    // Writes or queues `wire` for the connection of `target`.
    bool Deliver(const SendTarget& target, const std::string& wire, size_t shown, bool bounded);
    // The socket is watched for room exactly while bytes wait for it.
    void WatchWhileWaiting();

    OutgoingQueue m_queue;
    SendTarget m_target{nullptr, nullptr}; // the connection the waiting bytes are for
    RoomWatch m_room;
};

#endif
