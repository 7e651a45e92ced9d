// One UDP socket at work beside the window. What arrives is read a bounded
// slice at a time, so that a burst is taken off quickly while the window
// stays live, and handed on datagram by datagram with its sender. What the
// socket cannot take at once waits, each datagram whole and in order, and
// leaves as the socket drains; the bound on what may wait is the one the
// byte stream to a TCP peer has.
#ifndef QUILLON_NET_DATAGRAMCHANNEL_H
#define QUILLON_NET_DATAGRAMCHANNEL_H

#include "DatagramQueue.h"
#include "DatagramSocket.h"
#include "SocketWatch.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Why nothing reaches `peer`, in the words of the log: "port unreachable:
// nothing receives UDP at 127.0.0.1:3000".
wxString PortUnreachable(const Endpoint& peer);

class DatagramChannel : public wxEvtHandler
{
public:
    struct Handlers
    {
        // One datagram, whole, and its sender.
        std::function<void(const std::string& bytes, const Endpoint& from)> received;
        // The system reports the connected peer's port unreachable.
        std::function<void()> refused;
        // A read failed, or a datagram that waited could not be sent:
        // `bytes` not sent (0 for a read), and the reason.
        std::function<void(size_t bytes, const std::string& reason)> failed;
    };

    // How a datagram handed over fared.
    enum class Sent
    {
        sent,
        queued,      // the socket had no room; it leaves as the socket drains
        tooMuch,     // datagrams wait already, and with this one more than the bound would
        tooLarge,    // more than one datagram of the socket's family carries
        unreachable, // the system reports the peer's port unreachable
        failed       // Error() says why
    };

    // How long one slice may read: a burst of thousands of datagrams is
    // taken in a few of them, and the window is served in between.
    static constexpr std::chrono::milliseconds kReadSlice{10};
    // How soon the next slice follows one that left datagrams waiting.
    static constexpr int kReadAgainMilliseconds = 1;

    explicit DatagramChannel(Handlers handlers, size_t limit = OutgoingQueue::kDefaultLimit);
    ~DatagramChannel() override;

    // Opens the socket, bound to `local` (anyone may send to it) or
    // connected to `peer` (only the peer's datagrams come in), with a
    // receive buffer of `receiveBuffer` bytes asked for; false when the
    // system refuses, with the reason in Error().
    bool Bind(const Endpoint& local, int receiveBuffer);
    bool Connect(const Endpoint& peer, int receiveBuffer);
    const std::string& Error() const { return m_socket.Error(); }
    // The receive buffer the system granted.
    int ReceiveBuffer() const { return m_receiveBuffer; }
    // The peer a connected socket sends to.
    const std::optional<Endpoint>& Peer() const { return m_peer; }

    // One datagram to `to`, or to the connected peer when `to` is null.
    Sent Send(const std::string& bytes, const Endpoint* to);
    size_t LargestPayload() const { return DatagramSocket::LargestPayload(m_socket.family()); }
    IpAddress::Family family() const { return m_socket.family(); }
    size_t Pending() const { return m_waiting.Pending(); }
    size_t Limit() const { return m_waiting.Limit(); }

    // The system's count of the datagrams it dropped for want of room in the
    // receive buffer, where it keeps one (CountsDrops).
    bool CountsDrops() const { return m_socket.CountsDrops(); }
    uint32_t Dropped() { return m_socket.Dropped(); }

private:
    bool Started(bool opened, int receiveBuffer);
    void OnReadable();
    void ReadSlice();
    void OnWritable();
    void UpdateWatch();
    DatagramQueue::Sender Sender();

    Handlers m_handlers;
    DatagramSocket m_socket;
    DatagramQueue m_waiting;
    std::optional<Endpoint> m_peer;
    int m_receiveBuffer = 0;
    bool m_reading = true; // watching for data, not in a slice
    bool m_sliceQueued = false;
    wxTimer m_readAgain;
    std::unique_ptr<SocketWatch> m_watch; // last: closes before the socket
};

#endif
