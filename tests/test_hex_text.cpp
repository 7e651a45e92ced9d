// Bytes as the hex view of the log window shows them.
#include "ByteValues.h"
#include "formats/HexText.h"

#include <gtest/gtest.h>

// Checks HexText against a table of short byte strings, all 256 byte values and one long block,
// for its digits, its blanks and its length.
TEST(HexText, TwoUpperCaseDigitsPerByteOneBlankBetween)
{
    const std::string all = ByteValues();
    std::string allShown;
    for (int value = 0; value < 256; ++value) {
        static const char digits[] = "0123456789ABCDEF";
        if (value > 0)
            allShown += ' ';
        // The high digit comes first: 171 gives 171 / 16 = 10, "A", and 171 % 16 = 11, "B".
        allShown += digits[value / 16];
        allShown += digits[value % 16];
    }
    const struct
    {
        const char* name;
        // Cases with zero bytes pass an explicit length, as a plain literal would end at the first
        // zero.
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"no bytes", "", ""},
        {"one byte", "A", "41"},
        {"a zero byte", std::string(1, '\0'), "00"},
        {"zero bytes inside", std::string("a\0\0b", 4), "61 00 00 62"},
        {"a line feed", "\n", "0A"},
        {"CR LF", "ok\r\n", "6F 6B 0D 0A"},
        {"high bytes", "\x7f\x80\xfe\xff", "7F 80 FE FF"},
        {"a Modbus answer", std::string("\x00\x01\x00\x00\x00\x07\x01\x03\x04\x01\x00\x01\x00", 13),
         "00 01 00 00 00 07 01 03 04 01 00 01 00"},
        {"all 256 values", all, allShown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexText(c.bytes), c.shown) << c.name;
}

TEST(HexText, ALongBlockIsThreeCharactersPerByteLessOne)
{
    const std::string block(2048, '\xAB');
    const std::string shown = HexText(block);
    // There is no blank after the last byte: 2048 * 3 - 1 = 6143 characters.
    EXPECT_EQ(shown.size(), block.size() * 3 - 1);
    EXPECT_EQ(shown.substr(0, 6), "AB AB ");
    EXPECT_EQ(shown.substr(shown.size() - 3), " AB");
}
