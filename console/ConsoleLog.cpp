#include "ConsoleLog.h"

#include "../formats/ReadableText.h"

#ifdef __WINDOWS__
#include "WindowsConsole.h"
#else
#include <cstdio>
#endif

ConsoleLog::~ConsoleLog()
{
    WriteOut();
}

void ConsoleLog::Flush()
{
    WriteOut();
    wxLog::Flush();
}

void ConsoleLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (level == wxLOG_Trace || m_closed)
        return;
    m_pending += Prefix(level, info);
    AppendUtf8(m_pending, msg);
    m_pending += '\n';
    if (m_pending.size() >= kWriteBytes) {
        WriteOut();
    } else if (!m_writeQueued) {
        m_writeQueued = true;
        m_writer.CallAfter([this] {
            m_writeQueued = false;
            WriteOut();
        });
    }
}

// The time stamp shows seconds, or milliseconds when its format has them
// (--ms); within one of those, every line of a level has the same prefix.
const std::string& ConsoleLog::Prefix(wxLogLevel level, const wxLogRecordInfo& info)
{
    const wxString format = GetTimestamp();
    const bool milliseconds = format.Contains("%l");
    const wxLongLong_t time = milliseconds ? info.timestampMS : info.timestampMS / 1000;
    if (level != m_prefixLevel || time != m_prefixTime || format != m_prefixFormat) {
        m_prefix.clear();
        AppendUtf8(m_prefix, m_stamp.Format(level, wxString(), info));
        m_prefixLevel = level;
        m_prefixTime = time;
        m_prefixFormat = format;
    }
    return m_prefix;
}

// A reader that went away (`| head`) ends nothing: the connection, the log
// file and a save go on, and standard error says so once.
void ConsoleLog::WriteOut()
{
    if (m_pending.empty() || m_closed)
        return;
#ifdef __WINDOWS__
    const bool written = WriteStandardOutput(m_pending);
#else
    const bool written = std::fwrite(m_pending.data(), 1, m_pending.size(), stdout) == m_pending.size() &&
                         std::fflush(stdout) == 0;
#endif
    m_pending.clear();
    if (!written) {
        m_closed = true;
        const char note[] = "quillon-cli: standard output cannot be written to; going on without it\n";
#ifdef __WINDOWS__
        WriteStandardError(note);
#else
        std::fputs(note, stderr);
#endif
    }
}
