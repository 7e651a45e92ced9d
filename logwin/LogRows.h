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

// How far back from its limit a row looks for a space to end after.
constexpr size_t kSpaceReach = 64;

// The end of the row of UTF-8 `text` that starts at byte `from`: just after
// the next line feed if it comes within `maxBytes`, else the end if that
// does, else just after the last space among the row's last kSpaceReach
// bytes (or its last eighth, if shorter), else `maxBytes` on, or a little
// less (or, for a character longer than `maxBytes`, more) so as not to cut
// a character.
size_t RowEnd(const std::string& text, size_t from, size_t maxBytes);

// Where a text area holds line feeds of ours that the lines did not have,
// by position: a character each, counted from the area's start as the
// toolkit counts positions (on GTK, characters, as wxString counts them).
// The text area itself is never asked, so this stays a plain list.
class RowBreaks
{
public:
    // The character at `position` is a break; breaks are added in order.
    void Add(long position);
    // The first `count` characters were removed from the text area.
    void DropFront(long count);
    void Clear();
    bool Empty() const { return m_breaks.empty(); }
    // Whether a row that starts at `position` goes on with a line; the row
    // before it ends in a line end `lineEndWidth` positions wide (see Join).
    bool ContinuesLine(long position, long lineEndWidth = 1) const;
    // The text area's whole `text` from position `from` on, with the breaks
    // taken out: the lines as logged. `lineEndWidth` is how many positions
    // the area counts for a line end that `text` holds as one line feed: 1
    // on GTK, 2 in a Windows edit control, which holds CR LF.
    wxString Join(const wxString& text, long from, long lineEndWidth = 1) const;

private:
    // Kept in positions since the area was last emptied, so that dropping
    // the front moves one number, not every break.
    std::deque<long> m_breaks;
    long m_dropped = 0;
};

#endif
