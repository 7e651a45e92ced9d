#include "SentMessageLine.h"

#include "HexText.h"
#include "ReadableText.h"

#include <algorithm>

namespace {

// Plain ASCII text added to a line without a converted copy in between.
void AppendAscii(wxString& line, const std::string& ascii)
{
    wchar_t chunk[4096];
    for (size_t at = 0; at < ascii.size(); at += sizeof chunk / sizeof chunk[0]) {
        const size_t n = std::min(ascii.size() - at, sizeof chunk / sizeof chunk[0]);
        for (size_t i = 0; i < n; ++i)
            chunk[i] = static_cast<unsigned char>(ascii[at + i]);
        line.append(chunk, n);
    }
}

// Valid UTF-8 (as ReadableUtf8 makes it) added to a line a chunk at a time:
// the toolkit's converter checks every sequence and makes a string of its
// own first, four times slower for a message of 1 MB.
void AppendUtf8(wxString& line, const std::string& utf8)
{
    wchar_t chunk[4096 + 2];
    size_t used = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (sizeof(wchar_t) == 2 && code >= 0x10000) { // UTF-16: a surrogate pair
            chunk[used++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            chunk[used++] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            chunk[used++] = static_cast<wchar_t>(code);
        }
        if (used >= 4096) {
            line.append(chunk, used);
            used = 0;
        }
    }
    line.append(chunk, used);
}

} // namespace

// A message of 1 MB makes a line of over four million characters, and the
// window must not wait on its making: the text part is converted once, and
// the values go straight into the line's own characters.
wxString SentMessageLine(const std::string& bytes)
{
    const std::string text = ReadableUtf8(bytes.data(), bytes.size());
    wxString line = ">> ";
    line.reserve(text.size() + bytes.size() * 4 + 6);
    AppendUtf8(line, text);
    line += " (";
    wchar_t values[4096 + 4];
    size_t used = 0;
    for (const char byte : bytes) {
        const unsigned value = static_cast<unsigned char>(byte);
        if (value >= 100)
            values[used++] = static_cast<wchar_t>('0' + value / 100);
        if (value >= 10)
            values[used++] = static_cast<wchar_t>('0' + value / 10 % 10);
        values[used++] = static_cast<wchar_t>('0' + value % 10);
        values[used++] = ' ';
        if (used >= 4096) {
            line.append(values, used);
            used = 0;
        }
    }
    line.append(values, used);
    line += ')';
    return line;
}

// In hex the bytes are the whole line: their values are what it shows.
wxString LoadedMessageLine(const std::string& bytes, bool hex)
{
    if (!hex)
        return SentMessageLine(bytes);
    wxString line = ">> ";
    line.reserve(3 + bytes.size() * 3);
    AppendAscii(line, HexText(bytes));
    return line;
}
