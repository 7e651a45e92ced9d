// Handlers whose features are not built yet.
#include "CtrlWin.h"

void CtrlWin::OnConnect(wxCommandEvent&) {}
void CtrlWin::OnDisconnect(wxCommandEvent&) {}
void CtrlWin::OnSocketServer(wxSocketEvent&) {}
void CtrlWin::OnSocketBase(wxSocketEvent&) {}
void CtrlWin::OnSend(wxCommandEvent&) {}
void CtrlWin::OnSendPeriodic(wxCommandEvent&) {}
void CtrlWin::OnLoad(wxCommandEvent&) {}
void CtrlWin::OnSendQueue(wxCommandEvent&) {}
void CtrlWin::OnEmptyRcvQueue(wxCommandEvent&) {}
void CtrlWin::OnSaveRcvQueue(wxCommandEvent&) {}
void CtrlWin::ClientStep() {}
void CtrlWin::PeriodicSendStep()
{
    m_periodicTicks = (m_periodicTicks + 1) % 10;
}
