// How received bytes read in the log window.
#include "mainwin/CtrlWin.h"

#include <gtest/gtest.h>

TEST(ReadableText, ShowsUtf8AsTextOtherBytesEscapedAndStopsAtZero)
{
    const struct
    {
        const char* name;
        std::string bytes;
        const char* shown; // UTF-8
    } cases[] = {
        {"ascii", "hello", "hello"},
        {"control characters stay", "a\tb\r\nc", "a\tb\r\nc"},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"stray high bytes", "\xff\x80x", "\\xFF\\x80x"},
        {"latin-1 text", "caf\xe9", "caf\\xE9"},
        {"sequence cut at the end", "ab\xe2\x82", "ab\\xE2\\x82"},
        {"overlong encoding", "\xc0\xaf", "\\xC0\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"zero byte ends the text", std::string("ab\0cd", 5), "ab"},
        {"zero first", std::string("\0x", 2), ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CtrlWin::ReadableText(c.bytes.data(), c.bytes.size()).utf8_string(), c.shown) << c.name;
}
