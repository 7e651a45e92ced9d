// The queue of blocks received in the client role: emptying it, saving it
// as received, and saving it as a message file that replays it.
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

// Every block the client role receives, over TCP or UDP, joins the list here.
void CtrlWin::KeepReceivedBlock(std::string block)
{
    m_rcvQueue.push_back(std::move(block));
}

std::string CtrlWin::SavedLine(const std::string& entry)
{
    return entry + kTextLineEnd;
}

// Emptied means gone: entries that a save under way has taken do not come
// back should that save fail.
void CtrlWin::OnEmptyRcvQueue(wxCommandEvent& /*event*/)
{
    m_rcvQueue.clear();
    if (SaveStillWriting())
        m_emptiedWhileSaving = true;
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
        if (m_rcvQueue.empty()) {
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

// The entries leave the queue while they are saved; if the file cannot be
// completed they go back to its front, ahead of anything received meanwhile,
// unless the user emptied the queue in the meantime.
void CtrlWin::StartSaving(SaveFile& file, const wxString& path, SaveJob::FileLine fileLine)
{
    MessageQueue entries;
    entries.swap(m_rcvQueue);
    m_emptiedWhileSaving = false;
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file), SaveJob::Content{"", std::move(entries), std::move(fileLine)},
        [this](const std::string& entry) { return "saving:  " + DataText(entry); },
        [this, path](bool saved, const wxString& reason, const MessageQueue& saving) {
            OnSavingFinished(saved, path, reason, saving);
        });
}

void CtrlWin::OnSavingFinished(bool saved, const wxString& path, const wxString& reason,
                               const MessageQueue& entries)
{
    if (m_exitWhenSaved)
        EndProcess();
    if (saved)
        return;
    if (m_emptiedWhileSaving) {
        wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                               "); they had been emptied meanwhile and are gone");
    } else {
        m_rcvQueue.insert(m_rcvQueue.begin(), entries.begin(), entries.end());
        wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                               "); they are kept");
    }
    ReportSaveFailure();
}

// A copy of the entries goes to the worker, which writes the file from it.
void CtrlWin::StartSavingAsMessageFile(SaveFile& file, const wxString& path)
{
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file), SaveJob::Content{MessageFileHeading(wxDateTime::Now()), m_rcvQueue, MessageFileLine},
        nullptr, [this, path](bool saved, const wxString& reason, const MessageQueue& entries) {
            OnMessageFileSaved(saved, path, reason, entries.size());
        });
}

void CtrlWin::OnMessageFileSaved(bool saved, const wxString& path, const wxString& reason, size_t count)
{
    if (m_exitWhenSaved)
        EndProcess();
    if (saved) {
        wxLogMessage("%s", wxString::Format("Saved %lu received messages as message file ",
                                            static_cast<unsigned long>(count)) +
                               path);
        return;
    }
    wxLogMessage("%s",
                 "Error: could not save received messages as message file to " + path + " (" + reason + ")");
    ReportSaveFailure();
}

// Shown from the event loop rather than from inside the save's report, so
// that a new save started while the box is up never replaces a job that is
// still reporting.
void CtrlWin::ReportSaveFailure()
{
    CallAfter([this] {
        wxMessageBox("Could not save received messages", "Could not save received messages",
                     wxOK | wxICON_ERROR, this);
    });
}
