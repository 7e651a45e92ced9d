// Finding requests in a received stream and making their replies.
#include "formats/ReplyRules.h"
#include "replies/ReplyMatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Feeds request streams to a matcher built from rules text and checks which rules match, in what
// order, and what replies they give. MatcherFor parses the text and moves its rules into the
// matcher; Described turns matches into strings such as "0:PING" that compare and print easily. A
// matcher keeps unfinished requests between Feed calls, so tests call Reset where a new stream
// begins. Reference computes the expected matches by brute force, for the random test at the end.
ReplyMatcher MatcherFor(const std::string& file)
{
    ReplyRules parsed = ParseReplyRules(file);
    // The message after << is evaluated only when the expectation fails, so front() is not reached
    // with an empty error list.
    EXPECT_TRUE(parsed.errors.empty()) << ReplyRulesErrorText(parsed.errors.front());
    return ReplyMatcher(std::move(parsed.rules));
}

// Each match as "rule:request".
std::vector<std::string> Described(const std::vector<ReplyMatcher::Match>& matches)
{
    std::vector<std::string> described;
    described.reserve(matches.size());
    for (const auto& match : matches)
        described.push_back(std::to_string(match.rule) + ":" + match.request);
    return described;
}

// The matches of `reads` fed one after the other.
std::vector<std::string> FeedAll(ReplyMatcher& matcher, const std::vector<std::string>& reads)
{
    std::vector<std::string> all;
    for (const std::string& read : reads) {
        for (std::string& match : Described(matcher.Feed(read)))
            all.push_back(std::move(match));
    }
    return all;
}

// The rules' meaning, computed the plain way: at each byte, every rule in
// file order, each compared in full.
std::vector<std::string> Reference(const std::vector<ReplyRule>& rules, const std::string& stream)
{
    std::vector<std::string> matches;
    // First byte not yet taken by a match; a pattern may not reach back before it.
    size_t from = 0;
    for (size_t end = 0; end < stream.size(); ++end) {
        for (size_t r = 0; r < rules.size(); ++r) {
            const std::string& pattern = rules[r].pattern;
            // At least one byte is free here, since from never passes end. Skipping longer
            // patterns also keeps the subtraction below from wrapping under zero.
            if (pattern.size() > end + 1 - from)
                continue;
            const size_t begin = end + 1 - pattern.size();
            bool holds = true;
            for (size_t i = 0; i < pattern.size() && holds; ++i)
                holds = rules[r].any[i] || pattern[i] == stream[begin + i];
            if (holds) {
                matches.push_back(std::to_string(r) + ":" + stream.substr(begin, pattern.size()));
                // Taking the bytes and leaving the rule loop gives the two rules of precedence: no
                // overlap, and the first rule in the file wins among those ending at this byte.
                from = end + 1;
                break;
            }
        }
    }
    return matches;
}

} // namespace

TEST(ReplyMatcher, RequestSplitAtEveryPointMatchesOnce)
{
    // The s suffix keeps the zero bytes; a plain literal would end at the first one, before any of
    // the request.
    const std::string request = "\x00\x2A\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02"s;
    // Both ends are included, so one of the two reads is empty at split 0 and at split 12.
    for (size_t split = 0; split <= request.size(); ++split) {
        ReplyMatcher matcher = MatcherFor("when: ?? ?? 0 0 0 6 1 3 0 0 0 2\nsend: $1 $2\n");
        const std::vector<ReplyMatcher::Match> first = matcher.Feed(request.substr(0, split));
        const std::vector<ReplyMatcher::Match> second = matcher.Feed(request.substr(split));
        // The match is reported by the read that brings the last byte: the first read only when it
        // holds all 12 bytes, otherwise the second.
        EXPECT_EQ(first.size(), split == request.size() ? 1u : 0u) << "split at " << split;
        EXPECT_EQ(Described(split == request.size() ? first : second),
                  std::vector<std::string>{"0:" + request})
            << "split at " << split;
    }
}

