/*
 * Drains a queue of line sources in order, in runs of about 10 ms, with a one-shot timer starting
 * the next run while lists remain. Add logs at once only if the queue was empty and no run is
 * under way.
 */
#include "SlicedLog.h"

#include <wx/log.h>

#include <chrono>

namespace {

// How long one slice of lines may hold the window.
const auto kSlice = std::chrono::milliseconds(10);

} // namespace

SlicedLog::SlicedLog()
    : m_timer(this)
{
    Bind(wxEVT_TIMER, &SlicedLog::OnTimer, this);
}

SlicedLog::~SlicedLog()
{
    m_timer.Stop();
}

void SlicedLog::Add(Next next, std::function<void()> done)
{
    m_lists.push_back({std::move(next), std::move(done)});
    if (m_lists.size() == 1 && !m_inSlice)
        LogSlice();
}

void SlicedLog::Clear()
{
    m_timer.Stop();
    m_lists.clear();
}

void SlicedLog::LogSlice()
{
    const auto until = std::chrono::steady_clock::now() + kSlice;
    m_inSlice = true;
    while (!m_lists.empty()) {
        wxString line;
        if (m_lists.front().next(line)) {
            wxLogMessage("%s", line);
        } else {
            // Moved out and popped before the call: `done` may clear the queue, which would
            // otherwise destroy the function while it runs.
            const std::function<void()> done = std::move(m_lists.front().done);
            m_lists.pop_front();
            if (done)
                done(); // may add or clear lists
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    m_inSlice = false;
    if (!m_lists.empty() && !m_timer.IsRunning())
        m_timer.StartOnce(1);
}

void SlicedLog::OnTimer(wxTimerEvent& /*event*/)
{
    LogSlice();
}
