#include "RoomWatch.h"

#include <utility>

#ifndef __WINDOWS__
#include <fcntl.h>
#include <unistd.h>
#endif

RoomWatch::RoomWatch(std::function<void()> room)
    : m_room(std::move(room))
{}

RoomWatch::~RoomWatch()
{
    Stop();
}

#ifndef __WINDOWS__

// The watch is on a duplicate of the socket's descriptor, its own: the
// toolkit closes the socket's descriptor itself as soon as it sees the peer's
// end, before its owner hears of it, and a watch on a closed descriptor
// would spin (GTK) or fail to be removed (the console loop), or watch
// whatever socket is given that number next. A socket that has no
// descriptor any more is not watched.
void RoomWatch::Watch(wxSocketBase* socket)
{
    const wxSOCKET_T fd = socket ? socket->GetSocket() : wxSOCKET_T(-1);
    if (Watching() && socket == m_socket && fd == m_socketFd)
        return;
    Stop();
    if (fd == wxSOCKET_T(-1))
        return;
    m_watched = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
    if (m_watched < 0)
        return;
    m_watch = std::make_unique<SocketWatch>(m_watched, SocketWatch::Ready(), m_room, SocketWatch::Ready());
    m_watch->Watch(false, true);
    m_socket = socket;
    m_socketFd = fd;
}

// Stop may come from the watch's own call, which goes on once `room`
// returns: the watch stops watching, but stays until the next one replaces
// it. The duplicate closes once the loop no longer watches it.
void RoomWatch::Stop()
{
    if (m_watch)
        m_watch->Watch(false, false);
    if (m_watched >= 0)
        close(m_watched);
    m_watched = -1;
    m_socket = nullptr;
    m_socketFd = wxSOCKET_T(-1);
}

#else

void RoomWatch::Watch(wxSocketBase* /*socket*/) {}

void RoomWatch::Stop() {}

#endif
