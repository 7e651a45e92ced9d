// The 100 ms tick: the client role's polling, the UDP roles' upkeep, then
// periodic sending. Each acts on every tenth tick, which makes their
// one-second period.
#include "CtrlWin.h"

void CtrlWin::OnTimerEvent(wxCommandEvent& /*event*/)
{
    ClientStep();
    UdpStep();
    PeriodicSendStep();
}