TEST(ReplyMatcher, SeveralRequestsInOneReadAreAnsweredInOrder)
{
    ReplyMatcher matcher = MatcherFor("when: \"PING\"\nsend: \"PONG\"\nwhen: \"TIME\"\nsend: \"12:00\"\n");
    EXPECT_EQ(Described(matcher.Feed("PINGTIME")), (std::vector<std::string>{"0:PING", "1:TIME"}));
    EXPECT_EQ(Described(matcher.Feed("TIME..PING\r\nPING")),
              (std::vector<std::string>{"1:TIME", "0:PING", "0:PING"}));
}

TEST(ReplyMatcher, WildcardsMatchAnyByteAndEchoesCopyIt)
{
    ReplyMatcher matcher = MatcherFor("when: 0x10 ?? ?? 0x20\nsend: $3 $2 0xFF $3\nsend: \"x\"\n");
    const auto matches = matcher.Feed("\x10\x00\xFF\x20\x10\x41\x42\x20"s);
    ASSERT_EQ(matches.size(), 2u);
    // For the request 10 00 FF 20, $3 is FF and $2 is 00, so "$3 $2 0xFF $3" gives FF 00 FF FF.
    // The rule's second send: line is a separate string.
    EXPECT_EQ(matcher.Replies(matches[0]), (std::vector<std::string>{"\xFF\x00\xFF\xFF"s, "x"}));
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(matcher.Replies(matches[1]), (std::vector<std::string>{"BA\xFF"
                                                                     "B",
                                                                     "x"}));
}

// The first pattern to end wins, file order breaks a tie, and the bytes a
// match took are not matched again.
TEST(ReplyMatcher, EarliestEndThenFileOrderWithoutOverlap)
{
    const struct
    {
        const char* name;
        const char* rules;
        std::string stream;
        std::vector<std::string> matches;
    } cases[] = {
        {"a shorter pattern ending first wins",
         "when: \"ABCD\"\nsend: 1\nwhen: \"BC\"\nsend: 2\n",
         "ABCD",
         {"1:BC"}},
        {"file order breaks a tie at the same byte",
         "when: \"BC\"\nsend: 1\nwhen: ?? 0x43\nsend: 2\n",
         "ABC",
         {"0:BC"}},
        {"file order, the other way round",
         "when: ?? ?? 0x43\nsend: 1\nwhen: \"BC\"\nsend: 2\n",
         "ABC",
         {"0:ABC"}},
        {"no overlap", "when: \"AA\"\nsend: 1\n", "AAAAA", {"0:AA", "0:AA"}},
        {"a match takes its bytes from a longer pattern",
         "when: \"CD\"\nsend: 1\nwhen: \"BCDE\"\nsend: 2\n",
         "BCDEBCDE",
         {"0:CD", "0:CD"}},
        {"bytes passed by serve a later, longer match",
         "when: \"ABCD\"\nsend: 1\nwhen: \"Z\"\nsend: 2\n",
         "ABABCD",
         {"0:ABCD"}},
        {"nothing matches", "when: \"PING\"\nsend: 1\n", "PIN PNG PIG ping", {}},
        {"rules of ?? only: any bytes, counted from the last match",
         "when: \"X\"\nsend: 1\nwhen: ?? ?? ??\nsend: 2\n",
         "abXcdefX",
         {"0:X", "1:cde", "0:X"}},
    };
    for (const auto& c : cases) {
        ReplyMatcher matcher = MatcherFor(c.rules);
        EXPECT_EQ(Described(matcher.Feed(c.stream)), c.matches) << c.name;
    }
}

TEST(ReplyMatcher, PatternLongerThanARead)
{
    std::string request;
    for (int i = 0; i < 5000; ++i)
        request += static_cast<char>(i * 7 % 251);
    std::string rule = "when:";
    // Without the cast, bytes above 127 would print as negative numbers where char is signed, and
    // the rule would not parse.
    for (const char byte : request)
        rule += " " + std::to_string(static_cast<unsigned char>(byte));
    rule += "\nsend: $5000 $1\n";
    ReplyMatcher matcher = MatcherFor(rule);
    // The middle part is a near miss: 4999 right bytes and a wrong last one. It must neither match
    // nor hide the full request after it. With reads of 2047 bytes, a request spans at least three
    // of them.
    const std::string stream = "noise" + request + request.substr(0, 4999) + "!" + request;
    std::vector<std::string> reads;
    for (size_t at = 0; at < stream.size(); at += 2047)
        reads.push_back(stream.substr(at, 2047));
    const std::vector<std::string> expected = {"0:" + request, "0:" + request};
    EXPECT_EQ(FeedAll(matcher, reads), expected);
    matcher.Reset();
    const auto alone = matcher.Feed(request);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(matcher.Replies(alone[0]),
              std::vector<std::string>{request.substr(4999) + request.substr(0, 1)});
}

