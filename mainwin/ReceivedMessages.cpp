// The queue of blocks received in the client role: emptying and saving it.
#include "CtrlWin.h"
#include "FileOpening.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

const char kWildcard[] = "text files|*.txt";

} // namespace

std::string CtrlWin::SavedLine(const std::string& entry)
{
    return entry + kTextLineEnd;
}

void CtrlWin::OnEmptyRcvQueue(wxCommandEvent& /*event*/)
{
    m_rcvQueue.clear();
}

void CtrlWin::OnSaveRcvQueue(wxCommandEvent& /*event*/)
{
    // "No" to the overwrite question starts the whole command over.
    for (;;) {
        if (m_rcvQueue.empty()) {
            wxMessageBox("No received messages", "No received messages", wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        wxFileDialog dialog(this, "Save received messages", "", "", kWildcard, wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const wxString path = dialog.GetPath();
        if (wxFile::Exists(path)) {
            const int answer = wxMessageBox("File exists, overwrite?", "File exists",
                                            wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
            if (answer == wxNO)
                continue;
            if (answer != wxYES)
                return;
        }
        if (!SaveReceivedMessages(path))
            wxMessageBox("Could not save received messages", "Could not save received messages",
                         wxOK | wxICON_ERROR, this);
        return;
    }
}

bool CtrlWin::SaveReceivedMessages(const wxString& path)
{
    wxFile file;
    if (!CreateSaveFile(path, file))
        return false;
    while (!m_rcvQueue.empty()) {
        const std::string& entry = m_rcvQueue.front();
        wxLogMessage("%s", "saving:  " + ReadableText(entry.data(), entry.size()));
        const std::string line = SavedLine(entry);
        bool written;
        {
            wxLogNull quiet;
            written = file.Write(line.data(), line.size()) == line.size() && file.Flush();
        }
        if (!written)
            return false; // this entry and the ones after it stay queued
        m_rcvQueue.pop_front();
    }
    return file.Close();
}
