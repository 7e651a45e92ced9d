// The reply-rules file: what it loads, and every error, named by its line.
#include "formats/ReplyRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Parses rules files held in strings and checks the loaded rules, the error texts and the lines
// they name. ParseReplyRules returns rules and errors together, so one bad rule does not hide the
// good ones; ErrorTexts and RuleLines reduce the two lists to values that compare directly. The
// last test takes its input from the fenced blocks of the project's Markdown files, which
// RuleBlocks collects.
std::vector<std::string> ErrorTexts(const ReplyRules& parsed)
{
    std::vector<std::string> texts;
    for (const ReplyRulesError& error : parsed.errors)
        texts.push_back(ReplyRulesErrorText(error));
    return texts;
}

// The when: line of each rule loaded.
std::vector<size_t> RuleLines(const ReplyRules& parsed)
{
    std::vector<size_t> lines;
    for (const ReplyRule& rule : parsed.rules)
        lines.push_back(rule.line);
    return lines;
}

std::string Any(size_t count)
{
    return std::string(count, '\0');
}

} // namespace

TEST(ReplyRules, ReadsPatternsRepliesAndWaits)
{
    // Besides the syntax, this holds a leading comment, a blank line, a comment after a pattern,
    // and tabs around a send: line, none of which may reach the parsed values.
    const std::string file = "// A stand-in device\n"
                             "\n"
                             "when: 0x00 0x01 ?? ?? 0x00 0x06   // request\n"
                             "\tsend: $3 $4 0x00 0x02 $4\t\n"
                             "send: \"OK\"\n"
                             "wait: 250\n"
                             "when: \"PING\"\n"
                             "send: 80 79 78 71 13 10\n"
                             "when: ?? ??\n"
                             "send: \"\"\n";
    const ReplyRules parsed = ParseReplyRules(file);
    EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(ErrorTexts(parsed));
    // Stops the test here on a wrong count, since the lines below index the rules.
    ASSERT_EQ(parsed.rules.size(), 3u);

    const ReplyRule& modbus = parsed.rules[0];
    EXPECT_EQ(modbus.line, 3u);
    // Keeps the spelling of the file, without the keyword, the comment or the blanks around it.
    EXPECT_EQ(modbus.whenText, "0x00 0x01 ?? ?? 0x00 0x06");
    EXPECT_EQ(modbus.pattern, "\x00\x01\x00\x00\x00\x06"s);
    EXPECT_EQ(modbus.any, (std::vector<bool>{false, false, true, true, false, false}));
    EXPECT_EQ(modbus.waitMs, 250);
    ASSERT_EQ(modbus.sends.size(), 2u);
    // Echoed bytes hold a zero until a request fills them in, so of these five only the third and
    // fourth are fixed.
    EXPECT_EQ(modbus.sends[0].bytes, "\x00\x00\x00\x02\x00"s);
    // Each pair is the place in the reply and the place in the request, both from 0, while $N
    // counts from 1. So $3 at the start is {0, 2}, and the $4 that ends the five bytes is {4, 3}.
    EXPECT_EQ(modbus.sends[0].echoes, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 3}, {4, 3}}));
    EXPECT_EQ(modbus.sends[0].text, "$3 $4 0x00 0x02 $4");
    EXPECT_EQ(modbus.sends[1].bytes, "OK");
    EXPECT_TRUE(modbus.sends[1].echoes.empty());
    EXPECT_EQ(PatternHex(modbus), "00 01 ?? ?? 00 06");
    EXPECT_EQ(ReplyHex(modbus.sends[0]), "$3 $4 00 02 $4");

    const ReplyRule& ping = parsed.rules[1];
    EXPECT_EQ(ping.pattern, "PING");
    EXPECT_EQ(ping.any, std::vector<bool>(4, false));
    EXPECT_EQ(ping.waitMs, 0) << "without wait: the replies go at once";
    // Numbers without 0x are decimal: 80 79 78 71 is PONG, and 13 10 is the line end.
    EXPECT_EQ(ping.sends[0].bytes, "PONG\r\n");

    const ReplyRule& anyTwo = parsed.rules[2];
    EXPECT_EQ(anyTwo.pattern, Any(2));
    EXPECT_EQ(anyTwo.any, std::vector<bool>(2, true));
    EXPECT_EQ(anyTwo.sends[0].bytes, "") << "a reply of no bytes is a rule that answers with nothing";
}

