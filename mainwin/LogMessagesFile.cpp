// The received-data log file: every block received, in either role, is
// appended as one record with the local date and time.
#include "CtrlWin.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>

std::string CtrlWin::FormatLogRecord(const wxDateTime& when, const char* data)
{
    std::string record = when.Format(wxDefaultDateTimeFormat, wxDateTime::Local).utf8_string();
    record += " ; ";
    if (data)
        record += data; // stops at the first zero byte
    return record;
}

void CtrlWin::OpenLogMessagesFile()
{
    errno = 0;
    m_logFile.open(m_logFileName, std::ios::out | std::ios::app);
    const int error = errno;
    wxLogMessage("%s", "Opening log messages file: " + m_logFilePath);
    if (!m_logFile.is_open()) {
        m_logFile.setstate(std::ios::failbit);
        m_logFileFailureReported = true;
        wxLogMessage("%s", "Error: could not open log messages file " + m_logFilePath + " (" +
                               wxString(error ? std::strerror(error) : "unknown reason") +
                               "); received data will not be recorded");
    }
}

void CtrlWin::WriteLogMessagesFile(const char* data)
{
    const wxDateTime now(static_cast<time_t>(wxDateTime::GetTimeNow()));
    m_logFile << FormatLogRecord(now, data) << '\n';
    m_logFile.flush();
    if (!m_logFile && !m_logFileFailureReported) {
        m_logFileFailureReported = true;
        wxLogMessage("%s", "Error: writing to log messages file " + m_logFilePath +
                               " failed; received data is no longer being recorded");
    }
}
