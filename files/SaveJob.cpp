#include "SaveJob.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>

SaveJob::SaveJob(SaveFile file, Content content, LogLine logLine, Finished finished)
    : m_content(std::make_shared<const Content>(std::move(content))),
      m_logLine(std::move(logLine)),
      m_finished(std::move(finished))
{
    // Shared, as the worker may outlive the job (the window may go first).
    auto target = std::make_shared<SaveFile>(std::move(file));
    m_work.Run<Outcome>([target, content = m_content] { return Write(*target, *content); },
                        [this](const Outcome& outcome) { OnWritten(outcome); });
    if (!m_logLine) {
        m_allLogged = true;
        return;
    }
    m_feed = std::make_unique<EntryFeed>(m_content->entries, [this] {
        if (!m_logging && !m_allLogged)
            LogReadyEntries();
    });
    LogReadyEntries();
}

// Every byte, each write checked, then one sync for the whole file before
// it takes the target's place. Runs on the worker thread: reading entries
// back, the writes and the sync may take long on a slow disk.
SaveJob::Outcome SaveJob::Write(SaveFile& file, const Content& content)
{
    ReceivedEntries::Reader reader(content.entries);
    std::string piece = content.head;
    piece.reserve(kPieceBytes + size_t{2} * 4096);
    std::string entry;
    bool written = true;
    while (written && reader.Next(entry)) {
        piece += content.fileLine(entry);
        if (piece.size() >= kPieceBytes) {
            written = file.Write(piece);
            piece.clear();
        }
    }
    if (written && reader.Error() != 0) {
        errno = reader.Error();
        written = false;
    }
    if (written && !piece.empty())
        written = file.Write(piece);
    if (written && file.Commit())
        return {true, 0};
    const int error = errno;
    file.Abandon();
    return {false, error};
}

void SaveJob::LogReadyEntries()
{
    m_logging = true;
    m_log.Add(
        [this](wxString& line) {
            std::string entry;
            switch (m_feed->Take(entry)) {
            case EntryFeed::Next::entry:
                line = m_logLine(entry);
                return true;
            case EntryFeed::Next::later:
                return false;
            case EntryFeed::Next::end:
                m_allLogged = true;
                return false;
            }
            return false;
        },
        [this] { OnEntriesLogged(); });
}

void SaveJob::OnEntriesLogged()
{
    m_logging = false;
    if (!m_allLogged)
        return; // the feed tells when more have come
    if (m_feed->Error() != 0)
        wxLogMessage("%s", "Error: the rest of the entries being saved cannot be shown (" +
                               wxString(std::strerror(m_feed->Error())) + ")");
    LetGoIfDone();
}

void SaveJob::OnWritten(const Outcome& outcome)
{
    m_written = true;
    m_saved = outcome.saved;
    if (!outcome.saved) {
        m_log.Clear(); // nothing more is being saved
        m_logging = false;
        m_feed.reset();
    }
    const wxString reason = outcome.saved ? wxString() : wxString(std::strerror(outcome.error));
    // Copies: whoever is told may start another save, which replaces this job.
    const Finished finished = m_finished;
    const std::shared_ptr<const Content> content = m_content;
    LetGoIfDone();
    finished(outcome.saved, reason, content->entries);
}

// Runs where nothing of the job is in use any more: the file the entries
// were kept in goes as soon as the job lets them go.
void SaveJob::LetGoIfDone()
{
    if (Done())
        m_content.reset();
}
