// libFuzzer target for reply-rules files and the matcher that uses them.
// Each input is a whole file of any bytes. Checked: the promises of what a
// parse yields, and that the matcher, fed the input itself as a stream in
// uneven reads, finds what comparing every rule at every byte finds. A
// broken promise aborts, and libFuzzer keeps the input that broke it.
#include "formats/MessageLine.h"
#include "formats/ReplyRules.h"
#include "replies/ReplyMatcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "reply rules broke a promise: %s\n", promise);
        std::abort();
    }
}

// Checks the parse result before the matcher sees it. Reference relies on what is checked here: it
// indexes `any` by positions in the pattern.
void CheckRules(const ReplyRules& parsed, size_t lines)
{
    size_t previous = 0;
    for (const ReplyRule& rule : parsed.rules) {
        // Lines count from 1, and the strict comparison means no two rules share a line; errors,
        // checked further down, may share one.
        Require(rule.line > previous && rule.line <= lines,
                "rules come in file order, each on a line of the file");
        previous = rule.line;
        Require(!rule.pattern.empty() && rule.any.size() == rule.pattern.size(),
                "a pattern holds at least one byte, each fixed or any");
        Require(!rule.sends.empty(), "a rule has at least one reply");
        Require(rule.waitMs >= 0 && rule.waitMs <= kMaxReplyWaitMs, "a wait is within its range");
        for (const ReplyTemplate& send : rule.sends) {
            size_t lastOffset = 0;
            for (size_t i = 0; i < send.echoes.size(); ++i) {
                const auto [offset, position] = send.echoes[i];
                // The first echo may stand at offset 0, which is also where lastOffset starts,
                // hence the exception for i == 0. Offsets 0, 2, 5 pass; 0, 2, 2 fail.
                Require(offset < send.bytes.size() && (i == 0 || offset > lastOffset),
                        "echoes lie within their reply, in order");
                Require(position < rule.pattern.size(), "an echo names a byte of the pattern");
                lastOffset = offset;
            }
        }
    }
    previous = 0;
    for (const ReplyRulesError& error : parsed.errors) {
        Require(error.line >= previous && error.line >= 1 && error.line <= lines,
                "errors come in line order, each on a line of the file");
        previous = error.line;
        // rfind with position 0 looks only at the start of the text, so this is a test for a
        // prefix.
        Require(ReplyRulesErrorText(error).rfind("Error in reply rules, line ", 0) == 0,
                "an error says where it is");
    }
}

// Comparing every rule at every byte, as the rules are defined.
std::vector<std::string> Reference(const std::vector<ReplyRule>& rules, const std::string& stream)
{
    std::vector<std::string> matches;
    // The first byte not yet used by a match. Matches never overlap, because a pattern may not
    // reach back before it.
    size_t from = 0;
    for (size_t end = 0; end < stream.size(); ++end) {
        // The match that ends earliest wins, and among rules ending at the same byte the first in
        // the file. With rules "bc" and "ab" and the stream "abc", "ab" matches at end 1 as
        // "1:ab"; then one byte is left, too few for "bc".
        for (size_t r = 0; r < rules.size(); ++r) {
            const ReplyRule& rule = rules[r];
            // Skips patterns longer than the bytes since the last match, which also keeps the
            // unsigned subtraction below from wrapping. With from 3 and end 4 there are two bytes,
            // so a pattern of three is passed over.
            if (rule.pattern.size() > end + 1 - from)
                continue;
            const size_t begin = end + 1 - rule.pattern.size();
            bool holds = true;
            for (size_t i = 0; i < rule.pattern.size() && holds; ++i)
                holds = rule.any[i] || rule.pattern[i] == stream[begin + i];
            if (holds) {
                matches.push_back(std::to_string(r) + ":" + stream.substr(begin, rule.pattern.size()));
                from = end + 1;
                break;
            }
        }
    }
    return matches;
}

// Writes matches in the same "rule:bytes" form as Reference, so the two lists can be compared
// directly, and checks the replies on the way. Rule numbers agree only if the matcher keeps the
// rules in the order it was given.
void Collect(const ReplyMatcher& matcher, const std::vector<ReplyMatcher::Match>& found,
             std::vector<std::string>& into)
{
    for (const auto& match : found) {
        into.push_back(std::to_string(match.rule) + ":" + match.request);
        const ReplyRule& rule = matcher.Rules()[match.rule];
        const std::vector<std::string> replies = matcher.Replies(match);
        Require(replies.size() == rule.sends.size(), "a match brings one reply per send line");
        // Echoes replace bytes within the reply and do not lengthen it, so its size is known from
        // the rule alone.
        for (size_t i = 0; i < replies.size(); ++i)
            Require(replies[i].size() == rule.sends[i].bytes.size(),
                    "a reply is as long as its send line says");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    const ReplyRules parsed = ParseReplyRules(file);
    CheckRules(parsed, FileLines(file).size());

    const std::vector<ReplyRule> rules = parsed.rules;
    ReplyMatcher matcher{std::vector<ReplyRule>(parsed.rules)};
    std::vector<std::string> fed;
    // Reads of 1, 2, 3 ... bytes: every request meets a read boundary somewhere.
    for (size_t at = 0, n = 1; at < file.size(); at += n, ++n)
        Collect(matcher, matcher.Feed(std::string_view(file).substr(at, n)), fed);
    const std::vector<std::string> expected = Reference(rules, file);
    // Both lists are in stream order, so a match that is missing, extra, or credited to another
    // rule breaks the equality.
    Require(fed == expected, "the matcher finds what comparing every rule at every byte finds");
    std::vector<std::string> alone;
    // The second pass must start afresh: bytes kept from the end of the first could otherwise join
    // the start of the block into a match that Reference does not have.
    matcher.Reset();
    Collect(matcher, matcher.Feed(file), alone);
    Require(alone == expected, "a block alone matches as the same bytes streamed");
    return 0;
}
