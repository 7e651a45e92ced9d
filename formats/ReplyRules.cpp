/*
 * Turns the text of a rules file into rules plus a list of numbered errors, and writes patterns
 * and replies as hex for display. ParseReplyRules feeds the cleaned lines that are not empty to a
 * Reader in file order. The Reader builds one rule at a time, and Finish has to come last, because
 * the rule still open is stored only there. The reading helpers return a reason, empty on success,
 * and reading goes on after an error, so one pass also finds errors in later lines. A pattern is
 * read before its replies because echoes are checked against its length.
 */
#include "ReplyRules.h"

#include "HexText.h"
#include "MessageLine.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kKeywordLength = 5; // "when:", "send:", "wait:"
constexpr size_t kLongestTokenShown = 40;

// A token as an error names it: a token of a megabyte makes no log line.
std::string Shown(std::string_view token)
{
    if (token.size() <= kLongestTokenShown)
        return std::string(token);
    return std::string(token.substr(0, kLongestTokenShown)) + "...";
}

std::string Bytes(size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Each returns the reason the text is not what its keyword takes, or an
// empty string when it is.

// `patternLength` is 0 when the rule's pattern is not known (its when: line
// has an error of its own); echoes are then not checked against it.
std::string ReadReply(const std::string& text, size_t patternLength, ReplyTemplate& reply)
{
    reply.text = text;
    // Only missing text is refused here: a pair of quotes with nothing between them passes and
    // gives a reply of no bytes.
    if (text.empty())
        return "send: needs a message: quoted text or byte values";
    if (IsQuotedLine(text)) {
        reply.bytes = text.substr(1, text.size() - 2);
        return {};
    }
    for (const std::string_view token : MessageTokens(text)) {
        unsigned char byte = 0;
        size_t position = 0;
        if (ByteOfToken(token, byte)) {
            reply.bytes.push_back(static_cast<char>(byte));
        } else if (token == "??") {
            return "?? belongs in a when: line; a reply sends known bytes or $N";
        } else if (token.front() == '$' && DecimalValue(token.substr(1), patternLength, position)) {
            // With a pattern of 4 bytes, $9 comes back as 5 and is refused below. With
            // patternLength 0 the cap is 0 too, so $9 comes back as 1: $0 is still caught, but the
            // range check has to be skipped.
            if (position == 0)
                return "$0 is no byte of the pattern: they count from $1";
            if (patternLength > 0 && position > patternLength)
                return Shown(token) + " is beyond the pattern's " + Bytes(patternLength);
            // The zero byte holds the echo's place, so the bytes after it keep their offsets. For
            // "$3 $4 0x00 0x02" the echoes are (0, 2) and (1, 3): offset in the reply, then
            // pattern position counted from 0.
            reply.echoes.emplace_back(reply.bytes.size(), position - 1);
            reply.bytes.push_back('\0');
        } else {
            return "not a byte: " + Shown(token);
        }
    }
    return {};
}

std::string ReadWait(const std::string& text, int& waitMs)
{
    size_t value = 0;
    if (!DecimalValue(text, kMaxReplyWaitMs, value))
        return "wait: takes milliseconds, 0 to " + std::to_string(kMaxReplyWaitMs) + ", not " +
               (text.empty() ? std::string("nothing") : Shown(text));
    // A number of any length past the limit arrives as 60001, so the cast below cannot overflow.
    if (value > static_cast<size_t>(kMaxReplyWaitMs))
        return "wait: " + Shown(text) + " is beyond " + std::to_string(kMaxReplyWaitMs) + " milliseconds";
    waitMs = static_cast<int>(value);
    return {};
}

// Reads a file one cleaned line at a time; a rule is complete when the
// next one starts or the file ends.
class Reader
{
public:
    void Line(size_t number, const std::string& line)
    {
        const std::string_view keyword = std::string_view(line).substr(0, kKeywordLength);
        // The start is clamped because substr throws when it lies past the end, as it would for a
        // line of three characters.
        std::string text = line.substr(std::min(line.size(), kKeywordLength));
        TakeOutSpaces(text);
        if (keyword == "when:")
            When(number, text);
        else if (keyword == "send:")
            Send(number, text);
        else if (keyword == "wait:")
            Wait(number, text);
        else
            Error(number, "a line starts with when:, send: or wait:");
    }

    ReplyRules Finish()
    {
        EndRule();
        // A missing send: line is noticed when its rule ends but is reported at its when: line, so
        // it can come after errors with higher numbers. Errors of one line stay in the order
        // found.
        std::stable_sort(m_result.errors.begin(), m_result.errors.end(),
                         [](const ReplyRulesError& a, const ReplyRulesError& b) { return a.line < b.line; });
        return std::move(m_result);
    }

private:
    void When(size_t number, const std::string& text)
    {
        // The previous rule must be stored before m_rule is filled again, and m_inRule set before
        // the pattern is read, so that an error in it marks the new rule.
        EndRule();
        m_inRule = true;
        m_rule.line = number;
        m_rule.whenText = text;
        const std::string reason = ReadReplyPattern(text, m_rule);
        if (!reason.empty())
            Error(number, reason);
    }

    void Send(size_t number, const std::string& text)
    {
        if (!m_inRule) {
            Error(number, "send: before any when: line");
            return;
        }
        // Set even if the text proves wrong, so that the rule is not reported as having no send:
        // line as well.
        m_sendLines = true;
        ReplyTemplate reply;
        const std::string reason = ReadReply(text, m_bad ? 0 : m_rule.pattern.size(), reply);
        if (!reason.empty())
            Error(number, reason);
        m_rule.sends.push_back(std::move(reply));
    }

    void Wait(size_t number, const std::string& text)
    {
        if (!m_inRule) {
            Error(number, "wait: before any when: line");
            return;
        }
        if (m_waitLine) {
            Error(number, "a rule takes one wait: line; this is its second");
            return;
        }
        m_waitLine = true;
        const std::string reason = ReadWait(text, m_rule.waitMs);
        if (!reason.empty())
            Error(number, reason);
    }

    // An error inside a rule leaves that rule out.
    void Error(size_t number, std::string reason)
    {
        m_result.errors.push_back({number, std::move(reason)});
        // Stays false outside a rule, so a stray line ahead of the first when: does not spoil the
        // rule that follows.
        m_bad = m_inRule;
    }

    void EndRule()
    {
        if (!m_inRule)
            return;
        // Comes before the test of m_bad, which this error sets.
        if (!m_sendLines)
            Error(m_rule.line, "the rule has no send: line");
        if (!m_bad)
            m_result.rules.push_back(std::move(m_rule));
        m_rule = ReplyRule();
        m_inRule = m_bad = m_sendLines = m_waitLine = false;
    }

    ReplyRules m_result;
    ReplyRule m_rule;
    bool m_inRule = false;
    bool m_bad = false;
    bool m_sendLines = false;
    bool m_waitLine = false;
};

// After a blank, where the text has anything before it.
void AppendWord(std::string& text, const std::string& word)
{
    if (word.empty())
        return;
    if (!text.empty())
        text += ' ';
    text += word;
}

} // namespace

