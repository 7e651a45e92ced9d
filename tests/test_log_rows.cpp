// Where the log window breaks long lines into rows, and how it finds the
// lines as logged again.
#include "logwin/LogRows.h"

#include <gtest/gtest.h>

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
