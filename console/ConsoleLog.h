// The log of the console program: every line the log window would show,
// with the same time stamp and text, written to standard output as UTF-8
// and flushed line by line, so that a pipe or `tail -f` sees each event as
// it happens.
#ifndef QUILLON_CONSOLE_CONSOLELOG_H
#define QUILLON_CONSOLE_CONSOLELOG_H

#include <wx/log.h>

class ConsoleLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    void Write(const wxString& line);

    wxLogFormatter m_stamp; // the toolkit's own time stamp, as the log window's
    bool m_closed = false;  // standard output went away
};

#endif