std::string ReadReplyPattern(const std::string& text, ReplyRule& rule)
{
    if (IsQuotedLine(text)) {
        rule.pattern = text.substr(1, text.size() - 2);
        rule.any.assign(rule.pattern.size(), false);
    } else {
        // This form appends, so the rule must arrive with pattern and any empty.
        for (const std::string_view token : MessageTokens(text)) {
            unsigned char byte = 0;
            if (token == "??") {
                // A placeholder: only the flag tells it from a real 0x00.
                rule.pattern.push_back('\0');
                rule.any.push_back(true);
            } else if (ByteOfToken(token, byte)) {
                rule.pattern.push_back(static_cast<char>(byte));
                rule.any.push_back(false);
            } else if (token.front() == '$') {
                return Shown(token) + " belongs in a send: line; a pattern holds bytes and ??";
            } else {
                return "not a byte: " + Shown(token);
            }
        }
    }
    if (rule.pattern.empty())
        return "a pattern holds at least one byte";
    return {};
}

ReplyRules ParseReplyRules(const std::string& content)
{
    Reader reader;
    size_t number = 0;
    for (const std::string_view raw : FileLines(content)) {
        // Counted before cleaning, so blank and comment lines keep the numbers in step with the
        // file.
        ++number;
        const std::string line = CleanMessageLine(std::string(raw));
        if (!line.empty())
            reader.Line(number, line);
    }
    return reader.Finish();
}

std::string ReplyRulesErrorText(const ReplyRulesError& error)
{
    return "Error in reply rules, line " + std::to_string(error.line) + ": " + error.reason;
}

// The known bytes as hex, each run of them at once, with the words that
// stand for the others between.
std::string PatternHex(const ReplyRule& rule)
{
    std::string text;
    size_t run = 0;
    for (size_t i = 0; i < rule.pattern.size(); ++i) {
        if (!rule.any[i])
            continue;
        AppendWord(text, HexText(rule.pattern.substr(run, i - run)));
        AppendWord(text, "??");
        run = i + 1;
    }
    AppendWord(text, HexText(rule.pattern.substr(run)));
    return text;
}

std::string ReplyHex(const ReplyTemplate& reply)
{
    std::string text;
    size_t run = 0;
    // Relies on echoes being in order of offset, as ReadReply adds them. Each placeholder is
    // stepped over and shown as $N, counted from 1 again.
    for (const auto& [offset, position] : reply.echoes) {
        AppendWord(text, HexText(reply.bytes.substr(run, offset - run)));
        AppendWord(text, "$" + std::to_string(position + 1));
        run = offset + 1;
    }
    AppendWord(text, HexText(reply.bytes.substr(run)));
    return text;
}
