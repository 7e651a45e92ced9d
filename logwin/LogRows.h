// How the log window breaks long lines into rows of their own, and how it
// finds the lines as they were logged again. A row of hundreds of thousands
// of characters makes the toolkit lay out and shape it whole each time it is
// drawn or measured, which holds the window for seconds; rows of a few
// thousand characters do not. The breaks are line feeds the line did not
// have, so their places are kept, to leave them out wherever the lines are
// wanted as logged (saving, trimming on line starts). A line's own line
// ends (a carriage return in received text, say) start rows too; their
// places are kept as well, as rows that go on with a line, and so are the
// carriage returns that a Windows edit control would not give back.
#ifndef QUILLON_LOGWIN_LOGROWS_H
#define QUILLON_LOGWIN_LOGROWS_H

#include <wx/string.h>

#include <deque>
#include <string>
#include <vector>

// How far back from its limit a row looks for a space to end after.
constexpr size_t kSpaceReach = 64;

// The end of the row of UTF-8 `text` that starts at byte `from`: just after
// the next line feed if it comes within `maxBytes`, else the end if that
// does, else just after the last space among the row's last kSpaceReach
// bytes (or its last eighth, if shorter), else `maxBytes` on, or a little
// less (or, for a character longer than `maxBytes`, more) so as not to cut
// a character.
size_t RowEnd(const std::string& text, size_t from, size_t maxBytes);

// A line end as a text area takes it in: a line feed, a carriage return,
// or the two together. GTK's text view and a Windows edit control alike
// start a new row after each.
enum class LineEndChars : char
{
    feed,   // "\n"
    ret,    // "\r", not followed by a line feed
    retFeed // "\r\n"
};

// What a row of the text area ends in, where the lines as logged are not
// simply its text.
enum class RowEndKind : char
{
    ours,       // a line feed of ours in a long line: the line goes on
    withinLine, // a line end the line holds itself: the line goes on too
    lineEnd     // the end of a logged line
};

// A line feed the log window puts in, by its count among the line feeds
// of the text that goes in.
struct OurFeed
{
    size_t lineFeed;
    RowEndKind kind; // ours or lineEnd
};

struct LineEndAt
{
    size_t last;   // the index in the text of its last character
    long rowStart; // the position of the row after it, from the text's start
    LineEndChars chars;
    RowEndKind kind;
};

// The line ends of `text`, in order, with positions as a text area counts
// them once it holds `text`: one for each character (GTK, `lineEndWidth`
// 1), or `lineEndWidth` for each line end whatever its characters, and one
// for each other character (a Windows edit control, 2: it holds each line
// end as CR LF, and gives each back as one line feed). Those with a line
// feed listed in `ours` are of its kind; the others are within a line.
std::vector<LineEndAt> LineEnds(const wxString& text, long lineEndWidth,
                                const std::vector<OurFeed>& ours = {});

// Where a text area's rows end other than at the end of a logged line, by
// position: line feeds of ours that the lines did not have, and line ends
// that the lines hold themselves. They are kept to find the lines as logged
// again (saving, trimming on line starts). Positions count from the area's
// start as the toolkit counts them (on GTK, characters, as wxString counts
// them); the text area itself is never asked, so this stays a plain list.
class RowBreaks
{
public:
    // The line end at `position` is a line feed of ours; added in order.
    void Add(long position) { Add(position, RowEndKind::ours, LineEndChars::feed); }
    // The line end that starts at `position` is of the kind and characters
    // given; added in order. A plain line feed that ends a logged line need
    // not be added.
    void Add(long position, RowEndKind kind, LineEndChars chars);
    // Those of `text`, which went in at `start`, with the line feeds of ours
    // listed in `ours` (see LineEnds).
    void Add(const wxString& text, long start, long lineEndWidth, const std::vector<OurFeed>& ours);
    // The first `count` characters were removed from the text area.
    void DropFront(long count);
    void Clear();
    bool Empty() const { return m_ends.empty(); }
    // Whether a row that starts at `position` goes on with a line; the row
    // before it ends in a line end `lineEndWidth` positions wide (see Join).
    bool ContinuesLine(long position, long lineEndWidth = 1) const;
    // The text area's whole `text` from position `from` on, with the line
    // feeds of ours taken out: the lines as logged. `lineEndWidth` is how
    // many positions the area counts for a line end that `text` holds as
    // one line feed: 1 on GTK, 2 in a Windows edit control, which holds CR
    // LF and gives back a line feed for each line end, whatever it was: the
    // carriage returns the lines held are put back in.
    wxString Join(const wxString& text, long from, long lineEndWidth = 1) const;

private:
    struct End
    {
        long position; // since the area was last emptied
        RowEndKind kind;
        LineEndChars chars;
    };
    // Kept in positions since the area was last emptied, so that dropping
    // the front moves one number, not every end.
    std::deque<End> m_ends;
    long m_dropped = 0;
};

#endif
