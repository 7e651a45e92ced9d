#include "HexText.h"

std::string HexText(const std::string& bytes)
{
    std::string text;
    if (bytes.empty())
        return text;
    // A flood shows every block this way, so the text is made in one pass
    // into storage reserved once.
    text.resize(bytes.size() * 3 - 1, ' ');
    char* out = &text[0];
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out[0] = kHexDigits[value >> 4];
        out[1] = kHexDigits[value & 0xF];
        out += 3;
    }
    return text;
}
