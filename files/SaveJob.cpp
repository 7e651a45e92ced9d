#include "SaveJob.h"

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
    m_log.Add(
        [this](wxString& line) {
            if (m_logged == m_content->entries.size())
                return false;
            line = m_logLine(m_content->entries[m_logged++]);
            return true;
        },
        [this] { m_allLogged = true; });
}

// Every byte, each write checked, then one sync for the whole file before
// it takes the target's place. Runs on the worker thread: the writes and the
// sync may take long on a slow disk.
SaveJob::Outcome SaveJob::Write(SaveFile& file, const Content& content)
{
    bool written = file.Write(content.head);
    for (auto entry = content.entries.begin(); written && entry != content.entries.end(); ++entry)
        written = file.Write(content.fileLine(*entry));
    if (written && file.Commit())
        return {true, 0};
    const int error = errno;
    file.Abandon();
    return {false, error};
}

void SaveJob::OnWritten(const Outcome& outcome)
{
    m_written = true;
    m_saved = outcome.saved;
    if (!outcome.saved)
        m_log.Clear(); // nothing more is being saved
    const wxString reason = outcome.saved ? wxString() : wxString(std::strerror(outcome.error));
    // Copies: whoever is told may start another save, which replaces this job.
    const Finished finished = m_finished;
    const std::shared_ptr<const Content> content = m_content;
    finished(outcome.saved, reason, content->entries);
}
