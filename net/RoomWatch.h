// Tells, straight from the event loop, when a socket has room for more
// bytes. The toolkit's own notice of room is a queued event, and GTK gets
// to queued events only when it has nothing else to do: while the log
// window's text is being laid out, which can take many seconds after a burst
// of long lines, the notice waits, and the bytes with it. A watch on the
// socket's descriptor is called as soon as the socket has room, whatever
// else the window is doing.
//
// Windows has no such watch, and needs none: there the toolkit handles its
// queued events before every message, so the socket's own notice comes in
// time. There a RoomWatch does nothing.
#ifndef QUILLON_NET_ROOMWATCH_H
#define QUILLON_NET_ROOMWATCH_H

#include <wx/evtloopsrc.h>
#include <wx/socket.h>

#include <functional>
#include <memory>

class RoomWatch
#if wxUSE_EVENTLOOP_SOURCE
    : private wxEventLoopSourceHandler
#endif
{
public:
    // `room` runs each time the watched socket has room, until Stop; it may
    // call Stop itself.
    explicit RoomWatch(std::function<void()> room);
    ~RoomWatch();
    RoomWatch(const RoomWatch&) = delete;
    RoomWatch& operator=(const RoomWatch&) = delete;

    // Watches `socket` (and no other) until Stop. The socket must not be
    // closed while it is watched.
    void Watch(wxSocketBase* socket);
    void Stop();
    bool Watching() const;

private:
#if wxUSE_EVENTLOOP_SOURCE
    void OnReadWaiting() override {}
    void OnWriteWaiting() override
    {
        m_room();
    }
    void OnExceptionWaiting() override {}

    std::unique_ptr<wxEventLoopSource> m_source;
    wxSOCKET_T m_watched = wxSOCKET_T(-1);
#endif
    std::function<void()> m_room;
};

#endif
