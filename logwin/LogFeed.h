// Takes the log window's lines into its text area without holding the
// window. A short line, while nothing waits, goes in at once, as the toolkit
// would put it; in a flood, those beyond the first few of each short slice
// of time wait, and go in together a moment later: each insertion costs the
// toolkit, and a screen reader that follows the window, much the same
// however long it is. A long line, and every line after it until it is in,
// goes in rows of at most kRowChars characters. Waiting lines go in, a
// piece of many lines or rows at a time, as many pieces as fit in a short
// slice of time, the rest a slice at a time on a timer with the window
// served in between; on GTK, a slice waits for the window to be drawn.
// Old text is dropped from the top in steps, so that no
// step copies much (a screen reader is told every character removed), and
// on the start of a line, so that the window always begins with a whole
// line. Lines come in faster than they go in only while a peer floods the
// window; those waiting beyond the window's limit would be dropped as soon
// as they were in, so they are dropped while waiting, the oldest first.
#ifndef QUILLON_LOGWIN_LOGFEED_H
#define QUILLON_LOGWIN_LOGFEED_H

#include "LogRows.h"

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class LogFeed : public wxEvtHandler
{
public:
    // The text area lays out lines it does not show yet a fixed height of
    // rows at a time (on GTK some hundred), however long they are: rows of
    // a couple of thousand characters keep each step short. A received
    // block of 2,048 bytes, with its time stamp, fits in one.
    static constexpr size_t kRowChars = 2304;
    // One insertion takes rows up to about this many characters (bytes of
    // UTF-8, in fact).
    static constexpr size_t kPieceChars = 16 * kRowChars;
    // How many short lines, and of how many characters in all, go in one
    // by one in one slice of time; those beyond wait to go in together.
    static constexpr int kLinesAtOnce = 32;
    // The slice of time those are counted in; also how long one slice of
    // waiting lines and rows may hold the window.
    static constexpr int kSliceMs = 10;
    static constexpr size_t kCharsAtOnce = 4 * kRowChars;
    static constexpr long kTrimStep = 256L * 1024;
    // On GTK, how long the next slice waits for its turn after drawing, at
    // most: a loop kept busy with work of a higher priority (a flood of
    // datagrams, say) gives it none.
    static constexpr int kSliceLateMs = 50;

    // `trimming` runs when old text starts to be dropped.
    LogFeed(wxTextCtrl* text, long limit, std::function<void()> trimming);
    ~LogFeed() override;
    LogFeed(const LogFeed&) = delete;
    LogFeed& operator=(const LogFeed&) = delete;

    // `prefix` and `text` go in as one line after every line before it,
    // with a line feed after it. They come apart so that a long text is
    // not copied whole to be put after its time stamp.
    void Add(const wxString& prefix, const wxString& text);
    void Add(const wxString& line) { Add(wxString(), line); }
    // Whether lines wait to go in, or old text to be dropped.
    bool Busy() const { return !m_waiting.empty() || m_trimLeft > 0; }
    void SetLimit(long chars) { m_limit = chars; }
    // Empties the text area and drops the lines still waiting.
    void Clear();
    // The lines as logged: those the area keeps (without the ones being
    // dropped), then those still waiting.
    wxString Lines() const;

private:
    void DropWaitingBeyondLimit();
    void FeedSlice();
    void NextSlice();
    void StopSlices();
    static int SliceAfterDrawing(void* feed);
    bool TakeAtOnce(size_t chars);
    void Append(const wxString& text);
    void AppendPiece();
    void StartTrim();
    void TrimStep();
    long LineEndWidth() const;
    long LineStartFrom(long position) const;
    void OnTimer(wxTimerEvent& event);

    wxTextCtrl* m_text; // not owned
    long m_limit;
    std::function<void()> m_trimming;
    // As UTF-8, a quarter of the memory (and of the time to fill it) of the
    // toolkit's strings; the front one may be partly in.
    std::deque<std::string> m_waiting;
    size_t m_frontDone = 0;    // how many bytes of the front line are in
    size_t m_waitingBytes = 0; // of all the waiting lines, whole
    RowBreaks m_breaks;
    long m_trimLeft = 0;             // positions still to drop from the top
    mutable long m_lineEndWidth = 0; // in positions; 0 until measured
    bool m_inSlice = false;
    std::chrono::steady_clock::time_point m_burstStart{};
    int m_linesAtOnce = 0;    // since m_burstStart
    size_t m_charsAtOnce = 0; // since m_burstStart
    wxTimer m_timer;
    unsigned m_afterDrawing = 0; // on GTK, the slice waiting for its turn
};

#endif
