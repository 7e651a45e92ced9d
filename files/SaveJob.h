// Saving the received messages without holding up the window: the file is
// written and synced once on a thread of its own, however slow the disk,
// while the "saving:" lines are logged a slice at a time.
#ifndef QUILLON_FILES_SAVEJOB_H
#define QUILLON_FILES_SAVEJOB_H

#include "../background/BackgroundWork.h"
#include "../background/SlicedLog.h"
#include "../messages/MessageQueue.h"

#include <wx/file.h>

#include <functional>
#include <memory>
#include <string>

class SaveJob
{
public:
    // Told once, when the file is complete and synced (`saved`) or cannot be
    // (`reason` says why); `entries` are the ones this job was given.
    using Finished = std::function<void(bool saved, const wxString& reason, const MessageQueue& entries)>;
    // The bytes one entry takes in the file; called on the worker thread, so
    // it must be a pure function of the entry.
    using FileLine = std::function<std::string(const std::string& entry)>;
    // The log line that shows one entry being saved.
    using LogLine = std::function<wxString(const std::string& entry)>;

    // Takes over `file`, open for writing, and writes `entries` to it, each
    // as `fileLine` makes it, while each is logged as `logLine` shows it.
    SaveJob(wxFile& file, MessageQueue entries, FileLine fileLine, LogLine logLine, Finished finished);

    bool Done() const { return m_done; }

private:
    struct Outcome
    {
        bool saved;
        int error; // errno of the failure
    };
    static Outcome Write(int fd, const MessageQueue& entries, const FileLine& fileLine);
    void OnWritten(const Outcome& outcome);
    void Finish();

    std::shared_ptr<const MessageQueue> m_entries;
    size_t m_logged = 0;
    bool m_allLogged = false;
    bool m_written = false;
    Outcome m_outcome{false, 0};
    bool m_done = false;
    LogLine m_logLine;
    Finished m_finished;
    SlicedLog m_log;
    BackgroundWork m_work; // last, so it closes first
};

#endif
