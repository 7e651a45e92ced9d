// Saving the received messages without holding up the window: the file is
// written and synced once on a thread of its own, however slow the disk,
// while the "saving:" lines are logged a slice at a time.
#ifndef QUILLON_MAINWIN_SAVEJOB_H
#define QUILLON_MAINWIN_SAVEJOB_H

#include "BackgroundWork.h"
#include "MessageQueue.h"
#include "SlicedLog.h"

#include <wx/file.h>

#include <functional>
#include <memory>

class SaveJob
{
public:
    // Told once, when the file is complete and synced (`saved`) or cannot be
    // (`reason` says why); `entries` are the ones this job was given.
    using Finished = std::function<void(bool saved, const wxString& reason, const MessageQueue& entries)>;

    // Takes over `file`, open for writing, and writes `entries` to it.
    SaveJob(wxFile& file, MessageQueue entries, Finished finished);

    bool Done() const { return m_done; }

private:
    struct Outcome
    {
        bool saved;
        int error; // errno of the failure
    };
    static Outcome Write(int fd, const MessageQueue& entries);
    void OnWritten(const Outcome& outcome);
    void Finish();

    std::shared_ptr<const MessageQueue> m_entries;
    size_t m_logged = 0;
    bool m_allLogged = false;
    bool m_written = false;
    Outcome m_outcome{false, 0};
    bool m_done = false;
    Finished m_finished;
    SlicedLog m_log;
    BackgroundWork m_work; // last, so it closes first
};

#endif
