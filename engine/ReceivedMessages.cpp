/*
 * Passes received blocks through one store: they are appended as they arrive, and the two kinds of
 * save hand them to a SaveJob together with a callback for the outcome. Save takes the entries out
 * of the store and returns them if it fails, while SaveAsMessageFile shares them and leaves the
 * store as it was. Both use the same m_saveJob and m_written, so one save has to be over before
 * the next starts.
 */
#include "ReceivedMessages.h"

#include "../formats/MessageFileWriter.h"
#include "../formats/ReadableText.h"

#include <wx/datetime.h>
#include <wx/log.h>

#include <cstring>

namespace {

wxString WhenText(std::chrono::system_clock::time_point when)
{
    return wxDateTime(std::chrono::system_clock::to_time_t(when)).Format("%Y-%m-%d %H:%M:%S");
}

} // namespace

ReceivedMessages::ReceivedMessages(std::function<bool()> hexView, std::function<void()> saveFailed)
    : m_hexView(std::move(hexView)),
      m_saveFailed(std::move(saveFailed))
{}

ReceivedMessages::~ReceivedMessages() = default;

void ReceivedMessages::Keep(const std::string& block)
{
    // The store is asked about its file right after each append, so a failure is reported while
    // blocks are still arriving, not first at the next save.
    m_store.Append(block);
    int error = 0;
    if (m_store.TakeFileFailure(error)) {
        wxLogMessage("%s",
                     "Error: cannot keep more received messages: cannot write to a temporary file in " +
                         wxString(m_store.Folder().u8string().c_str(), wxConvUTF8) + " (" +
                         std::strerror(error) +
                         "); what arrives is still logged, but not kept for saving until there is room");
    }
}

void ReceivedMessages::ReportWhatWasNotKept()
{
    ReceivedStore::Lapse lapse;
    if (m_store.TakeNotKept(lapse)) {
        wxLogMessage("%s", wxString::Format("Error: %lu received messages (%llu bytes) that came from ",
                                            static_cast<unsigned long>(lapse.count),
                                            static_cast<unsigned long long>(lapse.bytes)) +
                               WhenText(lapse.first) + " to " + WhenText(lapse.last) +
                               " were not kept for saving");
    }
}

void ReceivedMessages::Empty()
{
    ReportWhatWasNotKept();
    m_store.Clear();
    // Clearing the store does not reach entries that a running Save has already taken out; the
    // flag makes OnSaved drop them if that save fails.
    if (StillWriting())
        m_emptiedWhileSaving = true;
}

// A save takes the entries kept in the temporary file with it: the file goes
// once the save is over, or comes back with the entries.
void ReceivedMessages::Save(SaveFile& file, const wxString& path, Written written, SaveJob::FileLine fileLine)
{
    ReportWhatWasNotKept();
    // Reset for each save, or an Empty during an earlier one would make this one's entries vanish
    // on failure.
    m_emptiedWhileSaving = false;
    m_written = std::move(written);
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file), SaveJob::Content{"", m_store.TakeAll(), std::move(fileLine)},
        [this](const std::string& entry) { return "saving:  " + DataText(entry, m_hexView()); },
        [this, path](bool saved, const wxString& reason, const SaveJob::Entries& saving) {
            OnSaved(saved, path, reason, saving);
        });
}

void ReceivedMessages::OnSaved(bool saved, const wxString& path, const wxString& reason,
                               const SaveJob::Entries& entries)
{
    if (!saved) {
        if (m_emptiedWhileSaving) {
            wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                                   "); they had been emptied meanwhile and are gone");
        } else {
            // Blocks that arrived during the save stay behind the returned ones: with A and B
            // being saved and C arriving meanwhile, the list becomes A, B, C.
            m_store.PutBack(*entries);
            wxLogMessage("%s", "Error: could not save received messages to " + path + " (" + reason +
                                   "); they are kept");
        }
        ReportSaveFailure();
    }
    if (m_written)
        m_written(saved);
}

// The worker writes the file from the entries as they are now, shared with
// the list, which goes on taking more meanwhile.
void ReceivedMessages::SaveAsMessageFile(SaveFile& file, const wxString& path, Written written)
{
    ReportWhatWasNotKept();
    m_written = std::move(written);
    m_saveJob = std::make_unique<SaveJob>(
        std::move(file),
        SaveJob::Content{MessageFileHeading(wxDateTime::Now()), m_store.Share(), MessageFileLine}, nullptr,
        [this, path](bool saved, const wxString& reason, const SaveJob::Entries& entries) {
            // The count comes from the entries the job wrote, not from the store, which may have
            // grown: 5 shared and 2 more arrived still logs 5.
            OnMessageFileSaved(saved, path, reason, entries->Count());
        });
}

void ReceivedMessages::OnMessageFileSaved(bool saved, const wxString& path, const wxString& reason,
                                          size_t count)
{
    if (saved) {
        wxLogMessage("%s", wxString::Format("Saved %lu received messages as message file ",
                                            static_cast<unsigned long>(count)) +
                               path);
    } else {
        wxLogMessage("%s", "Error: could not save received messages as message file to " + path + " (" +
                               reason + ")");
        ReportSaveFailure();
    }
    if (m_written)
        m_written(saved);
}

void ReceivedMessages::ReportSaveFailure()
{
    // The call waits in this handler's own queue, which is discarded with the handler, so the
    // captured pointer is valid when it runs.
    CallAfter([this] { m_saveFailed(); });
}
