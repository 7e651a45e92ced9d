// The message-line grammar: cleaning a raw line, validating it and turning it
// into bytes. Lines are bytes, so the cases carry zero bytes, control bytes
// and bytes above 0x7f as freely as text.
#include "formats/MessageLine.h"
#include "mainwin/CtrlWin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The comment goes first, because cutting it can leave blanks before it: "5 // five" becomes "5 "
// and then "5". In the other order that blank would stay. The parameter is a copy, so both steps
// can edit it in place.
std::string Clean(std::string line)
{
    TakeOutComments(line);
    TakeOutSpaces(line);
    return line;
}

// Byte values, as the tables list them and as gtest prints them on failure.
std::vector<int> Values(const std::string& bytes)
{
    // Reading through unsigned char keeps bytes above 0x7f positive: 0xff becomes 255, where a
    // signed char would give -1 and miss the table's value.
    return std::vector<int>(reinterpret_cast<const unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
}

// Compares long strings without printing megabytes when they differ.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Ends on the first differing byte, or on the shorter length when one string begins the other:
    // "abc" against "abcd" reports 3.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at " << at;
}

// Put before a number, these zeros make a token thousands of characters long whose value stays
// small, so length and value are tested apart.
const std::string kManyZeros(5000, '0');

} // namespace

// Each token alone: whether it is a byte token, whether it is the hexadecimal
// kind, and the byte ConvertMessage makes of it. For a bad token that byte
// comes from atoi's reading clamped to 0..255; a loaded line never has one,
// but the conversion is defined for every line and must not misbehave.
TEST(MessageLine, Tokens)
{
    const struct
    {
        std::string token;
        bool valid;
        // True just for the accepted form, a lower-case 0x with hex digits after it, so "0x",
        // "0x1G" and "0X1F" are false here although they look hexadecimal.
        bool hex;
        // Filled in for bad tokens too: "2550" is above the range and gives 255, "-1" gives 0, and
        // "1a5" gives 1 because reading stops at the first character that is no digit.
        int byte;
    } cases[] = {
        {"0", true, false, 0},
        {"7", true, false, 7},
        {"255", true, false, 255},
        {"007", true, false, 7},
        {"0255", true, false, 255},
        {"256", false, false, 255},
        {"2550", false, false, 255},
        {"0256", false, false, 255},
        {"1000", false, false, 255},
        {"-1", false, false, 0},
        {"-0", false, false, 0},
        {"+5", false, false, 5},
        {"ab", false, false, 0},
        {"1a5", false, false, 1},
        {"0x", false, false, 0},
        {"0x0", true, true, 0},
        {"0x1F", true, true, 31},
        {"0x1f", true, true, 31},
        {"0X1F", false, false, 0},
        {"0xff", true, true, 255},
        {"0x100", true, true, 255},
        {"0x0041", true, true, 65},
        {"0x123456789", true, true, 255},
        {"0x1G", false, false, 0},
        {"x1F", false, false, 0},
        {"0x-1", false, false, 0},
        {"\xff", false, false, 0},
        {"1\xb2", false, false, 1},
        // Lengths that overflow any integer type if read naively.
        {kManyZeros + "1", true, false, 1},
        {kManyZeros + "255", true, false, 255},
        {kManyZeros, true, false, 0},
        {kManyZeros + "256", false, false, 255},
        {"99999999999999999999", false, false, 255},
        {"4294967297", false, false, 255},
        {"-99999999999999999999", false, false, 0},
        {"0x" + kManyZeros + "41", true, true, 65},
        {"0x" + std::string(5000, 'f'), true, true, 255},
        {"0x10000000000000041", true, true, 255},
    };
    for (const auto& c : cases) {
        // A failure names the token by its first 40 characters; tokens of 5000 digits would
        // otherwise fill the output.
        const std::string name = c.token.size() > 40 ? c.token.substr(0, 40) + "..." : c.token;
        EXPECT_EQ(IsDecimalOrHexa(c.token), c.valid) << name;
        EXPECT_EQ(IsHexadecimal(c.token), c.hex) << name;
        // A lone token is also a whole line, so both validators must give the same answer.
        EXPECT_EQ(CheckValidMessage(c.token), c.valid) << name << " as a line";
        // Comparing with a one-element list also checks that a token yields exactly one byte, good
        // or bad, however long it is.
        EXPECT_EQ(Values(ConvertMessage(c.token)), std::vector<int>{c.byte}) << name;
    }
}

