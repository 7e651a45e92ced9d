#ifndef QUILLON_TIMER_MYTIMER_H
#define QUILLON_TIMER_MYTIMER_H

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/timer.h>

// The tick event: one every timer period, identifier 0, queued to the frame.
extern const wxEventType wxEVT_MESSAGE;

// The 100 ms tick source of the main window. It only queues tick events;
// the frame does the work when its event loop gets to them.
class MyTimer : public wxTimer
{
public:
    explicit MyTimer(wxFrame* frame);
    ~MyTimer() override = default;

    void Notify() override;

private:
    wxFrame* m_frame; // not owned
};

#endif
