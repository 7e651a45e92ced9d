// The blocks the client role received: keeping them, emptying them, saving
// them as received, and saving them as a message file that replays them.
// The saves write on a thread of their own (SaveJob); the window never
// waits on the disk.
#ifndef QUILLON_ENGINE_RECEIVEDMESSAGES_H
#define QUILLON_ENGINE_RECEIVEDMESSAGES_H

#include "../files/SaveJob.h"
#include "../messages/ReceivedStore.h"

#include <wx/event.h>

#include <functional>
#include <memory>

class ReceivedMessages : public wxEvtHandler
{
public:
    // Told once a save's file is complete (`saved`), or has failed (after
    // the log says so).
    using Written = std::function<void(bool saved)>;
    // `hexView` tells how the "saving:" lines show the entries;
    // `saveFailed` is told, from the event loop, after a save failed.
    ReceivedMessages(std::function<bool()> hexView, std::function<void()> saveFailed);
    ~ReceivedMessages() override;

    ReceivedStore& Store() { return m_store; }
    const ReceivedStore& Store() const { return m_store; }

    // A block joins the list; a temporary file that fails to take them is
    // said once.
    void Keep(const std::string& block);
    // Emptied means gone: entries that a save under way has taken do not
    // come back should that save fail.
    void Empty();

    // Saves every entry to `file`, opened for `path`, each as `fileLine`
    // makes it, and shows each being saved; the entries leave the list,
    // and come back to its front if the file cannot be completed.
    void Save(SaveFile& file, const wxString& path, Written written, SaveJob::FileLine fileLine);
    // Writes the entries as a message file; they stay in the list.
    void SaveAsMessageFile(SaveFile& file, const wxString& path, Written written);
    // A save is under way (its file, or its lines).
    bool Saving() const { return m_saveJob && !m_saveJob->Done(); }
    // A save is still writing its file: the process must not end yet.
    bool StillWriting() const { return m_saveJob && !m_saveJob->Written(); }

private:
    // Says how many received messages were not kept, if any: before the
    // entries are saved or emptied, so that nothing goes unsaid.
    void ReportWhatWasNotKept();
    void OnSaved(bool saved, const wxString& path, const wxString& reason, const SaveJob::Entries& entries);
    void OnMessageFileSaved(bool saved, const wxString& path, const wxString& reason, size_t count);
    // Told from the event loop rather than from inside the save's report,
    // so that a new save started meanwhile never replaces a job that is
    // still reporting.
    void ReportSaveFailure();

    std::function<bool()> m_hexView;
    std::function<void()> m_saveFailed;
    ReceivedStore m_store;
    std::unique_ptr<SaveJob> m_saveJob;
    bool m_emptiedWhileSaving = false; // the saved entries are not to come back
    Written m_written;
};

#endif
