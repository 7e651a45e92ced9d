// The grammar of a message line: how a line of a message file is cleaned,
// when it is a message, and which bytes it stands for. Pure functions of
// their arguments; a line is bytes, in no character set.
//
// A cleaned line is valid in the quoted form ("text": the bytes between the
// outer quotes, as they stand) or in the number form (tokens separated by
// white space, each a decimal byte 0 to 255 or a 0x-hex one, which
// saturates at 255).
#ifndef QUILLON_FORMATS_MESSAGELINE_H
#define QUILLON_FORMATS_MESSAGELINE_H

#include "../messages/MessageQueue.h"

#include <string>
#include <string_view>
#include <vector>

// The lines of a file's bytes, each without its line end (LF, or CR LF) and
// cut at its first zero byte; text after the last line end is a line too.
std::vector<std::string_view> FileLines(std::string_view content);

// Cuts the line at its first "//", also between quotes.
void TakeOutComments(std::string& line);
// Trims blanks and tabs (only those) at both ends.
void TakeOutSpaces(std::string& line);
// Both, in that order: the form a line is checked and kept in.
std::string CleanMessageLine(std::string line);

bool CheckValidMessage(const std::string& line);
// A decimal token up to 255, or a hexadecimal one.
bool IsDecimalOrHexa(const std::string& token);
// "0x" and at least one hexadecimal digit of either case.
bool IsHexadecimal(const std::string& token);
// The bytes of a valid line. Defined for every line: a token that is not a
// byte gives what atoi reads of it, clamped to 0 to 255.
std::string ConvertMessage(const std::string& line);

// Splits the bytes of a message file into lines, cleans each, and sorts
// them: valid ones into `messages` in file order, invalid cleaned lines into
// `invalid`. Blank and comment-only lines go nowhere.
void ParseMessageFile(const std::string& content, MessageQueue& messages, std::vector<std::string>& invalid);

// The pieces other line formats build on (reply rules add tokens of their
// own to the number form).
// At least two bytes, the first and the last a double quote.
bool IsQuotedLine(std::string_view line);
// The tokens of a number-form line, left to right; none for white space only.
std::vector<std::string_view> MessageTokens(std::string_view line);
// The byte a decimal or hexadecimal token stands for; false for any other.
bool ByteOfToken(std::string_view token, unsigned char& byte);
// Decimal digits only, at least one. A value past `cap` is cap + 1, so that
// a token of any length neither overflows nor passes for a small number.
bool DecimalValue(std::string_view digits, size_t cap, size_t& value);

#endif
