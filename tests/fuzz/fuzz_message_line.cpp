// libFuzzer target for the message-line grammar. Each input is one raw line
// of any bytes. What is checked are the grammar's promises, computed here a
// second way where that is cheap; a broken promise aborts, and libFuzzer
// keeps the input that broke it.
#include "formats/MessageLine.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "message grammar broke its promise: %s\n", promise);
        std::abort();
    }
}

// Tokens as a stream in the classic locale reads words: a second tokenizer,
// independent of the one under test.
std::vector<std::string> Tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// The C library's classification, valid since libFuzzer never sets a locale.
bool AllDigits(const std::string& text, std::size_t from, bool hex)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

bool ExpectedHexToken(const std::string& token)
{
    return token.size() > 2 && token.compare(0, 2, "0x") == 0 && AllDigits(token, 2, true);
}

bool ExpectedByteToken(const std::string& token)
{
    if (ExpectedHexToken(token))
        return true;
    if (token.empty() || !AllDigits(token, 0, false))
        return false;
    const std::size_t first = token.find_first_not_of('0');
    return first == std::string::npos ||
           (token.size() - first <= 3 && std::stoul(token.substr(first)) <= 255);
}

// The byte a token that passed IsDecimalOrHexa stands for, by stripping
// leading zeros and reading what is left with the C library.
unsigned ExpectedByte(const std::string& token)
{
    const bool hex = token.size() > 2 && token[1] == 'x';
    const std::string digits = hex ? token.substr(2) : token;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    const std::string significant = digits.substr(first);
    if (significant.size() > 3)
        return 255; // only a hex token can get here
    const unsigned long value = std::strtoul(significant.c_str(), nullptr, hex ? 16 : 10);
    return value > 255 ? 255 : static_cast<unsigned>(value);
}

bool IsQuoted(const std::string& line)
{
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

std::string Clean(std::string line)
{
    TakeOutComments(line);
    TakeOutSpaces(line);
    return line;
}

// Holds for any line, cleaned or not.
void CheckLine(const std::string& line)
{
    const bool valid = CheckValidMessage(line);
    const std::string bytes = ConvertMessage(line);

    if (IsQuoted(line)) {
        Require(valid, "a quoted line is valid");
        Require(bytes == line.substr(1, line.size() - 2), "a quoted line converts to its inner bytes");
        return;
    }

    const std::vector<std::string> tokens = Tokens(line);
    Require(bytes.size() == tokens.size(), "a number-form line converts to one byte per token");

    bool allTokensValid = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool byteToken = IsDecimalOrHexa(tokens[i]);
        Require(IsHexadecimal(tokens[i]) == ExpectedHexToken(tokens[i]),
                "a token is hexadecimal exactly when it is 0x and hexadecimal digits");
        Require(byteToken == ExpectedByteToken(tokens[i]),
                "a token is a byte token exactly when it is hexadecimal or decimal up to 255");
        allTokensValid = allTokensValid && byteToken;
        if (byteToken)
            Require(static_cast<unsigned char>(bytes[i]) == ExpectedByte(tokens[i]),
                    "a byte token converts to its value, saturated at 255");
    }
    Require(valid == allTokensValid, "a number-form line is valid exactly when every token is");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = Clean(raw);

    Require(Clean(cleaned) == cleaned, "cleaning is idempotent");
    Require(CleanMessageLine(raw) == cleaned, "cleaning in one call is cleaning in two");

    const std::string code = raw.substr(0, raw.find("//"));
    const std::size_t first = code.find_first_not_of(" \t");
    const std::string expected =
        first == std::string::npos ? "" : code.substr(first, code.find_last_not_of(" \t") + 1 - first);
    Require(cleaned == expected, "cleaning keeps what precedes the first // but its outer blanks and tabs");

    CheckLine(raw);
    CheckLine(cleaned);
    return 0;
}
