// The 100 ms tick: the client role's polling, the UDP roles' upkeep, then
// periodic sending. Each acts on every tenth tick, which makes their
// one-second period. The tick runs only while one of them has work: an idle
// window does not wake up.
#include "CtrlWin.h"

#include "../timer/MyTimer.h"

namespace {

const int kTickMilliseconds = 100;

} // namespace

void CtrlWin::OnTimerEvent(wxCommandEvent& /*event*/)
{
    ClientStep();
    UdpStep();
    PeriodicSendStep();
    UpdateTick();
}

// Every kind of work the tick does is named here, and nowhere else.
bool CtrlWin::TickHasWork() const
{
    return m_clientActive || m_periodicSend || m_udp || m_udpClientWaiting;
}

// A tick already running keeps its rhythm; one that starts has its first
// tick one period later, as the first tick of a running one would be.
void CtrlWin::UpdateTick()
{
    if (!TickHasWork())
        m_timer->Stop();
    else if (!m_timer->IsRunning())
        StartTick();
}

void CtrlWin::StartTick()
{
    m_timer->Start(kTickMilliseconds, wxTIMER_CONTINUOUS);
}
