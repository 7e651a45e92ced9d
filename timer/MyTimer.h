#ifndef QUILLON_TIMER_MYTIMER_H
#define QUILLON_TIMER_MYTIMER_H

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/timer.h>

// The tick event: one every timer period, identifier 0, sent to the frame.
extern const wxEventType wxEVT_MESSAGE;

// The 100 ms tick source of the main window. Its owner runs it only while
// the tick has work, so that an idle window never wakes up for it.
class MyTimer : public wxTimer
{
public:
    explicit MyTimer(wxFrame* frame);
    ~MyTimer() override = default;

    // The frame handles the tick as soon as the timer expires. A queued
    // tick would wait, under GTK, until the toolkit has nothing else to do:
    // while the log window lays out a large text, many seconds, after which
    // the ticks held back would all come at once.
    void Notify() override;

private:
    wxFrame* m_frame; // not owned
};

#endif
