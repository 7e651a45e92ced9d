// Received messages written as a message file: every entry loads back,
// through the message grammar, to exactly its own bytes.
#include "ByteValues.h"
#include "formats/MessageFileWriter.h"
#include "formats/MessageLine.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const std::string kEol = kTextLineEnd;

// What "Load messages..." makes of a file and "Send loaded messages" then
// puts on the wire, message by message.
struct Loaded
{
    std::vector<std::string> sent;
    std::vector<std::string> invalid;
};

Loaded Load(const std::string& file)
{
    MessageQueue messages;
    Loaded loaded;
    ParseMessageFile(file, messages, loaded.invalid);
    for (const std::string& message : messages)
        loaded.sent.push_back(ConvertMessage(message));
    return loaded;
}

// The entries that test each rule of the grammar: what a line end, a
// comment, the trimming of blanks or a zero byte would otherwise change.
MessageQueue AwkwardEntries()
{
    std::string largest;
    for (int i = 0; i < 2047; ++i)
        largest += static_cast<char>(i * 7 % 256);
    return {
        ByteValues(),
        "say \"hi\"",
        "\"",
        "\"\"",
        "\"quoted\"",
        "http://host/path",
        "a/b",
        "/",
        "//",
        "  leading and trailing blanks  ",
        "\ttabs\t",
        " ",
        "CR LF\r\n",
        "\r",
        "\n",
        "a line\nand another",
        std::string(1, '\0'),
        std::string("ab\0cd", 5),
        "",
        "0x41 66",
        "% %s %d",
        "caf\xc3\xa9",
        "\xff\xfe",
        std::string(2047, 'x'),
        std::string(2047, '\0'),
        largest,
    };
}

} // namespace

TEST(MessageFileWriter, EveryEntryLoadsBackToExactlyItsBytesInOrder)
{
    const MessageQueue entries = AwkwardEntries();
    const Loaded loaded = Load(MessageFileText(entries, wxDateTime::Now()));
    EXPECT_TRUE(loaded.invalid.empty()) << loaded.invalid.front();
    ASSERT_EQ(loaded.sent.size(), entries.size()) << "one message per entry, none skipped or split";
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(loaded.sent[i] == entries[i]) << "entry " << i << ": " << MessageFileLine(entries[i]);
}

TEST(MessageFileWriter, RandomEntriesOfAnySizeLoadBackUnchanged)
{
    std::mt19937 random(20261215); // fixed, so that a failure can be repeated
    std::uniform_int_distribution<int> size(0, 4096);
    std::uniform_int_distribution<int> byte(0, 255);
    // Mostly printable text, so that both forms of a line are written often.
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::bernoulli_distribution textual(0.5);
    MessageQueue entries;
    for (int i = 0; i < 500; ++i) {
        const bool text = textual(random);
        std::string entry(static_cast<size_t>(size(random)), ' ');
        for (char& c : entry)
            c = static_cast<char>(text ? printable(random) : byte(random));
        entries.push_back(std::move(entry));
    }
    const Loaded loaded = Load(MessageFileText(entries, wxDateTime::Now()));
    EXPECT_TRUE(loaded.invalid.empty());
    ASSERT_EQ(loaded.sent.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(loaded.sent[i] == entries[i]) << "entry " << i;
}

TEST(MessageFileWriter, TextThatReadsBackUnchangedIsQuotedAnythingElseIsHexBytes)
{
    const struct
    {
        const char* name;
        std::string entry;
        std::string line; // without its line end
    } cases[] = {
        {"printable text", "PING", "\"PING\""},
        {"quotes inside", "say \"hi\"", "\"say \"hi\"\""},
        {"blanks at both ends", " a ", "\" a \""},
        {"a single slash", "a/b", "\"a/b\""},
        {"no bytes", "", "\"\""},
        {"a comment marker", "a//b", "0x61 0x2F 0x2F 0x62"},
        {"a line end", "OK\r\n", "0x4F 0x4B 0x0D 0x0A"},
        {"a zero byte", std::string("\0A", 2), "0x00 0x41"},
        {"a tab", "\t", "0x09"},
        {"bytes above 0x7E", "\x80\xff", "0x80 0xFF"},
        {"DEL", "x\x7f", "0x78 0x7F"},
        {"a Modbus request", std::string("\x00\x01\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02", 12),
         "0x00 0x01 0x00 0x00 0x00 0x06 0x01 0x03 0x00 0x00 0x00 0x02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageFileLine(c.entry), c.line + kEol) << c.name;
    // Each byte alone: printable ASCII quoted, anything else a number.
    for (int value = 0; value < 256; ++value) {
        const std::string line = MessageFileLine(std::string(1, static_cast<char>(value)));
        EXPECT_EQ(line[0] == '"', value >= 0x20 && value <= 0x7E) << "byte " << value << ": " << line;
    }
}

TEST(MessageFileWriter, TheFirstLineIsACommentSayingWhatAndWhen)
{
    const wxDateTime written(15, wxDateTime::Dec, 2026, 10, 42, 7);
    const std::string heading = MessageFileHeading(written);
    EXPECT_EQ(
        heading,
        "// Received messages saved by Quillon on 2026-12-15 10:42:07, one message per line, oldest first" +
            kEol);
    EXPECT_EQ(MessageFileText({"a", "b"}, written), heading + "\"a\"" + kEol + "\"b\"" + kEol);
    const Loaded loaded = Load(heading);
    EXPECT_TRUE(loaded.sent.empty() && loaded.invalid.empty()) << "skipped on loading";
}
