// Logs many lines without holding up the window: as many as fit in a short
// slice of time at once, the rest a slice at a time on a timer, in order. A
// short list is therefore logged before the caller goes on, as if directly.
#ifndef QUILLON_BACKGROUND_SLICEDLOG_H
#define QUILLON_BACKGROUND_SLICEDLOG_H

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <deque>
#include <functional>

class SlicedLog : public wxEvtHandler
{
public:
    // Gives the next line to log; false once there is none.
    using Next = std::function<bool(wxString& line)>;

    SlicedLog();
    ~SlicedLog() override;

    // Logs the lines of `next` after those of earlier lists; `done` runs
    // once its last line is logged.
    void Add(Next next, std::function<void()> done = {});
    // Drops the lines not logged yet; no `done` runs.
    void Clear();
    bool Busy() const { return !m_lists.empty(); }

private:
    struct List
    {
        Next next;
        std::function<void()> done;
    };
    void LogSlice();
    void OnTimer(wxTimerEvent& event);

    std::deque<List> m_lists;
    bool m_inSlice = false;
    wxTimer m_timer;
};

#endif
