// How received bytes read in the log window.
#include "formats/ReadableText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// The log's text is made straight into the toolkit's string, and the console
// program writes it back out as UTF-8 without the toolkit's converter: both
// must give exactly what the toolkit's own conversions give, for any bytes.
TEST(ReadableText, OwnConversionsAgreeWithTheToolkitsOnAnyBytes)
{
    std::mt19937 random(7);
    std::vector<std::string> inputs = {"",
                                       "plain ASCII",
                                       std::string("\0\0", 2),
                                       "caf\xc3\xa9 \xf0\x9f\x99\x82 \xff",
                                       "\xe2\x82",
                                       std::string("ab\xed\xa0\x80") + "cd"};
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(random() % 64, '\0');
        // Mostly text, with stray and multi-byte bytes among it.
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? random() % 256 : 0x20 + random() % 0x5F);
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        const std::string utf8 = ReadableUtf8(bytes.data(), bytes.size());
        const wxString shown = ReadableText(bytes.data(), bytes.size());
        ASSERT_EQ(shown, wxString::FromUTF8(utf8.data(), utf8.size())) << testing::PrintToString(bytes);
        std::string back = "kept ";
        AppendUtf8(back, shown);
        ASSERT_EQ(back, "kept " + utf8) << testing::PrintToString(bytes);
    }
}
