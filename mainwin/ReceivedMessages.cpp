// The queue of blocks received in the client role: emptying and saving it.
#include "CtrlWin.h"

#include "../files/FileOpening.h"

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
    if (SavingReceivedMessages()) {
        wxLogMessage("Received messages are still being saved");
        return;
    }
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
        wxFile file;
        if (CreateSaveFile(path, file))
            StartSaving(file, path);
        else
            wxMessageBox("Could not save received messages", "Could not save received messages",
                         wxOK | wxICON_ERROR, this);
        return;
    }
}

// The entries leave the queue while they are saved; if the file cannot be
// completed they go back to its front, ahead of anything received meanwhile.
void CtrlWin::StartSaving(wxFile& file, const wxString& path)
{
    MessageQueue entries;
    entries.swap(m_rcvQueue);
    m_saveJob = std::make_unique<SaveJob>(
        file, std::move(entries), SavedLine,
        [](const std::string& entry) { return "saving:  " + ReadableText(entry.data(), entry.size()); },
        [this, path](bool saved, const wxString& reason, const MessageQueue& saving) {
            OnSavingFinished(saved, path, reason, saving);
        });
}

void CtrlWin::OnSavingFinished(bool saved, const wxString& path, const wxString& reason,
                               const MessageQueue& entries)
{
    if (saved)
        return;
    m_rcvQueue.insert(m_rcvQueue.begin(), entries.begin(), entries.end());
    wxLogMessage("%s",
                 "Error: could not save received messages to " + path + " (" + reason + "); they are kept");
    wxMessageBox("Could not save received messages", "Could not save received messages", wxOK | wxICON_ERROR,
                 this);
}
