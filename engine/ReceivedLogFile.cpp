#include "ReceivedLogFile.h"

#include "../formats/LogRecord.h"
#include "../messages/MessageQueue.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

ReceivedLogFile::ReceivedLogFile(Failed failed)
    : m_failed(std::move(failed))
{
    m_file.setstate(std::ios::failbit); // nothing is written before Open
}

// The file's name as the system spells it: wide on Windows, so that any
// name opens; in the file-name encoding elsewhere.
static std::filesystem::path NativePath(const wxString& path)
{
#ifdef __WINDOWS__
    return std::filesystem::path(path.ToStdWstring());
#else
    return std::filesystem::path(path.fn_str().data());
#endif
}

void ReceivedLogFile::Open(const wxString& path)
{
    m_path = path;
    m_failureReported = false;
    errno = 0;
    // Binary, so that the bytes of a block reach the file exactly as they
    // came on every platform; the line end is written explicitly.
    m_file.open(NativePath(path), std::ios::out | std::ios::app | std::ios::binary);
    const int error = errno;
    wxLogMessage("%s", "Opening log messages file: " + path);
    if (!m_file.is_open()) {
        m_file.setstate(std::ios::failbit);
        Fail("Error: could not open log messages file " + path + " (" +
             wxString(error ? std::strerror(error) : "unknown reason") +
             "); received data will not be recorded");
    }
}

// Each record reaches the system at once, in one write, so that whoever
// reads the file meanwhile finds every block received so far.
void ReceivedLogFile::Write(const std::string& block)
{
    if (!m_file.is_open())
        return;
    const auto now = static_cast<time_t>(wxDateTime::GetTimeNow());
    if (now != m_headTime) {
        m_head = LogRecordHead(wxDateTime(now));
        m_headTime = now;
    }
    m_record.assign(m_head);
    m_record += block;
    m_record += kTextLineEnd;
    m_file.write(m_record.data(), static_cast<std::streamsize>(m_record.size()));
    m_file.flush();
    if (!m_file)
        Fail("Error: writing to log messages file " + m_path +
             " failed; received data is no longer being recorded");
}

void ReceivedLogFile::Fail(const wxString& line)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    if (m_failed)
        m_failed();
    wxLogMessage("%s", line);
}
