#include "CtrlWin.h"

#include <wx/log.h>

// The log window never closes on its own; each attempt is noted in it.
void CtrlWin::OnCloseLogEvent(wxCommandEvent& /*event*/)
{
    wxLogMessage("Closing the log window not allowed in this application");
}