// Quoted text is literal: ?? and $N there are the characters themselves.
TEST(ReplyRules, QuotedLinesHoldNoWildcardsOrEchoes)
{
    const ReplyRules parsed = ParseReplyRules("when: \"?? $1\"\nsend: \"$1 ??\"\n");
    ASSERT_EQ(parsed.rules.size(), 1u) << ::testing::PrintToString(ErrorTexts(parsed));
    EXPECT_EQ(parsed.rules[0].pattern, "?? $1");
    // The quoted text has five characters, the space included, and not one of them is a wildcard.
    EXPECT_EQ(parsed.rules[0].any, std::vector<bool>(5, false));
    EXPECT_EQ(parsed.rules[0].sends[0].bytes, "$1 ??");
    EXPECT_TRUE(parsed.rules[0].sends[0].echoes.empty());
}

// Line ends, comments and blanks as message files have them.
TEST(ReplyRules, LinesAreCleanedAsMessageLines)
{
    const std::string lf = "when: 1 2 // c\nsend: \"a b\"  \n\n   // only a comment\nwait: 7\n";
    std::string crlf;
    // The same file with CR LF line ends; it must load exactly as with LF alone.
    for (const char c : lf)
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    const std::string noFinalEnd = lf.substr(0, lf.size() - 1);
    // A zero byte ends its line's content: " junk" is dropped and the pattern stays 1 2. The s
    // suffix carries the zero and what follows it into the string.
    const std::string zeroByte = "when: 1 2\0 junk\nsend: \"a b\"\nwait: 7"s;
    for (const std::string& file : {lf, crlf, noFinalEnd, zeroByte}) {
        const ReplyRules parsed = ParseReplyRules(file);
        ASSERT_EQ(parsed.rules.size(), 1u) << ::testing::PrintToString(ErrorTexts(parsed));
        EXPECT_TRUE(parsed.errors.empty());
        EXPECT_EQ(parsed.rules[0].pattern, "\x01\x02");
        EXPECT_EQ(parsed.rules[0].sends[0].bytes, "a b");
        EXPECT_EQ(parsed.rules[0].waitMs, 7);
    }
    // A file without rules is not an error; it gives two empty lists.
    for (const std::string file : {"", "\n\n", "// nothing but comments\r\n  \t\r\n"}) {
        const ReplyRules parsed = ParseReplyRules(file);
        EXPECT_TRUE(parsed.rules.empty());
        EXPECT_TRUE(parsed.errors.empty());
    }
}

