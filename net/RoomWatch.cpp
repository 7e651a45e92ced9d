#include "RoomWatch.h"

#include <utility>

RoomWatch::RoomWatch(std::function<void()> room)
    : m_room(std::move(room))
{}

RoomWatch::~RoomWatch()
{
    Stop();
}

#if wxUSE_EVENTLOOP_SOURCE

void RoomWatch::Watch(wxSocketBase* socket)
{
    const wxSOCKET_T fd = socket ? socket->GetSocket() : wxSOCKET_T(-1);
    if (m_source && fd == m_watched)
        return;
    Stop();
    if (fd == wxSOCKET_T(-1))
        return;
    // Where the loop cannot watch it, the socket's own notice still serves.
    m_source.reset(wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_OUTPUT));
    if (m_source)
        m_watched = fd;
}

// The loop allows a source to be removed from its own call.
void RoomWatch::Stop()
{
    m_source.reset();
    m_watched = wxSOCKET_T(-1);
}

bool RoomWatch::Watching() const
{
    return m_source != nullptr;
}

#else

void RoomWatch::Watch(wxSocketBase* /*socket*/) {}

void RoomWatch::Stop() {}

bool RoomWatch::Watching() const
{
    return false;
}

#endif
