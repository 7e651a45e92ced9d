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
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowEnd(c.text, c.from, c.max), c.end) << c.text << " from " << c.from;
}

TEST(LogRows, BreaksAreLeftOutOfTheLinesAndFollowTheTopBeingDropped)
{
    // Rows: "aaa|" "bbb|" "c\n" "d\n" "eee|" "f\n", where | is a break.
    const wxString text = "aaa\nbbb\nc\nd\neee\nf\n";
    RowBreaks breaks;
    for (const long row : {0, 1, 4})
        breaks.Add(row);
    EXPECT_EQ(breaks.Join(text, 0), "aaabbbc\nd\neeef\n");
    EXPECT_EQ(breaks.Join(text, 3), "d\neeef\n");
    EXPECT_EQ(breaks.Join(text, 5), "f\n") << "from the middle of a line: its rest";
    EXPECT_EQ(RowBreaks().Join("a\nb", 0), "a\nb") << "a last row without a line feed";
    const struct
    {
        long row;
        bool continues;
    } rows[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {5, true}};
    for (const auto& r : rows)
        EXPECT_EQ(breaks.ContinuesLine(r.row), r.continues) << "row " << r.row;

    breaks.DropFront(3); // "aaa" to "c" gone
    EXPECT_EQ(breaks.Join("d\neee\nf\n", 0), "d\neeef\n");
    EXPECT_FALSE(breaks.ContinuesLine(0));
    EXPECT_TRUE(breaks.ContinuesLine(2));
    breaks.Add(3); // a new row after "f"
    EXPECT_EQ(breaks.Join("d\neee\nf\ngg\nh\n", 0), "d\neeef\ngg"
                                                    "h\n");
    breaks.Clear();
    EXPECT_TRUE(breaks.Empty());
    EXPECT_EQ(breaks.Join(text, 0), text);
}