// Every kind of error, with the line it names; a rule with an error is left
// out and the rules around it load.
TEST(ReplyRules, ErrorsNameTheirLinesAndLeaveTheirRuleOut)
{
    const struct
    {
        const char* name;
        std::string file;
        // In the order of the lines they name. A missing send: is reported at the rule's when:
        // line, the other errors at the line that holds them.
        std::vector<std::string> errors;
        std::vector<size_t> loaded; // when: lines of the rules that load
    } cases[] = {
        {"echo beyond a 12-byte pattern",
         "when: 1 2 3 4 5 6 7 8 9 10 11 12\nsend: $12\nwhen: 1\nsend: 2\nwhen: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? "
         "?? ??\n"
         "send: 1\nsend: $1 $13\n",
         {"Error in reply rules, line 7: $13 is beyond the pattern's 12 bytes"},
         {1, 3}},
        {"echo beyond a 1-byte pattern",
         "when: 9\nsend: $2\n",
         {"Error in reply rules, line 2: $2 is beyond the pattern's 1 byte"},
         {}},
        {"echo of position 0",
         "when: 9\nsend: $0\n",
         {"Error in reply rules, line 2: $0 is no byte of the pattern: they count from $1"},
         {}},
        {"echo of a huge position",
         "when: 9\nsend: $99999999999999999999999\n",
         {"Error in reply rules, line 2: $99999999999999999999999 is beyond the pattern's 1 byte"},
         {}},
        {"$ without a position",
         "when: 9\nsend: $ $x\n",
         {"Error in reply rules, line 2: not a byte: $"},
         {}},
        {"?? in a send line",
         "when: 9\nsend: 1 ??\n",
         {"Error in reply rules, line 2: ?? belongs in a when: line; a reply sends known bytes or $N"},
         {}},
        {"echo in a when line",
         "when: 1 $1\nsend: 2\n",
         {"Error in reply rules, line 1: $1 belongs in a send: line; a pattern holds bytes and ??"},
         {}},
        {"send before any when",
         "send: 1\nwhen: 2\nsend: 3\n",
         {"Error in reply rules, line 1: send: before any when: line"},
         {2}},
        {"wait before any when",
         "\n// c\nwait: 10\nwhen: 2\nsend: 3\n",
         {"Error in reply rules, line 3: wait: before any when: line"},
         {4}},
        {"a token that is not a byte",
         "when: 1 256\nsend: 2\nwhen: 3\nsend: 0X04\n",
         {"Error in reply rules, line 1: not a byte: 256", "Error in reply rules, line 4: not a byte: 0X04"},
         {}},
        {"a long bad token is cut short",
         "when: 1\nsend: " + std::string(100, 'z') + "\n",
         {"Error in reply rules, line 2: not a byte: " + std::string(40, 'z') + "..."},
         {}},
        {"a rule with no send line",
         "when: 1\nwait: 5\nwhen: 2\nsend: 3\nwhen: 4\n",
         {"Error in reply rules, line 1: the rule has no send: line",
          "Error in reply rules, line 5: the rule has no send: line"},
         {3}},
        {"an empty pattern",
         "when:\nsend: 1\nwhen: \"\"\nsend: 1\nwhen: \t \nsend: 1\n",
         {"Error in reply rules, line 1: a pattern holds at least one byte",
          "Error in reply rules, line 3: a pattern holds at least one byte",
          "Error in reply rules, line 5: a pattern holds at least one byte"},
         {}},
        {"an empty send line",
         "when: 1\nsend:\n",
         {"Error in reply rules, line 2: send: needs a message: quoted text or byte values"},
         {}},
        {"wait out of range",
         "when: 1\nsend: 2\nwait: 60001\nwhen: 3\nsend: 4\nwait: 99999999999999999999\n",
         {"Error in reply rules, line 3: wait: 60001 is beyond 60000 milliseconds",
          "Error in reply rules, line 6: wait: 99999999999999999999 is beyond 60000 milliseconds"},
         {}},
        {"wait that is not a number",
         "when: 1\nsend: 2\nwait: -1\nwhen: 1\nsend: 2\nwait: 1.5\nwhen: 1\nsend: 2\nwait:\n",
         {"Error in reply rules, line 3: wait: takes milliseconds, 0 to 60000, not -1",
          "Error in reply rules, line 6: wait: takes milliseconds, 0 to 60000, not 1.5",
          "Error in reply rules, line 9: wait: takes milliseconds, 0 to 60000, not nothing"},
         {}},
        {"two waits in a rule",
         "when: 1\nsend: 2\nwait: 1\nwait: 2\n",
         {"Error in reply rules, line 4: a rule takes one wait: line; this is its second"},
         {}},
        {"a line without a keyword",
         "0x01 0x02\nwhen: 1\nSend: 2\nsend: 3\nwhen : 4\n",
         {"Error in reply rules, line 1: a line starts with when:, send: or wait:",
          "Error in reply rules, line 3: a line starts with when:, send: or wait:",
          "Error in reply rules, line 5: a line starts with when:, send: or wait:"},
         {}},
        {"errors in a rule whose pattern is bad are all named",
         "when: x\nsend: $99 ??\nwait: 70000\n",
         {"Error in reply rules, line 1: not a byte: x",
          "Error in reply rules, line 2: ?? belongs in a when: line; a reply sends known bytes or $N",
          "Error in reply rules, line 3: wait: 70000 is beyond 60000 milliseconds"},
         {}},
    };
    for (const auto& c : cases) {
        const ReplyRules parsed = ParseReplyRules(c.file);
        // Compares the full texts, so a change in the wording of an error must be made here too.
        EXPECT_EQ(ErrorTexts(parsed), c.errors) << c.name;
        EXPECT_EQ(RuleLines(parsed), c.loaded) << c.name;
    }
}

