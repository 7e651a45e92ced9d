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

void RowBreaks::Add(long row)
{
    m_rows.push_back(row + m_dropped);
}

void RowBreaks::DropFront(long rows)
{
    m_dropped += rows;
    while (!m_rows.empty() && m_rows.front() < m_dropped)
        m_rows.pop_front();
}

void RowBreaks::Clear()
{
    m_rows.clear();
    m_dropped = 0;
}

bool RowBreaks::ContinuesLine(long row) const
{
    return row > 0 && std::binary_search(m_rows.begin(), m_rows.end(), row - 1 + m_dropped);
}

wxString RowBreaks::Join(const wxString& text, long fromRow) const
{
    wxString lines;
    auto next = std::lower_bound(m_rows.begin(), m_rows.end(), fromRow + m_dropped);
    size_t start = 0;
    for (long row = 0; start < text.length(); ++row) {
        size_t feed = text.find('\n', start);
        const bool last = feed == wxString::npos;
        if (last)
            feed = text.length();
        const bool broken = next != m_rows.end() && *next == row + m_dropped;
        if (broken)
            ++next;
        if (row >= fromRow)
            lines.append(text, start, feed - start + (broken || last ? 0 : 1));
        start = feed + 1;
    }
    return lines;
}
