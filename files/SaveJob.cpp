#include "SaveJob.h"

#include <cerrno>
#include <cstring>

#ifdef __WINDOWS__
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
#ifdef __WINDOWS__
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SyncAndClose(int fd)
{
#ifdef __WINDOWS__
    const bool synced = _commit(fd) == 0;
    return (_close(fd) == 0) && synced;
#else
    // Only files on a disk can be synced; a device such as /dev/null cannot.
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    if (!synced)
        errno = syncError;
    return synced && closed;
#endif
}

} // namespace

SaveJob::SaveJob(wxFile& file, MessageQueue entries, FileLine fileLine, LogLine logLine, Finished finished)
    : m_entries(std::make_shared<const MessageQueue>(std::move(entries))),
      m_logLine(std::move(logLine)),
      m_finished(std::move(finished))
{
    const int fd = file.fd();
    file.Detach();
    m_work.Run<Outcome>(
        [fd, entries = m_entries, fileLine = std::move(fileLine)] { return Write(fd, *entries, fileLine); },
        [this](const Outcome& outcome) { OnWritten(outcome); });
    m_log.Add(
        [this](wxString& line) {
            if (m_logged == m_entries->size())
                return false;
            const std::string& entry = (*m_entries)[m_logged++];
            line = m_logLine(entry);
            return true;
        },
        [this] {
            m_allLogged = true;
            if (m_written)
                Finish();
        });
}

// Every entry, each write checked, then one sync for the whole file. Runs
// on the worker thread: the writes and the sync may take long on a slow disk.
SaveJob::Outcome SaveJob::Write(int fd, const MessageQueue& entries, const FileLine& fileLine)
{
    for (const std::string& entry : entries) {
        if (!WriteAll(fd, fileLine(entry))) {
            const int error = errno;
#ifdef __WINDOWS__
            _close(fd);
#else
            close(fd);
#endif
            return {false, error};
        }
    }
    if (!SyncAndClose(fd))
        return {false, errno};
    return {true, 0};
}

void SaveJob::OnWritten(const Outcome& outcome)
{
    m_written = true;
    m_outcome = outcome;
    if (!outcome.saved)
        m_log.Clear(); // nothing more is being saved
    if (!outcome.saved || m_allLogged)
        Finish();
}

void SaveJob::Finish()
{
    if (m_done)
        return;
    m_done = true;
    const wxString reason = m_outcome.saved ? wxString() : wxString(std::strerror(m_outcome.error));
    m_finished(m_outcome.saved, reason, *m_entries);
}
