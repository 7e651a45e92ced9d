#include "LogFeed.h"

#include <algorithm>
#include <chrono>
#include <vector>

#if defined(__WXGTK__) && defined(QUILLON_HAVE_GTK)
#include <gtk/gtk.h>
#define QUILLON_SLICES_AFTER_DRAWING
#endif

LogFeed::LogFeed(wxTextCtrl* text, long limit, std::function<void()> trimming)
    : m_text(text),
      m_limit(limit),
      m_trimming(std::move(trimming)),
      m_timer(this)
{
    Bind(wxEVT_TIMER, &LogFeed::OnTimer, this);
}

LogFeed::~LogFeed()
{
    StopSlices();
}

void LogFeed::Add(const wxString& prefix, const wxString& text)
{
    const size_t length = prefix.length() + text.length();
    if (!Busy() && !m_inSlice && length < kRowChars && TakeAtOnce(length + 1)) {
        // A short line while nothing waits: at once, as the toolkit would.
        const wxString line = prefix + text + '\n';
        const bool ownLineEnds = text.find_first_of("\r\n") != wxString::npos;
        const long start = ownLineEnds ? m_text->GetLastPosition() : 0;
        Append(line);
        if (ownLineEnds)
            m_breaks.Add(line, start, LineEndWidth(),
                         {{static_cast<size_t>(line.Freq('\n')) - 1, RowEndKind::lineEnd}});
        if (m_text->GetLastPosition() > m_limit) {
            m_inSlice = true; // what the start of the trim logs waits its turn
            StartTrim();
            m_inSlice = false;
            FeedSlice();
        }
        return;
    }
    std::string line = prefix.utf8_string();
    // Converted straight into the line: a long text is not copied again.
    const size_t size = wxConvUTF8.FromWChar(nullptr, 0, text.wc_str(), text.length());
    if (size != wxCONV_FAILED && size > 0) {
        line.resize(line.size() + size);
        wxConvUTF8.FromWChar(&line[line.size() - size], size, text.wc_str(), text.length());
    }
    m_waitingBytes += line.size();
    m_waiting.push_back(std::move(line)); // its line feed goes in with its last row
    DropWaitingBeyondLimit();
    if (!m_inSlice && !m_timer.IsRunning())
        m_timer.StartOnce(1); // the slice going on, if any, takes it in turn
}

// Lines that come one at a time go in one at a time; in a flood, all but
// the first few of each slice of time wait to go in together.
bool LogFeed::TakeAtOnce(size_t chars)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_burstStart >= std::chrono::milliseconds(kSliceMs)) {
        m_burstStart = now;
        m_linesAtOnce = 0;
        m_charsAtOnce = 0;
    }
    if (m_linesAtOnce >= kLinesAtOnce || m_charsAtOnce + chars > kCharsAtOnce)
        return false;
    ++m_linesAtOnce;
    m_charsAtOnce += chars;
    return true;
}

void LogFeed::Clear()
{
    StopSlices();
    m_waiting.clear();
    m_waitingBytes = 0;
    m_frontDone = 0;
    m_trimLeft = 0;
    m_breaks.Clear();
    m_text->Clear();
}

wxString LogFeed::Lines() const
{
    wxString lines = m_breaks.Join(m_text->GetValue(), m_trimLeft, LineEndWidth());
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const size_t from = i == 0 ? m_frontDone : 0;
        lines += wxString::FromUTF8(m_waiting[i].data() + from, m_waiting[i].size() - from) + '\n';
    }
    return lines;
}

// The line going in stays, so that no line is shown cut short, and so does
// the newest, whatever its length: the window ends with it.
void LogFeed::DropWaitingBeyondLimit()
{
    bool dropped = false;
    while (m_waiting.size() > 2 && m_waitingBytes > static_cast<size_t>(m_limit)) {
        m_waitingBytes -= m_waiting[1].size();
        m_waiting.erase(m_waiting.begin() + 1);
        dropped = true;
    }
    if (dropped && m_trimming)
        m_trimming();
}

// Old text goes before new text comes in, so the window stays in bounds.
void LogFeed::FeedSlice()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
    m_inSlice = true;
    while (Busy()) {
        if (m_trimLeft > 0)
            TrimStep();
        else
            AppendPiece();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    m_inSlice = false;
    if (Busy() && !m_timer.IsRunning())
        NextSlice();
}

// GTK lays out what a slice put in, and draws the window, only when nothing
// of a higher priority is due, and a timer always is: slices on a timer
// alone left the window undrawn for as long as a flood lasted, and each
// pause between them let the toolkit lay out lines nobody sees yet, a step
// that holds the window for tens of milliseconds. There the next slice is
// idle work at a priority between the two, after drawing and before that
// layout, with the timer for a loop that never gets round to it.
void LogFeed::NextSlice()
{
#ifdef QUILLON_SLICES_AFTER_DRAWING
    if (!m_afterDrawing)
        m_afterDrawing = g_idle_add_full(GDK_PRIORITY_REDRAW + 1, &LogFeed::SliceAfterDrawing, this, nullptr);
    m_timer.StartOnce(kSliceLateMs);
#else
    m_timer.StartOnce(1);
#endif
}

