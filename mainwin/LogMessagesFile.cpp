// The received-data log file: every block received, in either role, is
// appended as one record with the local date and time.
#include "CtrlWin.h"

#include "../logwin/LogWin.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>

std::string CtrlWin::FormatLogRecord(const wxDateTime& when, const std::string& block)
{
    std::string record = when.Format(wxDefaultDateTimeFormat, wxDateTime::Local).utf8_string();
    record += " ; ";
    record += block;
    return record;
}

void CtrlWin::OpenLogMessagesFile()
{
    errno = 0;
    // Binary, so that the bytes of a block reach the file exactly as they
    // came on every platform; the line end is written explicitly.
    m_logFile.open(m_logFileName, std::ios::out | std::ios::app | std::ios::binary);
    const int error = errno;
    wxLogMessage("%s", "Opening log messages file: " + m_logFilePath);
    if (!m_logFile.is_open()) {
        m_logFile.setstate(std::ios::failbit);
        m_logFileFailureReported = true;
        m_logWin->SetReceivedDataRecorded(false);
        wxLogMessage("%s", "Error: could not open log messages file " + m_logFilePath + " (" +
                               wxString(error ? std::strerror(error) : "unknown reason") +
                               "); received data will not be recorded");
    }
}

void CtrlWin::WriteLogMessagesFile(const std::string& block)
{
    const wxDateTime now(static_cast<time_t>(wxDateTime::GetTimeNow()));
    m_logFile << FormatLogRecord(now, block) << kTextLineEnd;
    m_logFile.flush();
    if (!m_logFile && !m_logFileFailureReported) {
        m_logFileFailureReported = true;
        m_logWin->SetReceivedDataRecorded(false);
        wxLogMessage("%s", "Error: writing to log messages file " + m_logFilePath +
                               " failed; received data is no longer being recorded");
    }
}

// Every block received, in either role, is shown and recorded whole, and
// then answered if reply rules ask for it.
void CtrlWin::RecordReceivedBlock(const std::string& block)
{
    wxLogMessage("%s", "<< " + DataText(block));
    WriteLogMessagesFile(block);
    AnswerWithReplyRules(block);
}
