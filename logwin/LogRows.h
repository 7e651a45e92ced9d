// How the log window breaks long lines into rows of their own, and how it
// finds the lines as they were logged again. A row of hundreds of thousands
// of characters makes the toolkit lay out and shape it whole each time it is
// drawn or measured, which holds the window for seconds; rows of a few
// thousand characters do not. The breaks are line feeds the line did not
// have, so their places are kept, to leave them out wherever the lines are
// wanted as logged (saving, trimming on line starts).
#ifndef QUILLON_LOGWIN_LOGROWS_H
#define QUILLON_LOGWIN_LOGROWS_H

#include <wx/string.h>

#include <deque>
#include <string>

// The end of the row of UTF-8 `text` that starts at byte `from`: just after
// the next line feed if it comes within `maxBytes`, else the end if that
// does, else `maxBytes` on, or a little less (or, for a character longer
// than `maxBytes`, more) so as not to cut a character.
size_t RowEnd(const std::string& text, size_t from, size_t maxBytes);

// Which rows of a text area end in a break that the line did not have.
// Rows are counted from the area's first row, as the toolkit counts its
// lines; the text area itself is never asked, so this stays a plain list.
class RowBreaks
{
public:
    // Row `row` ends in a break; rows are added in order.
    void Add(long row);
    // The first `rows` rows were removed from the top of the text area.
    void DropFront(long rows);
    void Clear();
    bool Empty() const { return m_rows.empty(); }
    // Whether row `row` goes on with the line of the row before it.
    bool ContinuesLine(long row) const;
    // The text area's whole `text` (rows end in a line feed) from row
    // `fromRow` on, with the breaks taken out: the lines as logged.
    wxString Join(const wxString& text, long fromRow) const;

private:
    // Kept in rows since the area was last emptied, so that dropping the
    // front moves one number, not every break.
    std::deque<long> m_rows;
    long m_dropped = 0;
};

#endif
