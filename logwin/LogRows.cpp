#include "LogRows.h"

#include <algorithm>
#include <cstring>

size_t RowEnd(const std::string& text, size_t from, size_t maxBytes)
{
    const size_t length = text.size();
    // Only as far as the row can reach: the rest of a long line is not read.
    const size_t reach = std::min(length, from + maxBytes);
    const void* feed = std::memchr(text.data() + from, '\n', reach - from);
    if (feed)
        return static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
    if (reach == length)
        return length;
    // Just after a space near the limit, where there is one: a word, or a
    // byte of the hex view, stays whole on one row.
    const size_t near = reach - std::min(maxBytes / 8, kSpaceReach);
    for (size_t at = reach; at > near; --at)
        if (text[at - 1] == ' ')
            return at;
    // A continuation byte starts no character: back to the character's
    // start, or on past it if it started the row.
    const auto inside = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    size_t end = reach;
    while (end > from && inside(end))
        --end;
    if (end == from)
        for (end = reach; end < length && inside(end);)
            ++end;
    return end;
}

std::vector<LineEndAt> LineEnds(const wxString& text, long lineEndWidth, const std::vector<OurFeed>& ours)
{
    std::vector<LineEndAt> ends;
    const size_t length = text.length();
    long position = 0;
    auto nextOurs = ours.begin();
    size_t lineFeed = 0;
    for (size_t i = 0; i < length; ++i) {
        const wxUniChar::value_type c = text[i].GetValue();
        if (c != '\n' && c != '\r') {
            ++position;
            continue;
        }
        LineEndChars chars = c == '\n' ? LineEndChars::feed : LineEndChars::ret;
        long width = 1;
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') {
            chars = LineEndChars::retFeed;
            width = 2;
            ++i;
        }
        position += lineEndWidth > 1 ? lineEndWidth : width;
        RowEndKind kind = RowEndKind::withinLine;
        if (chars != LineEndChars::ret) {
            if (nextOurs != ours.end() && nextOurs->lineFeed == lineFeed) {
                kind = nextOurs->kind;
                ++nextOurs;
            }
            ++lineFeed;
        }
        ends.push_back({i, position, chars, kind});
    }
    return ends;
}

void RowBreaks::Add(long position, RowEndKind kind, LineEndChars chars)
{
    m_ends.push_back({position + m_dropped, kind, chars});
}

void RowBreaks::Add(const wxString& text, long start, long lineEndWidth, const std::vector<OurFeed>& ours)
{
    for (const LineEndAt& end : LineEnds(text, lineEndWidth, ours))
        if (end.kind != RowEndKind::lineEnd || end.chars != LineEndChars::feed)
            Add(start + end.rowStart - lineEndWidth, end.kind, end.chars);
}

void RowBreaks::DropFront(long count)
{
    m_dropped += count;
    while (!m_ends.empty() && m_ends.front().position < m_dropped)
        m_ends.pop_front();
}

void RowBreaks::Clear()
{
    m_ends.clear();
    m_dropped = 0;
}

bool RowBreaks::ContinuesLine(long position, long lineEndWidth) const
{
    const long endAt = position - lineEndWidth;
    if (endAt < 0)
        return false;
    const auto end = std::lower_bound(m_ends.begin(), m_ends.end(), endAt + m_dropped,
                                      [](const End& e, long at) { return e.position < at; });
    return end != m_ends.end() && end->position == endAt + m_dropped && end->kind != RowEndKind::lineEnd;
}

wxString RowBreaks::Join(const wxString& text, long from, long lineEndWidth) const
{
    const size_t length = text.length();
    size_t cursor = 0;
    long cursorPosition = 0;
    // The index in `text` of the character at `position`; asked in order.
    auto indexOf = [&](long position) {
        if (lineEndWidth == 1)
            return std::min(length, static_cast<size_t>(std::max(position, 0L)));
        while (cursor < length && cursorPosition < position) {
            cursorPosition += text[cursor] == '\n' ? lineEndWidth : 1;
            ++cursor;
        }
        return cursor;
    };
    wxString lines;
    size_t at = indexOf(from);
    const auto first = std::lower_bound(m_ends.begin(), m_ends.end(), from + m_dropped,
                                        [](const End& e, long position) { return e.position < position; });
    for (auto end = first; end != m_ends.end(); ++end) {
        // A line end other than ours is in the text as it was, except
        // where the area gave a line feed back for a carriage return.
        const bool restored = lineEndWidth > 1 && end->chars != LineEndChars::feed;
        if (end->kind != RowEndKind::ours && !restored)
            continue;
        const size_t endAt = indexOf(end->position - m_dropped);
        if (endAt >= length)
            break;
        lines.append(text, at, endAt - at);
        if (restored)
            lines += end->chars == LineEndChars::ret ? "\r" : "\r\n";
        at = endAt + 1;
    }
    lines.append(text, at, length - at);
    return lines;
}
