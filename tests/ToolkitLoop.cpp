/*
 * Spins a local GUI event loop that a repeating timer leaves once the condition holds or the time
 * is up.
 */
#include "ToolkitLoop.h"

#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

bool RunToolkitLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    wxGUIEventLoop loop;
    wxTimer check;
    wxStopWatch clock;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || clock.Time() > timeoutMs)
            loop.Exit();
    });
    check.Start(10);
    loop.Run();
    return done();
}
