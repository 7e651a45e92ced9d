// Bytes as hex text, the way people read binary protocols: two upper-case
// hex digits per byte, one blank between bytes ("00 01 FF").
#ifndef QUILLON_FORMATS_HEXTEXT_H
#define QUILLON_FORMATS_HEXTEXT_H

#include <string>

// The digits, by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the byte's two digits ("0A"), nothing else.
inline void AppendHexByte(std::string& text, unsigned char byte)
{
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
}

// Every byte, zero bytes included; empty for no bytes. Plain ASCII.
std::string HexText(const std::string& bytes);

#endif
