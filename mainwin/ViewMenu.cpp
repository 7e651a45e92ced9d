// The View menu: data in the log as readable text or as hex, and the time
// stamps with or without milliseconds.
#include "CtrlWin.h"

#include <wx/log.h>
#include <wx/menu.h>

// Both items of the radio group come here; the menu knows which is checked.
void CtrlWin::OnShowData(wxCommandEvent& /*event*/)
{
    m_engine.SetHexView(GetMenuBar()->IsChecked(ID_MENU_SHOW_HEX));
}

// The toolkit stamps every line as it is logged, so the choice holds for the
// lines logged from now on; "%X" is the toolkit's own default.
void CtrlWin::OnShowMilliseconds(wxCommandEvent& /*event*/)
{
    wxLog::SetTimestamp(GetMenuBar()->IsChecked(ID_MENU_SHOW_MILLISECONDS) ? "%H:%M:%S.%l" : "%X");
}