int LogFeed::SliceAfterDrawing(void* feed)
{
    auto* self = static_cast<LogFeed*>(feed);
    self->m_afterDrawing = 0;
    self->m_timer.Stop();
    self->FeedSlice();
    return 0; // done: FeedSlice asks for the next if lines still wait
}

void LogFeed::StopSlices()
{
    m_timer.Stop();
#ifdef QUILLON_SLICES_AFTER_DRAWING
    if (m_afterDrawing)
        g_source_remove(m_afterDrawing);
#endif
    m_afterDrawing = 0;
}

// As many rows as fit in one piece, in one insertion: each insertion has
// a cost of its own, and a screen reader is told of each.
void LogFeed::AppendPiece()
{
    std::string piece; // UTF-8, converted once
    piece.reserve(kPieceChars + kRowChars + 1);
    std::vector<OurFeed> ours;
    size_t lineFeeds = 0;
    while (!m_waiting.empty() && piece.size() < kPieceChars) {
        const std::string& line = m_waiting.front();
        const size_t end = RowEnd(line, m_frontDone, kRowChars);
        piece.append(line, m_frontDone, end - m_frontDone);
        const char last = end > m_frontDone ? line[end - 1] : '\0';
        // A row holds at most one line feed of the line's, at its end.
        lineFeeds += last == '\n';
        if (end == line.size()) {
            ours.push_back({lineFeeds++, RowEndKind::lineEnd});
            piece += '\n';
        } else if (last != '\n' && last != '\r') {
            // The row ends in a line feed of our own. After a carriage
            // return it needs none: the toolkits start a new row there, and
            // the Windows edit control would make the two one line end.
            ours.push_back({lineFeeds++, RowEndKind::ours});
            piece += '\n';
        }
        m_frontDone = end;
        if (end == line.size()) {
            m_waitingBytes -= line.size();
            m_waiting.pop_front();
            m_frontDone = 0;
        }
    }
    const wxString text = wxString::FromUTF8(piece.data(), piece.size());
    const long start = m_text->GetLastPosition();
    Append(text);
    m_breaks.Add(text, start, LineEndWidth(), ours); // the text holds a line end now, to measure one by
    if (m_trimLeft == 0 && m_text->GetLastPosition() > m_limit)
        StartTrim();
}

// At the end, as AppendText puts it, which moves the caret there first;
// moving it costs the toolkit a layout of the caret's row even where it
// stays, so it is moved only when the user has put it elsewhere (a click,
// a selection, which the text must not replace).
void LogFeed::Append(const wxString& text)
{
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    if (from == to && to == m_text->GetLastPosition())
        m_text->WriteText(text);
    else
        m_text->AppendText(text);
}

// Dropped: everything before the first line that starts at or after the
// three-quarter mark, so that the window keeps about three quarters of its
// limit and is trimmed rarely.
void LogFeed::StartTrim()
{
    const long mark = m_text->GetLastPosition() - m_limit * 3 / 4;
    m_trimLeft = LineStartFrom(mark);
    if (m_trimming)
        m_trimming();
}

void LogFeed::TrimStep()
{
    const long step = std::min(m_trimLeft, kTrimStep);
    m_text->Remove(0, step);
    m_text->SetInsertionPointEnd();
    m_breaks.DropFront(step);
    m_trimLeft -= step;
}

// Positions count each line end as the control holds it (CR LF in a Windows
// edit control), its value as one line feed: where the second row starts
// after the first row's characters tells which, whatever the control.
long LogFeed::LineEndWidth() const
{
    if (m_lineEndWidth == 0) {
        const long second = m_text->XYToPosition(0, 1);
        if (second < 0)
            return 1; // no line end yet to count
        m_lineEndWidth = std::max(1L, second - m_text->GetLineLength(0));
    }
    return m_lineEndWidth;
}

// The start of the first line at or after `position`, so that the window
// begins with a whole line. Where only the end of the text follows, the
// last line began before `position`: it stays whole if the limit holds it,
// else it is kept from `position` on (a line longer than the limit allows).
// Row numbers, unlike the text itself, are cheap to ask of a large control.
long LogFeed::LineStartFrom(long position) const
{
    long column = 0, row = 0;
    if (!m_text->PositionToXY(position, &column, &row))
        return position;
    const long lineEndWidth = LineEndWidth();
    if (column == 0 && !m_breaks.ContinuesLine(position, lineEndWidth))
        return position;
    for (long next = row + 1;; ++next) {
        const long start = m_text->XYToPosition(0, next);
        if (start < 0)
            return position;
        if (m_breaks.ContinuesLine(start, lineEndWidth))
            continue;
        if (start < m_text->GetLastPosition())
            return start;
        long first = row;
        while (first > 0 && m_breaks.ContinuesLine(m_text->XYToPosition(0, first), lineEndWidth))
            --first;
        const long lastLine = m_text->XYToPosition(0, first);
        return m_text->GetLastPosition() - lastLine <= m_limit ? lastLine : position;
    }
}

void LogFeed::OnTimer(wxTimerEvent& /*event*/)
{
    StopSlices();
    FeedSlice();
}