// Whole lines: raw line -> cleaned line -> valid? -> bytes (checked for valid
// lines, the only ones ever converted).
TEST(MessageLine, Lines)
{
    // Rows holding a zero byte use the s suffix, since a plain literal would end at that byte when
    // turned into a string. The 0xa0 row splits its literal because a hex escape takes in the hex
    // digits that follow, so the 2 would become part of it.
    const struct
    {
        const char* name;
        std::string raw;
        // Cleaning takes blanks and tabs from the ends, but CR and other white space stay: "7\r"
        // comes back unchanged, and its CR then merely ends the token.
        std::string cleaned;
        bool valid;
        // Empty has two meanings: in a valid row the conversion must give no bytes, as for two
        // quotes; in an invalid row the field is not compared.
        std::vector<int> bytes;
    } cases[] = {
        {"decimal list", "1 2 3", "1 2 3", true, {1, 2, 3}},
        {"mixed forms, blanks and a comment",
         "  0x41 66  0x43   // ABC",
         "0x41 66  0x43",
         true,
         {65, 66, 67}},
        {"comment after one number", "5 // five", "5", true, {5}},
        {"comment only: empty, skipped by the caller", "   // comment only", "", true, {}},
        {"quoted text", "\"Hello\"", "\"Hello\"", true, {72, 101, 108, 108, 111}},
        {"quoted text, blanks after", "\"Hello\"   ", "\"Hello\"", true, {72, 101, 108, 108, 111}},
        {"two quotes: no bytes", "\"\"", "\"\"", true, {}},
        {"three quotes: one quote", "\"\"\"", "\"\"\"", true, {34}},
        {"one quote is a bad token", "\"", "\"", false, {}},
        {"quote inside quotes", "\"a\"b\"", "\"a\"b\"", true, {97, 34, 98}},
        {"blanks inside quotes kept", "\" a b \"", "\" a b \"", true, {32, 97, 32, 98, 32}},
        {"comment inside quotes still cuts", "\"a//b\"", "\"a", false, {}},
        {"single slash is ordinary", "\"a/b\" // c", "\"a/b\"", true, {97, 47, 98}},
        {"quoted then number", "\"x\" 5", "\"x\" 5", false, {}},
        {"bad token in the middle", "12 abc 7", "12 abc 7", false, {}},
        {"apostrophes are not quotes", "'A'", "'A'", false, {}},
        {"uppercase 0X in a list", "1 0X1F", "1 0X1F", false, {}},
        {"zero byte as a number", "0 65", "0 65", true, {0, 65}},
        {"empty line", "", "", true, {}},
        {"blanks and tabs only", " \t \t ", "", true, {}},
        {"tabs between and around tokens", "\t1\t\t0x2\t3 \t", "1\t\t0x2\t3", true, {1, 2, 3}},
        {"tabs around quotes, tab inside kept", "\t\"a\tb\"\t", "\"a\tb\"", true, {97, 9, 98}},
        {"CR between tokens separates", "1\r2", "1\r2", true, {1, 2}},
        {"CR is not trimmed but separates", "7\r", "7\r", true, {7}},
        {"CR after a closing quote breaks the quoted form", "\"Hi\"\r", "\"Hi\"\r", false, {}},
        {"CR inside quotes kept", "\"a\rb\"", "\"a\rb\"", true, {97, 13, 98}},
        {"all POSIX white space separates",
         "1\n2\v3\f4\r5 6\t7",
         "1\n2\v3\f4\r5 6\t7",
         true,
         {1, 2, 3, 4, 5, 6, 7}},
        {"white space other than blank and tab only", " \v\f ", "\v\f", true, {}},
        {"zero bytes inside quotes", "\"a\0b\0\"  "s, "\"a\0b\0\""s, true, {97, 0, 98, 0}},
        {"zero byte in a number list", "1\0 2"s, "1\0 2"s, false, {}},
        {"bytes >= 0x80 and bad UTF-8 quoted",
         "\"\xc3\x28\xff\x80\xe2\x82\"",
         "\"\xc3\x28\xff\x80\xe2\x82\"",
         true,
         {0xc3, 0x28, 0xff, 0x80, 0xe2, 0x82}},
        {"byte 0xa0 is not white space",
         "1\xa0"
         "2",
         "1\xa0"
         "2",
         false,
         {}},
        {"long decimal tokens with leading zeros",
         kManyZeros + "1 " + kManyZeros + "255",
         kManyZeros + "1 " + kManyZeros + "255",
         true,
         {1, 255}},
        {"huge hex saturates",
         "0x" + std::string(5000, 'F') + " 0x41",
         "0x" + std::string(5000, 'F') + " 0x41",
         true,
         {255, 65}},
    };
    for (const auto& c : cases) {
        const std::string cleaned = Clean(c.raw);
        EXPECT_TRUE(SameBytes(cleaned, c.cleaned)) << c.name;
        EXPECT_EQ(CheckValidMessage(cleaned), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(Values(ConvertMessage(cleaned)), c.bytes) << c.name;
        }
    }
}

