// The 100 ms tick, which drives the engine's client roles and periodic
// sending. It runs only while the engine has work for it: an idle window
// does not wake up.
#include "CtrlWin.h"

#include "../timer/MyTimer.h"

namespace {

const int kTickMilliseconds = 100;

} // namespace

void CtrlWin::OnTimerEvent(wxCommandEvent& /*event*/)
{
    m_engine.Tick();
    UpdateTick();
}

// A tick already running keeps its rhythm; one that starts has its first
// tick one period later, as the first tick of a running one would be.
void CtrlWin::UpdateTick()
{
    if (!m_timer)
        return;
    if (!m_engine.TickHasWork())
        m_timer->Stop();
    else if (!m_timer->IsRunning())
        StartTick();
}

void CtrlWin::StartTick()
{
    m_timer->Start(kTickMilliseconds, wxTIMER_CONTINUOUS);
}
