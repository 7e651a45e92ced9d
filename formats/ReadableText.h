// Bytes as the log shows them: every byte, valid UTF-8 as it stands, a zero
// byte and any byte that is not text as \xNN, so nothing is hidden and a
// line is never cut or emptied by a conversion. Or, in the hex view, as hex.
#ifndef QUILLON_FORMATS_READABLETEXT_H
#define QUILLON_FORMATS_READABLETEXT_H

#include <wx/string.h>

#include <cstddef>
#include <string>

std::string ReadableUtf8(const char* data, size_t length);
wxString ReadableText(const char* data, size_t length);
inline wxString ReadableText(const std::string& bytes)
{
    return ReadableText(bytes.data(), bytes.size());
}

// Received bytes in the view the user chose: readable text, or hex
// ("00 1F FF").
wxString DataText(const std::string& bytes, bool hex);

// Appends the UTF-8 of `text` to `out`: what wxString::utf8_str() gives,
// without its general converter (a flood logs megabytes a second).
void AppendUtf8(std::string& out, const wxString& text);

#endif