// Sizes far beyond a hand-written line, so that anything quadratic, any
// fixed-size buffer or any overflow shows.
TEST(MessageLine, LargeLines)
{
    // The quotes among these bytes are data: once the line is wrapped in quotes, its first and
    // last characters alone delimit the text.
    std::string everyByte; // 1 MiB cycling through 0..255: zero bytes, quotes, slashes but never "//"
    for (std::size_t i = 0; i < (1u << 20); ++i)
        everyByte.push_back(static_cast<char>(i % 256));

    std::string tokens; // 100 000 tokens of every form, mixed separators
    std::string tokenBytes;
    // The forms and the values share the index i % 4, so the two arrays must be changed together:
    // "0x00000000ff" stands beside 0xff.
    const char* const forms[] = {"0x41", "255", "007", "0x00000000ff"};
    const char values[] = {'\x41', '\xff', '\x07', '\xff'};
    const char separators[] = {' ', '\t', '\r', ' '};
    // The remainders by 4 and by 3 drift apart, so over 12 tokens each form is followed by a
    // blank, a tab and a CR in turn. The last index, 99999, is divisible by 3, so the line ends
    // with a blank, which cleaning removes; a CR there would stay, and the expected line, one
    // character shorter, would not match.
    for (int i = 0; i < 100000; ++i) {
        tokens += forms[i % 4];
        tokens += separators[i % 3];
        tokenBytes += values[i % 4];
    }

    const std::string blanks(1u << 20, ' ');
    const std::string tabs(1u << 20, '\t');

    const struct
    {
        const char* name;
        std::string raw;
        std::string cleaned;
        std::string bytes;
    } cases[] = {
        {"1 MiB quoted line", "\"" + everyByte + "\"", "\"" + everyByte + "\"", everyByte},
        {"100 000 tokens", tokens, tokens.substr(0, tokens.size() - 1), tokenBytes},
        {"one token among 2 MiB of blanks and tabs", blanks + "9" + tabs, "9", "\x09"},
        {"1 MiB decimal token", std::string(1u << 20, '0') + "7", std::string(1u << 20, '0') + "7", "\x07"},
        {"1 MiB hex token", "0x" + std::string(1u << 20, 'a'), "0x" + std::string(1u << 20, 'a'), "\xff"},
    };
    for (const auto& c : cases) {
        const std::string cleaned = Clean(c.raw);
        EXPECT_TRUE(SameBytes(cleaned, c.cleaned)) << c.name;
        EXPECT_TRUE(CheckValidMessage(cleaned)) << c.name;
        EXPECT_TRUE(SameBytes(ConvertMessage(cleaned), c.bytes)) << c.name;
    }
}

// The pieces other formats build on agree with the whole-line functions.
TEST(MessageLine, TokensAndTheirBytes)
{
    // The line is left uncleaned: the tokenizer has to pass over the leading tab and the double
    // blank itself, without making empty tokens.
    const std::string line = "\t0x41  007 0x100\r255 ab";
    const std::vector<std::string_view> tokens = MessageTokens(line);
    // Asserted rather than expected, because the loop below uses the token count to index the five
    // expected values.
    ASSERT_EQ(tokens, (std::vector<std::string_view>{"0x41", "007", "0x100", "255", "ab"}));
    // -1 marks a token that is not a byte, a value no byte can have. "0x100" does count as one and
    // saturates to 255.
    const int expected[] = {65, 7, 255, 255, -1};
    for (size_t i = 0; i < tokens.size(); ++i) {
        unsigned char byte = 0;
        const bool isByte = ByteOfToken(tokens[i], byte);
        EXPECT_EQ(isByte ? byte : -1, expected[i]) << tokens[i];
        EXPECT_EQ(isByte, IsDecimalOrHexa(std::string(tokens[i]))) << tokens[i];
    }
    // No tokens is not an error: in the table of lines above, such a line is valid and has no
    // bytes.
    EXPECT_TRUE(MessageTokens(" \v\f ").empty());
    EXPECT_EQ(CleanMessageLine("  \"a b\" // c"), "\"a b\"");
}

// The window's names for the grammar are the grammar.
TEST(MessageLine, WindowForwards)
{
    // The samples include refused lines as well as accepted ones, and a comment that cuts into
    // quotes, leaving "a with no closing quote.
    for (const std::string raw : {" 0x41 66 // x", "\"Hi\"\t", "12 abc", "0X1F", "\"a//b\""}) {
        // Both functions edit their argument, so they get a copy, and raw stays whole for the
        // cleaning it is compared with.
        std::string mine = raw;
        CtrlWin::TakeOutComments(mine);
        CtrlWin::TakeOutSpaces(mine);
        EXPECT_EQ(mine, CleanMessageLine(raw)) << raw;
        EXPECT_EQ(CtrlWin::CheckValidMessage(mine), CheckValidMessage(mine)) << raw;
        EXPECT_EQ(CtrlWin::ConvertMessage(mine), ConvertMessage(mine)) << raw;
    }
    EXPECT_TRUE(CtrlWin::IsDecimalOrHexa("0x1f"));
    // "31" consists of hex digits but lacks the 0x prefix, so it is a decimal token.
    EXPECT_FALSE(CtrlWin::IsHexadecimal("31"));
}
