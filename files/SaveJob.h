// Saving received messages without holding up the window: the file is
// written in large pieces and synced once on a thread of its own, however
// slow the disk, and put in the target's place only when complete
// (SaveFile); entries kept in a file are read back on that thread too. The
// lines that show the entries being saved are logged a slice at a time.
#ifndef QUILLON_FILES_SAVEJOB_H
#define QUILLON_FILES_SAVEJOB_H

#include "../background/BackgroundWork.h"
#include "../background/SlicedLog.h"
#include "../messages/ReceivedStore.h"
#include "EntryFeed.h"
#include "SaveFile.h"

#include <functional>
#include <memory>
#include <string>

class SaveJob
{
public:
    using Entries = std::shared_ptr<const ReceivedEntries>;
    // The bytes one entry takes in the file; called on the worker thread, so
    // it must be a pure function of the entry.
    using FileLine = std::function<std::string(const std::string& entry)>;
    // The log line that shows one entry being saved.
    using LogLine = std::function<wxString(const std::string& entry)>;
    // Told once, as soon as the file is complete in its place (`saved`) or
    // cannot be (`reason` says why); `entries` are the ones this job was given.
    using Finished = std::function<void(bool saved, const wxString& reason, const Entries& entries)>;

    // The file is written in pieces of at least this size (the last one
    // excepted): a disk that writes each call through takes them at nearly
    // its full speed, where a call per entry would crawl.
    static constexpr size_t kPieceBytes = 1u << 20;

    // What goes into the file: `head`, then each entry as `fileLine` makes it.
    struct Content
    {
        std::string head;
        Entries entries;
        FileLine fileLine;
    };

    // Takes over `file`, open for writing, and writes `content` to it. Each
    // entry is logged as `logLine` shows it, unless `logLine` is empty.
    SaveJob(SaveFile file, Content content, LogLine logLine, Finished finished);

    // The file is complete in its place, or has failed; `finished` was told.
    bool Written() const { return m_written; }
    // And every line is logged (none are after a failure). The entries are
    // let go then, and with them a file they were kept in.
    bool Done() const { return m_written && (!m_saved || m_allLogged); }

private:
    struct Outcome
    {
        bool saved;
        int error; // errno of the failure
    };
    static Outcome Write(SaveFile& file, const Content& content);
    void OnWritten(const Outcome& outcome);
    // Logs the entries the feed has at hand, then waits for more.
    void LogReadyEntries();
    void OnEntriesLogged();
    void LetGoIfDone();

    std::shared_ptr<const Content> m_content;
    bool m_allLogged = false;
    bool m_written = false;
    bool m_saved = false;
    bool m_logging = false; // a list of lines is in m_log
    LogLine m_logLine;
    Finished m_finished;
    std::unique_ptr<EntryFeed> m_feed;
    SlicedLog m_log;
    BackgroundWork m_work; // last, so it closes first
};

#endif
