// The received messages from the window's side: the file dialogs and boxes
// of emptying and saving them. The engine keeps and saves them
// (engine/ReceivedMessages).
#include "CtrlWin.h"

#include "../formats/MessageFileWriter.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

const char kWildcard[] = "text files|*.txt";
// A capture may be named anything; text files come first all the same.
const wxString kMessageFileWildcard =
    wxString("text files|*.txt|all files|") + wxFileSelectorDefaultWildcardStr;

} // namespace

void CtrlWin::OnEmptyRcvQueue(wxCommandEvent& /*event*/)
{
    m_engine.Received().Empty();
}

void CtrlWin::OnSaveRcvQueue(wxCommandEvent& /*event*/)
{
    SaveFile file;
    wxString path;
    if (OpenSaveTarget("Save received messages", kWildcard, file, path))
        StartSaving(file, path);
}

void CtrlWin::OnSaveRcvQueueAsMessages(wxCommandEvent& /*event*/)
{
    SaveFile file;
    wxString path;
    if (OpenSaveTarget("Save received messages as message file", kMessageFileWildcard, file, path))
        StartSavingAsMessageFile(file, path);
}

bool CtrlWin::OpenSaveTarget(const wxString& title, const wxString& wildcard, SaveFile& file, wxString& path)
{
    if (SavingReceivedMessages()) {
        wxLogMessage("Received messages are still being saved");
        return false;
    }
    // "No" to the overwrite question starts the whole command over.
    for (;;) {
        if (m_engine.Received().Store().Empty()) {
            wxMessageBox("No received messages", "No received messages", wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        wxFileDialog dialog(this, title, "", "", wildcard, wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPath();
        if (wxFile::Exists(path)) {
            const int answer = wxMessageBox("File exists, overwrite?", "File exists",
                                            wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
            if (answer == wxNO)
                continue;
            if (answer != wxYES)
                return false;
        }
        if (file.Open(path))
            return true;
        wxMessageBox("Could not save received messages", "Could not save received messages",
                     wxOK | wxICON_ERROR, this);
        return false;
    }
}

void CtrlWin::StartSaving(SaveFile& file, const wxString& path, SaveJob::FileLine fileLine)
{
    m_engine.Received().Save(
        file, path, [this](bool /*saved*/) { OnSaveWritten(); }, std::move(fileLine));
}

void CtrlWin::StartSavingAsMessageFile(SaveFile& file, const wxString& path)
{
    m_engine.Received().SaveAsMessageFile(file, path, [this](bool /*saved*/) { OnSaveWritten(); });
}

// A close request that waited for the file ends the process now.
void CtrlWin::OnSaveWritten()
{
    if (m_exitWhenSaved)
        EndProcess();
}
