#ifndef QUILLON_LOGWIN_LOGWIN_H
#define QUILLON_LOGWIN_LOGWIN_H

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/textctrl.h>

// Queued to the main window each time the user tries to close the log window.
extern const wxEventType wxEVT_CLOSE_LOG;

// The log window: the toolkit's log window with our frame style, menu icons,
// and a frame that refuses to close (the main window is told instead).
class LogWin : public wxLogWindow
{
public:
    LogWin(wxFrame* parent, const wxString& title);

    bool OnFrameClose(wxFrame* frame) override;

    static wxBitmap LoadResource(const unsigned char* data, int length, long type);

    // The window keeps at most about this many characters of text, dropping
    // the oldest lines; the default suits a day of heavy traffic.
    static const long kDefaultTextLimit = 16L * 1024 * 1024;
    void SetTextLimit(long maxChars) { m_textLimit = maxChars; }
    // Whether log_messages.txt is keeping the received data; the note about
    // dropped lines says where they can still be found only while it is.
    void SetReceivedDataRecorded(bool recorded) { m_receivedDataRecorded = recorded; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    void RebuildMenu();
    void TrimText();

    wxFrame* m_parentFrame; // not owned
    wxTextCtrl* m_text;     // the frame's text area, not owned
    long m_textLimit;
    bool m_trimReported;
    bool m_receivedDataRecorded;
};

#endif
