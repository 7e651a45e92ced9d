// The blocks received in the client role: keeping them, emptying them,
// saving them as received, and saving them as a message file that replays
// them.
#include "CtrlWin.h"

#include "../formats/MessageFileWriter.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstring>

namespace {

const char kWildcard[] = "text files|*.txt";
// A capture may be named anything; text files come first all the same.
const wxString kMessageFileWildcard =
    wxString("text files|*.txt|all files|") + wxFileSelectorDefaultWildcardStr;

wxString WhenText(std::chrono::system_clock::time_point when)
{
    return wxDateTime(std::chrono::system_clock::to_time_t(when)).Format("%Y-%m-%d %H:%M:%S");
}

} // namespace

// Every block the client role receives, over TCP or UDP, joins the list here.
void CtrlWin::KeepReceivedBlock(const std::string& block)
{
    m_rcvQueue.Append(block);
    int error = 0;
    if (m_rcvQueue.TakeFileFailure(error)) {
        wxLogMessage("%s",
                     "Error: cannot keep more received messages: cannot write to a temporary file in " +
                         wxString(m_rcvQueue.Folder().u8string().c_str(), wxConvUTF8) + " (" +
                         std::strerror(error) +
                         "); what arrives is still logged, but not kept for saving until there is room");
    }
}

// Nothing goes unsaid: how many entries were not kept, and when they came,
// is told before the entries are saved or emptied.
void CtrlWin::ReportWhatWasNotKept()
{
    ReceivedStore::Lapse lapse;
    if (m_rcvQueue.TakeNotKept(lapse)) {
        wxLogMessage("%s", wxString::Format("Error: %lu received messages (%llu bytes) that came from ",
                                            static_cast<unsigned long>(lapse.count),
                                            static_cast<unsigned long long>(lapse.bytes)) +
                               WhenText(lapse.first) + " to " + WhenText(lapse.last) +
                               " were not kept for saving");
    }
}

std::string CtrlWin::SavedLine(const std::string& entry)
{
    return entry + kTextLineEnd;
}

// Emptied means gone: entries that a save under way has taken do not come
// back should that save fail.
void CtrlWin::OnEmptyRcvQueue(wxCommandEvent& /*event*/)
{
    ReportWhatWasNotKept();
    m_rcvQueue.Clear();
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
        if (m_rcvQueue.Empty()) {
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
// A save takes the entries kept in the temporary file with it: the file goes
// once the save is over, or comes back with the entries.
void CtrlWin::StartSaving(SaveFile& file, const wxString& path, SaveJob::FileLine fileLine)
{
    ReportWhatWasNotKept();
    m_emptiedWhileSaving = false;
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file), SaveJob::Content{"", m_rcvQueue.TakeAll(), std::move(fileLine)},
        [this](const std::string& entry) { return "saving:  " + DataText(entry); },
        [this, path](bool saved, const wxString& reason, const SaveJob::Entries& saving) {
            OnSavingFinished(saved, path, reason, saving);
        });
}

void CtrlWin::OnSavingFinished(bool saved, const wxString& path, const wxString& reason,
                               const SaveJob::Entries& entries)
{
    if (m_exitWhenSaved)
        EndProcess();
    if (saved)
        return;
    if (m_emptiedWhileSaving) {
        wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                               "); they had been emptied meanwhile and are gone");
    } else {
        m_rcvQueue.PutBack(*entries);
        wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                               "); they are kept");
    }
    ReportSaveFailure();
}

// The worker writes the file from the entries as they are now, shared with
// the list, which goes on taking more meanwhile.
void CtrlWin::StartSavingAsMessageFile(SaveFile& file, const wxString& path)
{
    ReportWhatWasNotKept();
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file),
        SaveJob::Content{MessageFileHeading(wxDateTime::Now()), m_rcvQueue.Share(), MessageFileLine}, nullptr,
        [this, path](bool saved, const wxString& reason, const SaveJob::Entries& entries) {
            OnMessageFileSaved(saved, path, reason, entries->Count());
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
