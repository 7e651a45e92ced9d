// The log of the console program: every line the log window would show,
// with the same time stamp and text, written to standard output as UTF-8.
// A pipe or `tail -f` sees each event as it happens: the lines logged while
// the event loop handles one thing (a read step takes up to a burst of
// received blocks) are written together as soon as it is done with it, and
// in pieces of kWriteBytes while a burst goes on.
#ifndef QUILLON_CONSOLE_CONSOLELOG_H
#define QUILLON_CONSOLE_CONSOLELOG_H

#include <wx/event.h>
#include <wx/log.h>

#include <string>

class ConsoleLog : public wxLog
{
public:
    static const size_t kWriteBytes = 256 * 1024;

    ConsoleLog() = default;
    ~ConsoleLog() override;
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Writes what waits; the toolkit calls it too whenever its loop is idle.
    void Flush() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    // The time stamp and level the toolkit's formatter puts before a line,
    // made again only when the time it shows changes.
    const std::string& Prefix(wxLogLevel level, const wxLogRecordInfo& info);
    void WriteOut();

    wxLogFormatter m_stamp; // the toolkit's own time stamp, as the log window's
    std::string m_pending;  // lines not written yet, as UTF-8
    wxEvtHandler m_writer;  // writes them once the loop is done with what it handles
    bool m_writeQueued = false;
    bool m_closed = false; // standard output went away
    // The last prefix made, and for what.
    std::string m_prefix;
    wxLogLevel m_prefixLevel = 0;
    wxLongLong_t m_prefixTime = -1;
    wxString m_prefixFormat;
};

#endif
