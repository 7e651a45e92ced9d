// Sending the text of the message box, once or once a second.
#include "CtrlWin.h"

#include <wx/menu.h>

void CtrlWin::OnSend(wxCommandEvent& /*event*/)
{
    m_engine.SendOnce();
}

// The toggle button's own state is not read: the two start together
// unpressed and off and change together at every click.
void CtrlWin::OnSendPeriodic(wxCommandEvent& /*event*/)
{
    m_engine.SetPeriodicSend(!m_engine.PeriodicSend());
}

void CtrlWin::OnMessageBoxAsLine(wxCommandEvent& /*event*/)
{
    m_engine.SetMessageBoxAsLine(GetMenuBar()->IsChecked(ID_MENU_MESSAGE_BOX_AS_LINE));
}
