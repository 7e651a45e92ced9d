// Where the log window breaks long lines into rows, and how it finds the
// lines as logged again.
#include "logwin/LogRows.h"

#include <gtest/gtest.h>

#include <wx/textfile.h>

#include <string>
#include <utility>
#include <vector>

TEST(LogRows, ARowEndsAtALineFeedWithinReachElseAtTheLimit)
{
    const struct
    {
        const char* text;
        size_t from;
        size_t max;
        size_t end;
    } cases[] = {
        {"abcdef", 0, 4, 4},   // cut at the limit
        {"abcdef", 4, 4, 6},   // the rest fits
        {"ab\ncdef", 0, 4, 3}, // a line feed within reach ends the row after it
        {"abcd\nef", 0, 4, 4}, // one just beyond is not looked for
        {"abc", 0, 3, 3},
        {"\n\n", 1, 4, 2},
        {"", 0, 4, 0},
        {"ab\xC3\xA9z", 0, 3, 2},       // not inside a character
        {"\xF0\x9F\x98\x80x", 0, 2, 4}, // a character is never cut
        // After a space in the row's last eighth: the hex view's bytes and
        // words stay whole; one further back is not looked for.
        {"41 42 43 44 45 46 47 48 49 4A 4B", 0, 16, 15},
        {"41 42 43 44 45 46 47 48 49 4A 4B", 15, 16, 30},
        {"ab cdefghijklmnopqrstuvwxyz", 0, 16, 16},
        {"abcdefghijklmnop q", 0, 16, 16}, // a space just beyond the limit
        {"abcdefghijklmn pqrs", 0, 16, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowEnd(c.text, c.from, c.max), c.end) << c.text << " from " << c.from;
}

TEST(LogRows, BreaksAreLeftOutOfTheLinesAndFollowTheTopBeingDropped)
{
    // "aaa|bbb|c\nd\r\neee|f\n", where | is a break of ours at 3, 7 and 16.
    const wxString text = "aaa\nbbb\nc\nd\r\neee\nf\n";
    RowBreaks breaks;
    for (const long at : {3, 7, 16})
        breaks.Add(at);
    EXPECT_EQ(breaks.Join(text, 0), "aaabbbc\nd\r\neeef\n");
    EXPECT_EQ(breaks.Join(text, 10), "d\r\neeef\n");
    EXPECT_EQ(breaks.Join(text, 17), "f\n") << "from the middle of a line: its rest";
    EXPECT_EQ(RowBreaks().Join("a\nb", 0), "a\nb");
    // A Windows edit control counts CR LF, two positions, for each line end
    // the text holds as one: "aaa|bbb|c", the breaks at positions 3 and 8.
    RowBreaks windows;
    for (const long at : {3, 8})
        windows.Add(at);
    EXPECT_EQ(windows.Join("aaa\nbbb\nc\nd\n", 0, 2), "aaabbbc\nd\n");
    EXPECT_EQ(windows.Join("aaa\nbbb\nc\nd\n", 13, 2), "d\n") << "position 13 is the fourth line's start";
    for (const long start : {5L, 10L})
        EXPECT_TRUE(windows.ContinuesLine(start, 2)) << "row at " << start;
    for (const long start : {0L, 4L, 13L})
        EXPECT_FALSE(windows.ContinuesLine(start, 2)) << "row at " << start;
    const struct
    {
        long position;
        bool continues;
    } starts[] = {{0, false}, {4, true}, {8, true}, {10, false}, {13, false}, {17, true}};
    for (const auto& s : starts)
        EXPECT_EQ(breaks.ContinuesLine(s.position), s.continues) << "row at " << s.position;

    breaks.DropFront(10); // "aaa" to "c\n" gone
    const wxString rest = "d\r\neee\nf\n";
    EXPECT_EQ(breaks.Join(rest, 0), "d\r\neeef\n");
    EXPECT_FALSE(breaks.ContinuesLine(0));
    EXPECT_TRUE(breaks.ContinuesLine(7));
    breaks.Add(11); // a new row of two after "f\n"
    EXPECT_EQ(breaks.Join(rest + "gg\nh\n", 0), "d\r\neeef\nggh\n");
    breaks.Clear();
    EXPECT_TRUE(breaks.Empty());
    EXPECT_EQ(breaks.Join(text, 0), text);
}

TEST(LogRows, LineEndsArePlacedAsEachTextAreaCountsThem)
{
    using C = LineEndChars;
    const RowEndKind within = RowEndKind::withinLine, ours = RowEndKind::ours, end = RowEndKind::lineEnd;
    const struct
    {
        const char* text;
        long width;
        std::vector<OurFeed> ours; // by count among the line feeds
        std::vector<LineEndAt> ends;
    } cases[] = {
        // GTK: every character one position, CR LF two.
        {"ab\rc\r\nd\ne",
         1,
         {{1, end}},
         {{2, 3, C::ret, within}, {5, 6, C::retFeed, within}, {7, 8, C::feed, end}}},
        // A Windows edit control: every line end two, whatever it was.
        {"ab\rc\r\nd\ne",
         2,
         {{1, end}},
         {{2, 4, C::ret, within}, {5, 7, C::retFeed, within}, {7, 10, C::feed, end}}},
        {"\r\r\n\n",
         1,
         {{1, ours}},
         {{0, 1, C::ret, within}, {2, 3, C::retFeed, within}, {3, 4, C::feed, ours}}},
        {"\r\r\n\n",
         2,
         {{0, end}},
         {{0, 2, C::ret, within}, {2, 4, C::retFeed, end}, {3, 6, C::feed, within}}},
        {"x\r", 2, {}, {{1, 3, C::ret, within}}},
        {"no line end", 2, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ": " << c.text);
        const std::vector<LineEndAt> ends = LineEnds(c.text, c.width, c.ours);
        ASSERT_EQ(ends.size(), c.ends.size());
        for (size_t i = 0; i < ends.size(); ++i) {
            EXPECT_EQ(ends[i].last, c.ends[i].last) << i;
            EXPECT_EQ(ends[i].rowStart, c.ends[i].rowStart) << i;
            EXPECT_EQ(ends[i].chars, c.ends[i].chars) << i;
            EXPECT_EQ(ends[i].kind, c.ends[i].kind) << i;
        }
    }
}

// Lines with carriage returns, broken into rows by line feeds of ours, as
// GTK holds them and as a Windows edit control does (it makes every line
// end CR LF, and gives each back as a line feed, as the toolkit translates
// on the way in and out): the positions noted give back the lines as
// logged, and tell the rows that go on with a line from those that start one.
TEST(LogRows, LinesWithCarriageReturnsComeBackAsLoggedWhateverTheArea)
{
    // Each part a row; the last of a line ends it.
    const std::vector<std::vector<std::string>> lines = {
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody", " goes on\rover", "rows"},
        {"lone\rcr and lf\nand", "a row that ends in a CR\r", "and one more"},
        {"a line that ends in a CR\r"},
        {"plain"},
    };
    for (const long width : {1L, 2L}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        std::string logged, put;
        std::vector<OurFeed> ours;
        size_t lineFeeds = 0;
        for (const auto& rows : lines) {
            for (size_t r = 0; r < rows.size(); ++r) {
                const std::string& row = rows[r];
                logged += row;
                put += row;
                for (const char c : row)
                    lineFeeds += c == '\n';
                if (r + 1 == rows.size())
                    ours.push_back({lineFeeds++, RowEndKind::lineEnd});
                else if (row.back() != '\r')
                    ours.push_back({lineFeeds++, RowEndKind::ours});
                else
                    continue;
                put += '\n';
            }
            logged += '\n';
        }
        RowBreaks ends;
        ends.Add(put, 0, width, ours);
        std::vector<long> lineStarts{0}, rowStarts;
        for (const LineEndAt& end : LineEnds(put, width, ours))
            (end.kind == RowEndKind::lineEnd ? lineStarts : rowStarts).push_back(end.rowStart);
        // What the area holds, and what it gives back.
        const wxString held = width == 1 ? wxString(put) : wxTextFile::Translate(put, wxTextFileType_Dos);
        const auto valueOf = [width](const wxString& text) {
            return width == 1 ? text : wxTextFile::Translate(text, wxTextFileType_Unix);
        };
        // Each row starts just after a line end of the area's.
        for (const long start : rowStarts) {
            const wxString before = held.Mid(static_cast<size_t>(start - width), static_cast<size_t>(width));
            EXPECT_TRUE(width == 1 ? before == "\r" || before == "\n" : before == "\r\n")
                << "row at " << start;
        }
        EXPECT_EQ(ends.Join(valueOf(held), 0, width), wxString(logged));
        for (const long start : lineStarts)
            EXPECT_FALSE(ends.ContinuesLine(start, width)) << "line at " << start;
        for (const long start : rowStarts)
            EXPECT_TRUE(ends.ContinuesLine(start, width)) << "row at " << start;
        // From the second line on, once the first is dropped.
        ASSERT_EQ(lineStarts.size(), lines.size() + 1) << "each line's end, and the first line's start";
        ASSERT_FALSE(rowStarts.empty());
        const long dropped = lineStarts.at(1);
        ends.DropFront(dropped);
        EXPECT_EQ(ends.Join(valueOf(held.Mid(static_cast<size_t>(dropped))), 0, width),
                  wxString(logged.substr(logged.find("lone"))));
        EXPECT_TRUE(ends.ContinuesLine(rowStarts.at(rowStarts.size() - 1) - dropped, width));
    }
}
