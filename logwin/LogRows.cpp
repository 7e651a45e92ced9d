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

void RowBreaks::Add(long position)
{
    m_breaks.push_back(position + m_dropped);
}

void RowBreaks::DropFront(long count)
{
    m_dropped += count;
    while (!m_breaks.empty() && m_breaks.front() < m_dropped)
        m_breaks.pop_front();
}

void RowBreaks::Clear()
{
    m_breaks.clear();
    m_dropped = 0;
}

bool RowBreaks::ContinuesLine(long position, long lineEndWidth) const
{
    const long breakAt = position - lineEndWidth;
    return breakAt >= 0 && std::binary_search(m_breaks.begin(), m_breaks.end(), breakAt + m_dropped);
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
    for (auto b = std::lower_bound(m_breaks.begin(), m_breaks.end(), from + m_dropped); b != m_breaks.end();
         ++b) {
        const size_t breakAt = indexOf(*b - m_dropped);
        if (breakAt >= length)
            break;
        lines.append(text, at, breakAt - at);
        at = breakAt + 1;
    }
    lines.append(text, at, length - at);
    return lines;
}