TEST(ReplyMatcher, NothingIsCarriedToANewConnectionOrIntoABlockAlone)
{
    // Without the Reset between them, "HEL" and "LO" would join into a match.
    ReplyMatcher matcher = MatcherFor("when: \"HELLO\"\nsend: 1\n");
    EXPECT_TRUE(matcher.Feed("HEL").empty());
    matcher.Reset();
    EXPECT_TRUE(matcher.Feed("LO").empty()) << "the start of the request belonged to the last connection";
    EXPECT_EQ(Described(matcher.Feed("HELLO")), std::vector<std::string>{"0:HELLO"});

    // Datagrams, each matched on its own.
    EXPECT_TRUE(matcher.Feed("HE").empty());
    matcher.Reset();
    EXPECT_TRUE(matcher.Feed("LLO").empty()) << "a block alone sees no earlier bytes";
    matcher.Reset();
    EXPECT_EQ(Described(matcher.Feed("xxHELLOHELLO")), (std::vector<std::string>{"0:HELLO", "0:HELLO"}));

    // A matcher made without rules accepts input and finds nothing.
    ReplyMatcher none;
    EXPECT_TRUE(none.Feed("anything").empty());
}

// Random rules with wildcards, random streams cut into random reads: the
// index finds exactly what comparing every rule at every byte finds.
TEST(ReplyMatcher, AgreesWithComparingEveryRuleAtEveryByte)
{
    // The fixed seed makes a failing round repeat, as the standard defines this generator's
    // sequence.
    std::mt19937 random(20261215);
    // Gives 0 to n - 1; n must not be zero.
    const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int round = 0; round < 300; ++round) {
        std::string file;
        const unsigned ruleCount = 1 + below(12);
        for (unsigned r = 0; r < ruleCount; ++r) {
            file += "when:";
            // At least one byte, because the parser refuses an empty pattern.
            const unsigned length = 1 + below(6);
            for (unsigned i = 0; i < length; ++i)
                file += below(4) == 0 ? " ??" : " " + std::to_string(below(3)); // few byte values: many hits
            file += "\nsend: 1\n";
        }
        ReplyRules parsed = ParseReplyRules(file);
        ASSERT_TRUE(parsed.errors.empty());
        // Copied before the move below empties parsed.rules, as Reference needs the rules too.
        const std::vector<ReplyRule> rules = parsed.rules;
        ReplyMatcher matcher(std::move(parsed.rules));

        std::string stream;
        const unsigned size = below(200);
        for (unsigned i = 0; i < size; ++i)
            stream += static_cast<char>(below(4));
        std::vector<std::string> reads;
        for (size_t at = 0; at < stream.size();) {
            // Zero is possible, so empty reads are tested as well. The last read may ask for more
            // than is left; substr cuts it short and the loop ends.
            const size_t n = below(9);
            reads.push_back(stream.substr(at, n));
            at += n;
        }
        if (round % 50 == 0) { // reads far longer than the matcher's stretch of work
            // A copy is needed because the appends below change stream. The result is three copies
            // of it parted by runs of 20000 and 9000 bytes, given as one read.
            const std::string before = stream;
            stream.append(20000, '\x01').append(before).append(9000, '\x02').append(before);
            reads.assign(1, stream);
        }
        const std::vector<std::string> expected = Reference(rules, stream);
        ASSERT_EQ(FeedAll(matcher, reads), expected) << "rules:\n" << file << "round " << round;
        // Drops what the cut-up reads left behind, so the same stream in one read starts afresh
        // and must give the same matches.
        matcher.Reset();
        ASSERT_EQ(Described(matcher.Feed(stream)), expected) << "in one read; rules:\n" << file;
        matcher.Reset();
    }
}
