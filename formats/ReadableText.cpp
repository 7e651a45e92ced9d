#include "ReadableText.h"

#include "HexText.h"

#include <type_traits>

namespace {

// Length of the valid UTF-8 sequence starting at p (at most `left` bytes
// long), or 0 if none starts there; its code point goes to `code`.
size_t Utf8SequenceLength(const unsigned char* p, size_t left, unsigned int& code)
{
    const unsigned char lead = p[0];
    size_t length;
    unsigned int min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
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
    code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

// A code point as wxString holds it: one character or, where wchar_t has
// 16 bits (Windows), a surrogate pair.
wchar_t* PutCode(wchar_t* out, unsigned int code)
{
    if (sizeof(wchar_t) == 2 && code > 0xFFFF) {
        code -= 0x10000;
        *out++ = static_cast<wchar_t>(0xD800 + (code >> 10));
        *out++ = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
        *out++ = static_cast<wchar_t>(code);
    }
    return out;
}

} // namespace

// The same as ReadableUtf8 makes, written straight into the toolkit's
// string: its own UTF-8 decoder takes a character at a time through a
// general converter, and a flood passes every byte received through here.
wxString ReadableText(const char* data, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Only a byte shown as \xNN takes more characters than bytes.
    size_t room = length;
    for (size_t i = 0; i < length; ++i)
        room += (bytes[i] == 0 || bytes[i] >= 0x80) ? 3 : 0;
    wxString text;
    {
        wxStringBufferLength buffer(text, room);
        wxChar* const first = buffer;
        wxChar* out = first;
        size_t i = 0;
        if (room == length) { // ASCII without a zero byte, as most data is
            for (; i < length; ++i)
                first[i] = static_cast<wxChar>(bytes[i]);
            out = first + length;
        }
        while (i < length) {
            // A run of ASCII other than zero, widened in one tight loop.
            size_t run = i;
            while (run < length && bytes[run] != 0 && bytes[run] < 0x80)
                ++run;
            if (run > i) {
                for (size_t k = i; k < run; ++k)
                    *out++ = static_cast<wxChar>(bytes[k]);
                i = run;
                continue;
            }
            unsigned int code = 0;
            const size_t n = bytes[i] == 0 ? 0 : Utf8SequenceLength(bytes + i, length - i, code);
            if (n == 0) {
                *out++ = L'\\';
                *out++ = L'x';
                *out++ = static_cast<wxChar>(kHexDigits[bytes[i] >> 4]);
                *out++ = static_cast<wxChar>(kHexDigits[bytes[i] & 0xF]);
                ++i;
            } else {
                out = PutCode(out, code);
                i += n;
            }
        }
        buffer.SetLength(static_cast<size_t>(out - first));
    }
    return text;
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
        unsigned int code = 0;
        const size_t n = bytes[i] == 0 ? 0 : Utf8SequenceLength(bytes + i, length - i, code);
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

// A character's code, however wide and signed the platform's wchar_t.
static unsigned int CodeOf(wchar_t c)
{
    return static_cast<std::make_unsigned_t<wchar_t>>(c);
}

void AppendUtf8(std::string& out, const wxString& text)
{
    const wchar_t* wide = text.wc_str();
    const size_t length = text.length();
    // ASCII, as most of a log is, goes over a character a byte in one pass.
    const size_t start = out.size();
    out.resize(start + length);
    char* ascii = &out[start];
    size_t i = 0;
    for (; i < length && CodeOf(wide[i]) < 0x80; ++i)
        ascii[i] = static_cast<char>(wide[i]);
    out.resize(start + i);
    for (; i < length; ++i) {
        auto code = CodeOf(wide[i]);
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        // A pair of surrogates (wchar_t of 16 bits) is one code point; a
        // lone one has none, and stands as the replacement character.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned int>(wide[++i]) - 0xDC00);
        else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            code = 0xFFFD;
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
