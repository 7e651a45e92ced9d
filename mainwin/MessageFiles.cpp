// Message files: loading one, and sending the messages loaded.
#include "CtrlWin.h"

#include "../files/FileOpening.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {

const char kWildcard[] = "text files|*.txt";

} // namespace

void CtrlWin::OnLoad(wxCommandEvent& /*event*/)
{
    // Without wxFD_FILE_MUST_EXIST a path that does not exist can come back; ReadLoadedFile then
    // reports it.
    wxFileDialog dialog(this, "Load file with messages", "", "", kWildcard, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        LoadMessageFile(dialog.GetPath());
}

// Loading reply rules uses this too. A false return means the user has already seen the error box,
// so callers just stop.
bool CtrlWin::ReadLoadedFile(const wxString& path, std::string& content)
{
    switch (ReadWholeFile(path, content)) {
    case ReadResult::cannotOpen:
        wxMessageBox("Could not open file", "Could not open file", wxOK | wxICON_ERROR, this);
        return false;
    case ReadResult::cannotRead:
        wxMessageBox("Could not read file", "Could not read file", wxOK | wxICON_ERROR, this);
        return false;
    case ReadResult::ok:
        break;
    }
    return true;
}

void CtrlWin::LoadMessageFile(const wxString& path)
{
    std::string content;
    // A failed read never reaches the engine, so it replaces nothing loaded before.
    if (ReadLoadedFile(path, content))
        m_engine.LoadMessages(content);
}

void CtrlWin::OnSendQueue(wxCommandEvent& /*event*/)
{
    // The window keeps no copy of the file's text; only the engine was given it.
    m_engine.SendLoadedMessages();
}
