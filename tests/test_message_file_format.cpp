// Message files as bytes, the sent-message log line and saved lines, all
// without a window.
#include "formats/LogRecord.h"
#include "formats/MessageLine.h"
#include "formats/SentMessageLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

struct Parsed
{
    MessageQueue messages;
    std::vector<std::string> invalid;
};

Parsed Parse(const std::string& content)
{
    Parsed parsed;
    ParseMessageFile(content, parsed.messages, parsed.invalid);
    return parsed;
}

} // namespace

TEST(MessageFileFormat, ValidLinesInFileOrderInvalidOnesApartBlankAndCommentLinesSkipped)
{
    const std::string file = "\"Hello\"\n"
                             "  0x41 66  0x43   // ABC\n"
                             "12 abc 7\n"
                             "   // only a comment\n"
                             "\n"
                             "1 2 3\n";
    const Parsed parsed = Parse(file);
    EXPECT_EQ(parsed.messages, (MessageQueue{"\"Hello\"", "0x41 66  0x43", "1 2 3"}));
    EXPECT_EQ(parsed.invalid, (std::vector<std::string>{"12 abc 7"}));
}

TEST(MessageFileFormat, LineEndsZeroBytesAndTheLastLine)
{
    const struct
    {
        const char* name;
        std::string file;
        MessageQueue messages;
    } cases[] = {
        {"CR LF reads like LF", "\"quoted\"\r\n1 2\r\n", {"\"quoted\"", "1 2"}},
        {"a last line without a line end", "1\n2", {"1", "2"}},
        {"a lone CR at the very end stays in the line", "\"a\"\r", {}},
        {"a zero byte ends the line's content", std::string("\"ab\"\0junk\n5\n", 12), {"\"ab\"", "5"}},
        {"a line of a zero byte only", std::string("\0\n7", 3), {"7"}},
        {"8-bit bytes kept", "\"caf\xe9\xff\"\n", {"\"caf\xe9\xff\""}},
        {"empty file", "", {}},
        {"tabs trimmed", "\t 9 \t\n", {"9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.file).messages, c.messages) << c.name;
    EXPECT_EQ(Parse("\"a\"\r").invalid, (std::vector<std::string>{"\"a\"\r"}));
}

TEST(MessageFileFormat, SentLineShowsTheWholeMessageAndEveryByteValue)
{
    EXPECT_EQ(SentMessageLine("Hi"), ">> Hi (72 105 )");
    EXPECT_EQ(SentMessageLine(std::string("\0A", 2)), ">> \\x00A (0 65 )");
    EXPECT_EQ(SentMessageLine(std::string("a\0b", 3)), ">> a\\x00b (97 0 98 )");
    EXPECT_EQ(SentMessageLine("50%"), ">> 50% (53 48 37 )");
    EXPECT_EQ(SentMessageLine("\xff"), ">> \\xFF (255 )");
    // Two-, three- and four-byte characters, and one cut short at the end.
    EXPECT_EQ(
        SentMessageLine("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82"),
        wxString::FromUTF8("\x3E\x3E \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\xE2\\x82 (195 169 226 130 172 "
                           "240 159 152 128 226 130 )"));
    // A long message: every value, past the chunks the line is built in.
    const std::string many(5000, '\x7F');
    wxString values;
    for (size_t i = 0; i < many.size(); ++i)
        values += "127 ";
    EXPECT_EQ(SentMessageLine(many), ">> " + wxString(many) + " (" + values + ")");
}

TEST(MessageFileFormat, SavedLineKeepsEveryByteAndEndsWithTheNativeLineEnd)
{
#ifdef __WINDOWS__
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    EXPECT_EQ(SavedLine("abc"), "abc" + eol);
    EXPECT_EQ(SavedLine("x\ny"), "x\ny" + eol) << "a line feed of the data stays a line feed";
    EXPECT_EQ(SavedLine(std::string("ab\0cd", 5)), std::string("ab\0cd", 5) + eol);
    EXPECT_EQ(SavedLine(std::string("\0cd", 3)), std::string("\0cd", 3) + eol);
}

// examples/messages.txt is the worked example that README.md and
// docs/message-format.md walk through. This holds them to what the program
// makes of it: the messages listed after loading, the one line reported as
// an error, and each message's bytes and log line when it is sent.
TEST(MessageFileFormat, WorkedExampleLoadsAndSendsAsTheDocsShow)
{
    std::ifstream in(QUILLON_SOURCE_DIR "/examples/messages.txt", std::ios::binary);
    ASSERT_TRUE(in.is_open()) << QUILLON_SOURCE_DIR "/examples/messages.txt";
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Parsed parsed = Parse(content);

    EXPECT_EQ(parsed.messages,
              (MessageQueue{"\"PING\"", "80 73 78 71 13 10", "0x02 0x4f 0x4B 0x03", "0x41 0x100 0xFFFF"}));
    EXPECT_EQ(parsed.invalid, (std::vector<std::string>{"256"}));

    const struct
    {
        std::string bytes;
        wxString logLine;
    } sent[] = {
        {"PING", ">> PING (80 73 78 71 )"},
        {"PING\r\n", ">> PING\r\n (80 73 78 71 13 10 )"},
        {"\x02OK\x03", ">> \x02OK\x03 (2 79 75 3 )"},
        {"A\xff\xff", ">> A\\xFF\\xFF (65 255 255 )"},
    };
    ASSERT_EQ(parsed.messages.size(), std::size(sent));
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        const std::string bytes = ConvertMessage(parsed.messages[i]);
        EXPECT_EQ(bytes, sent[i].bytes) << parsed.messages[i];
        EXPECT_EQ(SentMessageLine(bytes), sent[i].logLine) << parsed.messages[i];
    }
}

// examples/coap-get.txt, the CoAP example of README.md's UDP section: two
// requests of the sizes and bytes the protocol's header and options make.
TEST(MessageFileFormat, CoapExampleMakesTheRequestsTheReadmeDescribes)
{
    std::ifstream in(QUILLON_SOURCE_DIR "/examples/coap-get.txt", std::ios::binary);
    ASSERT_TRUE(in.is_open()) << QUILLON_SOURCE_DIR "/examples/coap-get.txt";
    const Parsed parsed =
        Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_TRUE(parsed.invalid.empty());
    ASSERT_EQ(parsed.messages.size(), 2u);
    EXPECT_EQ(ConvertMessage(parsed.messages[0]), "\x40\x01\x12\x34");
    EXPECT_EQ(ConvertMessage(parsed.messages[1]), "\x40\x01\x12\x35\xBB.well-known\x04"
                                                  "core");
}
