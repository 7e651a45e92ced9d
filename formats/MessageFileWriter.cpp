#include "MessageFileWriter.h"

#include "HexText.h"

namespace {

// Quoted text only for what reads back unchanged and stays readable in any
// editor: printable ASCII without "//" (which would start a comment even
// between the quotes). Line ends, zero bytes, other control bytes and bytes
// above 0x7E go as numbers instead, which no editor or grammar rule alters.
bool ReadsBackAsQuotedText(const std::string& entry)
{
    for (const char c : entry) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return entry.find("//") == std::string::npos;
}

// "0x00 0x4F ...": one token per byte, each exactly one byte on loading.
std::string ByteTokens(const std::string& entry)
{
    std::string line;
    line.reserve(entry.size() * 5);
    for (const char byte : entry) {
        if (!line.empty())
            line += ' ';
        line += "0x";
        AppendHexByte(line, static_cast<unsigned char>(byte));
    }
    return line;
}

} // namespace

std::string MessageFileHeading(const wxDateTime& written)
{
    const wxString when = written.Format("%Y-%m-%d %H:%M:%S", wxDateTime::Local);
    return "// Received messages saved by Quillon on " + when.utf8_string() +
           ", one message per line, oldest first" + kTextLineEnd;
}

std::string MessageFileLine(const std::string& entry)
{
    if (ReadsBackAsQuotedText(entry))
        return '"' + entry + '"' + kTextLineEnd;
    return ByteTokens(entry) + kTextLineEnd;
}

std::string MessageFileText(const MessageQueue& entries, const wxDateTime& written)
{
    std::string text = MessageFileHeading(written);
    for (const std::string& entry : entries)
        text += MessageFileLine(entry);
    return text;
}
