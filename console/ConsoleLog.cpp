#include "ConsoleLog.h"

#ifdef __WINDOWS__
#include "WindowsConsole.h"
#else
#include <cstdio>
#endif

void ConsoleLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (level == wxLOG_Trace)
        return;
    Write(m_stamp.Format(level, msg, info));
}

// A reader that went away (`| head`) ends nothing: the connection, the log
// file and a save go on, and standard error says so once.
void ConsoleLog::Write(const wxString& line)
{
    if (m_closed)
        return;
    const wxScopedCharBuffer utf8 = line.utf8_str();
    std::string text(utf8.data(), utf8.length());
    text += '\n';
#ifdef __WINDOWS__
    const bool written = WriteStandardOutput(text);
#else
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
#endif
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
