// The longest time the event loop goes without getting round to a 10 ms
// timer while the probe lives: how long the window could not have answered
// a click. Tests and benchmarks both measure the window's stalls with it.
#ifndef QUILLON_TESTS_STALLPROBE_H
#define QUILLON_TESTS_STALLPROBE_H

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>

class StallProbe : public wxEvtHandler
{
public:
    StallProbe();
    ~StallProbe() override;
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The gap still open counts too: a stall the loop has not come out of
    // yet, or one that ended the pumping, is a stall all the same.
    double LongestMs() const;

private:
    void OnTimer(wxTimerEvent& event);
    wxTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_longestMs = 0;
};

#endif
