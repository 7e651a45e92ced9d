// Tells, through the toolkit's event loop, when a socket has something to
// read (a datagram, or an error the system reports) and, while asked, when
// it has room to send again. On Linux that is the toolkit's own watch of a
// descriptor; on Windows the system posts a message to a hidden window.
// The callbacks run on the GUI thread, from the event loop.
#ifndef QUILLON_NET_SOCKETWATCH_H
#define QUILLON_NET_SOCKETWATCH_H

#include "DatagramSocket.h"

#include <functional>
#include <memory>

class SocketWatch
{
public:
    using Ready = std::function<void()>;

    // `refused`: the system said, with its notice rather than on a read,
    // that the peer's port is unreachable (Wine does so).
    SocketWatch(DatagramSocket::Handle handle, Ready readable, Ready writable, Ready refused);
    ~SocketWatch();
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // What to tell from now on; nothing until the first call.
    void Watch(bool reading, bool writing);

    struct Impl; // the system's part, opaque

private:
    std::unique_ptr<Impl> m_impl;
};

#endif
