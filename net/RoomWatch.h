// Tells, straight from the event loop, when a socket has room for more
// bytes. The toolkit's own notice of room is a queued event, and GTK gets
// to queued events only when it has nothing else to do: while the log
// window's text is being laid out, which can take many seconds after a burst
// of long lines, the notice waits, and the bytes with it. A watch on the
// socket's descriptor (a SocketWatch asked for room only) is called as soon
// as the socket has room, whatever else the window is doing.
//
// Windows has no such watch, and needs none: there the toolkit handles its
// queued events before every message, so the socket's own notice comes in
// time. There a RoomWatch does nothing.
#ifndef QUILLON_NET_ROOMWATCH_H
#define QUILLON_NET_ROOMWATCH_H

#include "SocketWatch.h"

#include <wx/socket.h>

#include <functional>
#include <memory>

class RoomWatch
{
public:
    // `room` runs each time the watched socket has room, until Stop; it may
    // call Stop itself.
    explicit RoomWatch(std::function<void()> room);
    ~RoomWatch();
    RoomWatch(const RoomWatch&) = delete;
    RoomWatch& operator=(const RoomWatch&) = delete;

    // Watches `socket` (and no other) until Stop. Its owner stops the watch
    // before it closes or destroys the socket; a descriptor the toolkit
    // closes meanwhile (at the peer's end) does no harm.
    void Watch(wxSocketBase* socket);
    void Stop();
    bool Watching() const { return m_watched >= 0; }

private:
    std::function<void()> m_room;
    std::unique_ptr<SocketWatch> m_watch;
    int m_watched = -1;                     // the watch's own descriptor
    wxSocketBase* m_socket = nullptr;       // the socket watched
    wxSOCKET_T m_socketFd = wxSOCKET_T(-1); // and its descriptor then
};

#endif
