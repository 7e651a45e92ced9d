// What the engine reports, shown in the window: the status bar, the boxes,
// and the log window's note on where dropped lines can still be found.
#include "CtrlWin.h"

#include "../logwin/LogWin.h"

#include <wx/msgdlg.h>

void CtrlWin::Status(const wxString& text)
{
    SetStatusText(text, 0);
}

void CtrlWin::Box(const wxString& text, BoxKind kind)
{
    wxMessageBox(text, text, wxOK | (kind == BoxKind::error ? wxICON_ERROR : wxICON_EXCLAMATION), this);
}

void CtrlWin::RecordingReceivedData(bool recorded)
{
    m_logWin->SetReceivedDataRecorded(recorded);
}
