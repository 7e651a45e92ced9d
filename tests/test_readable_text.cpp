// How received bytes read in the log window.
#include "formats/ReadableText.h"

#include <gtest/gtest.h>

TEST(ReadableText, ShowsUtf8AsTextEveryOtherByteEscapedNeverCut)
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
        {"overlong four-byte sequence", "\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        {"zero byte in the middle", std::string("ab\0cd", 5), "ab\\x00cd"},
        {"zero first", std::string("\0x", 2), "\\x00x"},
        {"zero last", std::string("x\0", 2), "x\\x00"},
        {"only zeros", std::string(3, '\0'), "\\x00\\x00\\x00"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableText(c.bytes.data(), c.bytes.size()).utf8_string(), c.shown) << c.name;
}
