#include "ReadableText.h"

#include "HexText.h"

namespace {

// Length of the valid UTF-8 sequence starting at p (at most `left` bytes
// long), or 0 if none starts there.
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char lead = p[0];
    size_t length;
    unsigned int min;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    unsigned int code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

wxString ReadableText(const char* data, size_t length)
{
    const std::string utf8 = ReadableUtf8(data, length);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string ReadableUtf8(const char* data, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::string utf8;
    utf8.reserve(length);
    for (size_t i = 0; i < length;) {
        // A run of ASCII other than zero goes over as it is, in one append:
        // most data is that, and a flood passes every byte through here.
        size_t run = i;
        while (run < length && bytes[run] != 0 && bytes[run] < 0x80)
            ++run;
        if (run > i) {
            utf8.append(data + i, run - i);
            i = run;
            continue;
        }
        // A zero byte is valid UTF-8 but would end the text in the log
        // window, so it is escaped like any byte that is not text.
        const size_t n = bytes[i] == 0 ? 0 : Utf8SequenceLength(bytes + i, length - i);
        if (n == 0) {
            utf8 += "\\x";
            AppendHexByte(utf8, bytes[i]);
            ++i;
        } else {
            utf8.append(data + i, n);
            i += n;
        }
    }
    return utf8;
}

wxString DataText(const std::string& bytes, bool hex)
{
    if (!hex)
        return ReadableText(bytes.data(), bytes.size());
    const std::string text = HexText(bytes);
    return wxString::FromAscii(text.data(), text.size());
}