// The ends of the ranges load.
TEST(ReplyRules, RangesOfEchoesAndWaits)
{
    // Leading zeros do not matter: $03 is $3, and 00060000 is 60000, the longest wait allowed. $3
    // is the last byte of a three-byte pattern, so it is still in range.
    const ReplyRules parsed = ParseReplyRules("when: 1 2 3\nsend: $1 $3 $03\nwait: 0\n"
                                              "when: 4\nsend: $1\nwait: 60000\n"
                                              "when: 5\nsend: 6\nwait: 00060000\n");
    EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(ErrorTexts(parsed));
    ASSERT_EQ(parsed.rules.size(), 3u);
    EXPECT_EQ(parsed.rules[0].sends[0].echoes,
              (std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 2}, {2, 2}}));
    EXPECT_EQ(parsed.rules[0].waitMs, 0);
    EXPECT_EQ(parsed.rules[1].waitMs, 60000);
    EXPECT_EQ(parsed.rules[2].waitMs, 60000);
}

namespace {

// The fenced blocks of a Markdown file with a line that starts with "when:".
std::vector<std::string> RuleBlocks(const std::string& path)
{
    // Binary mode leaves CR LF line ends as they are in the file, so the parser gets them
    // unchanged.
    std::ifstream in(path, std::ios::binary);
    // Does not stop the test: a file that fails to open gives no blocks, and the caller's check of
    // the block count then fails.
    EXPECT_TRUE(in.is_open()) << path;
    std::vector<std::string> blocks;
    std::string line;
    std::string block;
    bool inside = false;
    while (std::getline(in, line)) {
        // A fence counts only at the very start of a line; rfind with position 0 looks nowhere
        // else. An indented fence is taken as ordinary text.
        if (line.rfind("```", 0) == 0) {
            // Runs at the closing fence, when the block is complete. The two tests find "when:" on
            // the first line or after a newline, so a mention in the middle of a line does not
            // make a rules block.
            if (inside && (block.rfind("when:", 0) == 0 || block.find("\nwhen:") != std::string::npos))
                blocks.push_back(block);
            // Opening and closing fences look alike here, so each one flips the state. An odd
            // fence in a document would swap text and blocks from there on.
            inside = !inside;
            block.clear();
        } else if (inside) {
            // getline drops the newline; it is put back so that the parser sees separate lines.
            block += line + "\n";
        }
    }
    return blocks;
}

} // namespace

// The rules the README and the format's reference show load as they say,
// so the docs cannot drift from the program.
TEST(ReplyRules, RulesInTheDocsLoadWithoutErrors)
{
    const struct
    {
        const char* file;
        // Number of rules in each block, in document order. Adding, removing or moving a rules
        // block in these documents means changing this list.
        std::vector<size_t> rulesPerBlock;
    } docs[] = {
        {QUILLON_SOURCE_DIR "/README.md", {1, 1, 3, 1, 1}},
        {QUILLON_SOURCE_DIR "/docs/message-format.md", {2}},
    };
    for (const auto& doc : docs) {
        const std::vector<std::string> blocks = RuleBlocks(doc.file);
        // Must stop on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(blocks.size(), doc.rulesPerBlock.size()) << doc.file;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const ReplyRules parsed = ParseReplyRules(blocks[i]);
            EXPECT_TRUE(parsed.errors.empty()) << blocks[i];
            EXPECT_EQ(parsed.rules.size(), doc.rulesPerBlock[i]) << blocks[i];
        }
    }
    // The Modbus rule echoes the transaction number into its answer.
    const ReplyRules modbus = ParseReplyRules(RuleBlocks(QUILLON_SOURCE_DIR "/README.md").front());
    ASSERT_EQ(modbus.rules.size(), 1u);
    // The two leading wildcards are the bytes that $1 and $2 copy to the front of the reply.
    EXPECT_EQ(PatternHex(modbus.rules[0]), "?? ?? 00 00 00 06 01 03 00 00 00 02");
    EXPECT_EQ(ReplyHex(modbus.rules[0].sends[0]), "$1 $2 00 00 00 07 01 03 04 01 00 01 00");
}
