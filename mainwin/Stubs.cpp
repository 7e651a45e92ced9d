// Handlers whose features are not built yet.
#include "CtrlWin.h"

void CtrlWin::OnLoad(wxCommandEvent&) {}
void CtrlWin::OnSendQueue(wxCommandEvent&) {}
void CtrlWin::OnEmptyRcvQueue(wxCommandEvent&) {}
void CtrlWin::OnSaveRcvQueue(wxCommandEvent&) {}
