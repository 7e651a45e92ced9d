/*
 * Notes the time at each timer event and keeps the longest gap between two of them, so that a busy
 * event loop shows up as a late event.
 */
#include "StallProbe.h"

#include <algorithm>

namespace {

double Milliseconds(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

StallProbe::StallProbe()
    : m_timer(this),
      m_last(std::chrono::steady_clock::now())
{
    Bind(wxEVT_TIMER, &StallProbe::OnTimer, this);
    m_timer.Start(10);
}

StallProbe::~StallProbe()
{
    m_timer.Stop();
}

double StallProbe::LongestMs() const
{
    return std::max(m_longestMs, Milliseconds(std::chrono::steady_clock::now() - m_last));
}

void StallProbe::OnTimer(wxTimerEvent& /*event*/)
{
    // A timer event held back until 200 ms after the previous one records 200, the whole gap.
    const auto now = std::chrono::steady_clock::now();
    m_longestMs = std::max(m_longestMs, Milliseconds(now - m_last));
    m_last = now;
}
