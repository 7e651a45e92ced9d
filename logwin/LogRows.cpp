#include "LogRows.h"

#include <algorithm>

size_t RowEnd(const wxString& text, size_t from, size_t maxChars)
{
    const size_t length = text.length();
    // Only as far as the row can reach: the rest of a long line is not read.
    const size_t reach = std::min(length, from + maxChars);
    for (size_t i = from; i < reach; ++i)
        if (text[i] == '\n')
            return i + 1;
    if (length - from <= maxChars)
        return length;
    size_t end = from + maxChars;
    // Only where wxString holds UTF-16 (Windows) can a character take two.
    const wxUniChar last = text[end - 1];
    if (sizeof(wchar_t) == 2 && last.GetValue() >= 0xD800 && last.GetValue() <= 0xDBFF && end - 1 > from)
        --end;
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
