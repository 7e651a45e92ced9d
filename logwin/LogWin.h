#ifndef QUILLON_LOGWIN_LOGWIN_H
#define QUILLON_LOGWIN_LOGWIN_H

#include "../background/BackgroundWork.h"
#include "LogSave.h"

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <memory>

class LogFeed;

// Queued to the main window each time the user tries to close the log window.
extern const wxEventType wxEVT_CLOSE_LOG;

// The log window: the toolkit's log window with our frame style, menu icons,
// and a frame that refuses to close (the main window is told instead). Its
// lines go in through a LogFeed, so that a long one never holds the window.
// "Save..." and "Clear" work on whole lines.
class LogWin : public wxLogWindow
{
public:
    LogWin(wxFrame* parent, const wxString& title);
    ~LogWin() override;

    bool OnFrameClose(wxFrame* frame) override;

    static wxBitmap LoadResource(const unsigned char* data, int length, long type);

    // The window keeps at most about this many characters of text, dropping
    // the oldest lines; the default suits a day of heavy traffic.
    static constexpr long kDefaultTextLimit = 16L * 1024 * 1024;
    void SetTextLimit(long maxChars);
    // Whether log_messages.txt is keeping the received data; the note about
    // dropped lines says where they can still be found only while it is.
    void SetReceivedDataRecorded(bool recorded) { m_receivedDataRecorded = recorded; }
    // Whether lines logged are still on their way into the window.
    bool Busy() const;
    // Every line the window holds or will show, as logged.
    wxString Lines() const;
    // The write calls "Save..." makes go through `write`, on the thread
    // that saves: a test counts them through a stand-in.
    void SetWriteCall(LogWriteCall write) { m_writeCall = std::move(write); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    void RebuildMenu();
    void NoteTrimming();
    void OnSave(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);

    wxFrame* m_parentFrame;          // not owned
    wxTextCtrl* m_text;              // the frame's text area, not owned
    std::unique_ptr<LogFeed> m_feed; // none if the frame has no text area
    bool m_trimReported;
    bool m_receivedDataRecorded;
    BackgroundWork m_saving;
    LogWriteCall m_writeCall = WriteToFile;
    wxLogFormatter m_stamp; // the toolkit's own time stamp and level prefix
};

#endif
