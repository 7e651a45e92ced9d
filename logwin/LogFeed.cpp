#include "LogFeed.h"

#include <algorithm>
#include <chrono>

namespace {

// How long one slice of rows may hold the window.
const auto kSlice = std::chrono::milliseconds(10);

} // namespace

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
    m_timer.Stop();
}

void LogFeed::Add(const wxString& prefix, const wxString& text)
{
    if (m_waiting.empty() && !m_inSlice && m_trimLeft == 0 && prefix.length() + text.length() < kRowChars) {
        // A short line while nothing waits: at once, as the toolkit would.
        m_text->AppendText(prefix + text + '\n');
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

void LogFeed::Clear()
{
    m_timer.Stop();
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

// The line going in stays, so that no line is shown cut short.
void LogFeed::DropWaitingBeyondLimit()
{
    bool dropped = false;
    while (m_waiting.size() > 1 && m_waitingBytes > static_cast<size_t>(m_limit)) {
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
    const auto until = std::chrono::steady_clock::now() + kSlice;
    m_inSlice = true;
    while (Busy()) {
        if (m_trimLeft > 0)
            TrimStep();
        else
            AppendRow();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    m_inSlice = false;
    if (Busy() && !m_timer.IsRunning())
        m_timer.StartOnce(1);
}

void LogFeed::AppendRow()
{
    const std::string& line = m_waiting.front();
    const size_t end = RowEnd(line, m_frontDone, kRowChars);
    wxString row = wxString::FromUTF8(line.data() + m_frontDone, end - m_frontDone);
    if (end == line.size()) {
        m_text->AppendText(row + '\n');
    } else if (line[end - 1] == '\n') {
        m_text->AppendText(row);
    } else {
        // The row ends in a line feed of our own.
        m_breaks.Add(m_text->GetLastPosition() + static_cast<long>(row.length()));
        m_text->AppendText(row + '\n');
    }
    m_frontDone = end;
    if (end == line.size()) {
        m_waitingBytes -= line.size();
        m_waiting.pop_front();
        m_frontDone = 0;
    }
    if (m_trimLeft == 0 && m_text->GetLastPosition() > m_limit)
        StartTrim();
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

// The start of the first line at or after `position`; `position` itself if
// no line starts there (the last line is longer than the limit allows).
// Row numbers, unlike the text itself, are cheap to ask of a large control.
long LogFeed::LineStartFrom(long position) const
{
    long column = 0, row = 0;
    if (!m_text->PositionToXY(position, &column, &row))
        return position;
    const long lineEndWidth = LineEndWidth();
    if (column == 0 && !m_breaks.ContinuesLine(position, lineEndWidth))
        return position;
    for (;;) {
        const long start = m_text->XYToPosition(0, ++row);
        if (start < 0)
            return position;
        if (!m_breaks.ContinuesLine(start, lineEndWidth))
            return start;
    }
}

void LogFeed::OnTimer(wxTimerEvent& /*event*/)
{
    FeedSlice();
}
