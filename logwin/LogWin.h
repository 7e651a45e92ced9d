#ifndef QUILLON_LOGWIN_LOGWIN_H
#define QUILLON_LOGWIN_LOGWIN_H

#include <wx/frame.h>
#include <wx/log.h>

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

private:
    void RebuildMenu();

    wxFrame* m_parentFrame; // not owned
};

#endif
