// The grammar of a message line: how a line of a message file is cleaned,
// when it is a message, and which bytes it stands for.
//
// A line is bytes, not text: it may hold zero bytes, bytes above 0x7f and
// invalid UTF-8, and all of them must reach the wire unchanged. So every test
// below looks at unsigned bytes and nothing consults the locale; <cctype>
// would both depend on the user's locale and be undefined for negative chars.
#include "MessageLine.h"

#include <algorithm>

namespace {

constexpr unsigned kMaxByte = 255;

bool IsBlankOrTab(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// What separates tokens: the white space of the default locale, i.e. blank
// and \t \n \v \f \r (9 to 13), whatever locale the user runs in.
bool IsSeparator(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// -1 for a byte that is not a hexadecimal digit.
int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only "is it above 255?" matters for a value, so it stops growing once past
// 255: a token of a million digits then neither overflows nor costs more
// than one step per digit. The largest value ever held is 255 * 16 + 15.
unsigned AppendDigit(unsigned value, unsigned base, unsigned digit)
{
    return value > kMaxByte ? value : value * base + digit;
}

unsigned char Saturate(unsigned value)
{
    return static_cast<unsigned char>(value > kMaxByte ? kMaxByte : value);
}

bool IsHexToken(std::string_view token)
{
    if (token.size() < 3 || token[0] != '0' || token[1] != 'x')
        return false;
    for (std::size_t i = 2; i < token.size(); ++i) {
        if (HexDigitValue(static_cast<unsigned char>(token[i])) < 0)
            return false;
    }
    return true;
}

bool IsDecimalToken(std::string_view token)
{
    size_t value = 0;
    return DecimalValue(token, kMaxByte, value) && value <= kMaxByte;
}

bool IsByteToken(std::string_view token)
{
    return IsDecimalToken(token) || IsHexToken(token);
}

// For a token that passed IsHexToken.
unsigned char HexTokenByte(std::string_view token)
{
    unsigned value = 0;
    for (std::size_t i = 2; i < token.size(); ++i)
        value = AppendDigit(value, 16, HexDigitValue(static_cast<unsigned char>(token[i])));
    return Saturate(value);
}

// atoi's reading (a sign, then digits up to the first other byte, 0 without
// digits) clamped to a byte. atoi itself is undefined past INT_MAX, and a
// token may be any length, so the reading is done here, saturating. A token
// holds no white space, so atoi's skipping of leading white space is moot.
unsigned char AtoiTokenByte(std::string_view token)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    std::size_t end = i;
    while (end < token.size() && IsDigit(static_cast<unsigned char>(token[end])))
        ++end;
    size_t value = 0; // no digits read as 0
    DecimalValue(token.substr(i, end - i), kMaxByte, value);
    return negative ? 0 : Saturate(static_cast<unsigned>(value));
}

// Calls visit with each token of the line from left to right; stops and
// returns false at the first visit that returns false.
template <typename Visit>
bool ForEachToken(std::string_view line, Visit visit)
{
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && IsSeparator(static_cast<unsigned char>(line[i])))
            ++i;
        if (i == line.size())
            return true;
        const std::size_t start = i;
        while (i < line.size() && !IsSeparator(static_cast<unsigned char>(line[i])))
            ++i;
        if (!visit(line.substr(start, i - start)))
            return false;
    }
}

} // namespace

bool IsQuotedLine(std::string_view line)
{
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

std::vector<std::string_view> FileLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        const size_t next = end == std::string_view::npos ? content.size() : end + 1;
        if (end == std::string_view::npos)
            end = content.size();
        if (end > start && content[end - 1] == '\r' && end < content.size())
            --end; // CR LF is a line end like LF
        const std::string_view line = content.substr(start, end - start);
        lines.push_back(line.substr(0, line.find('\0'))); // a zero byte ends the line
        start = next;
    }
    return lines;
}

void TakeOutComments(std::string& line)
{
    const std::size_t comment = line.find("//");
    if (comment != std::string::npos)
        line.erase(comment);
}

void TakeOutSpaces(std::string& line)
{
    std::size_t end = line.size();
    while (end > 0 && IsBlankOrTab(static_cast<unsigned char>(line[end - 1])))
        --end;
    std::size_t start = 0;
    while (start < end && IsBlankOrTab(static_cast<unsigned char>(line[start])))
        ++start;
    line.erase(end);
    line.erase(0, start);
}

std::string CleanMessageLine(std::string line)
{
    TakeOutComments(line);
    TakeOutSpaces(line);
    return line;
}

bool CheckValidMessage(const std::string& line)
{
    return IsQuotedLine(line) || ForEachToken(line, IsByteToken);
}

bool IsDecimalOrHexa(const std::string& token)
{
    return IsByteToken(token);
}

bool IsHexadecimal(const std::string& token)
{
    return IsHexToken(token);
}

std::string ConvertMessage(const std::string& line)
{
    if (IsQuotedLine(line))
        return line.substr(1, line.size() - 2);

    std::string bytes;
    ForEachToken(line, [&bytes](std::string_view token) {
        bytes.push_back(static_cast<char>(IsHexToken(token) ? HexTokenByte(token) : AtoiTokenByte(token)));
        return true;
    });
    return bytes;
}

std::vector<std::string_view> MessageTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    ForEachToken(line, [&tokens](std::string_view token) {
        tokens.push_back(token);
        return true;
    });
    return tokens;
}

bool DecimalValue(std::string_view digits, size_t cap, size_t& value)
{
    if (digits.empty())
        return false;
    value = 0;
    for (const char c : digits) {
        const auto byte = static_cast<unsigned char>(c);
        if (!IsDigit(byte))
            return false;
        value = std::min(value * 10 + static_cast<size_t>(byte - '0'), cap + 1);
    }
    return true;
}

bool ByteOfToken(std::string_view token, unsigned char& byte)
{
    if (IsHexToken(token)) {
        byte = HexTokenByte(token);
        return true;
    }
    if (!IsDecimalToken(token))
        return false;
    byte = AtoiTokenByte(token);
    return true;
}

void ParseMessageFile(const std::string& content, MessageQueue& messages, std::vector<std::string>& invalid)
{
    for (const std::string_view raw : FileLines(content)) {
        std::string line = CleanMessageLine(std::string(raw));
        if (line.empty())
            continue;
        if (CheckValidMessage(line))
            messages.push_back(std::move(line));
        else
            invalid.push_back(std::move(line));
    }
}
