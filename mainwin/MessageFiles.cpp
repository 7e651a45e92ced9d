// Message files: loading them into the send queue, and sending the queue.
#include "CtrlWin.h"

#include "../files/FileOpening.h"
#include "../formats/HexText.h"
#include "../formats/MessageLine.h"
#include "../logwin/LogVerbatim.h"

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace {

const char kWildcard[] = "text files|*.txt";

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

void CtrlWin::ParseMessageFile(const std::string& content, MessageQueue& messages,
                               std::vector<std::string>& invalid)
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

void CtrlWin::OnLoad(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, "Load file with messages", "", "", kWildcard, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        LoadMessageFile(dialog.GetPath());
}

// A file picked to load, read whole; a box says when it cannot be.
bool CtrlWin::ReadLoadedFile(const wxString& path, std::string& content)
{
    switch (ReadWholeFile(path, content)) {
    case ReadResult::cannotOpen:
        wxMessageBox("Could not open file", "Could not open file", wxOK | wxICON_ERROR, this);
        return false;
    case ReadResult::cannotRead:
        wxMessageBox("Could not read file", "Could not read file", wxOK | wxICON_ERROR, this);
        return false;
    case ReadResult::ok:
        break;
    }
    return true;
}

void CtrlWin::LoadMessageFile(const wxString& path)
{
    std::string content;
    if (!ReadLoadedFile(path, content))
        return;

    MessageQueue loaded;
    std::vector<std::string> invalid;
    ParseMessageFile(content, loaded, invalid);
    m_sendQueue = loaded;
    ListLoadedMessages(invalid, std::move(loaded));
}

// The list of a large file takes long to show, so it is logged a slice at a
// time; it shows what was loaded, even if sending takes the messages meanwhile.
void CtrlWin::ListLoadedMessages(const std::vector<std::string>& invalid, MessageQueue messages)
{
    std::vector<wxString> head;
    head.reserve(invalid.size() + 2);
    for (const std::string& line : invalid)
        head.push_back("Error in message: " + ReadableText(line.data(), line.size()));
    head.push_back(wxString::Format("%d messages loaded", static_cast<int>(messages.size())));
    head.emplace_back("--- BEGIN MESSAGES ---");
    struct Listing
    {
        std::vector<wxString> head;
        MessageQueue messages;
        size_t next = 0;
    };
    auto listing = std::make_shared<Listing>(Listing{std::move(head), std::move(messages)});
    m_listing.Add([listing](wxString& line) {
        Listing& l = *listing;
        const size_t total = l.head.size() + l.messages.size() + 1;
        if (l.next == total)
            return false;
        const size_t at = l.next++;
        if (at < l.head.size())
            line = l.head[at];
        else if (at < l.head.size() + l.messages.size())
            line = ReadableText(l.messages[at - l.head.size()].data(), l.messages[at - l.head.size()].size());
        else
            line = "--- END MESSAGES ---";
        return true;
    });
}

void CtrlWin::OnSendQueue(wxCommandEvent& /*event*/)
{
    const SendTarget target = GetSendSocket();
    const bool serving = target.datagrams ? m_udpServing : target.socket == m_serverConnection;
    if (!target)
        wxMessageBox("Connection not established", "Connection not established", wxOK | wxICON_EXCLAMATION,
                     this);
    else if (serving)
        SendMessagesInQueueServer();
    else
        SendMessagesInQueueClient();
}

// Both roles send the same way; the connection is asked for at every message.
void CtrlWin::SendMessagesInQueueServer()
{
    SendMessagesInQueue();
}

void CtrlWin::SendMessagesInQueueClient()
{
    SendMessagesInQueue();
}

// A message of 1 MB makes a line of over four million characters, and the
// window must not wait on its making: the text part is converted once, and
// the values go straight into the line's own characters.
wxString CtrlWin::SentMessageLine(const std::string& bytes)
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

// The messages leave one per pace step, the first at once, while the window
// goes on; messages sent again while a run is going follow the ones before.
void CtrlWin::SendMessagesInQueue()
{
    if (m_sendQueue.empty()) {
        wxMessageBox("No loaded messages", "No loaded messages", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    MessageQueue run;
    run.swap(m_sendQueue);
    m_loadedRun.Send(std::move(run));
}

// A message is either logged as sent or counted as not sent, never neither:
// one that finds the connection gone stays in the run's count.
PacedSender::HandedOver CtrlWin::HandOverLoadedMessage(const std::string& message)
{
    const SendTarget target = GetSendSocket();
    if (!target)
        return PacedSender::HandedOver::noConnection;
    const std::string bytes = ConvertMessage(message);
    if (bytes.empty())
        return PacedSender::HandedOver::yes; // a message of no bytes: nothing to log or write
    LogVerbatim(LoadedMessageLine(bytes));
    return m_writer.Send(target, bytes) ? PacedSender::HandedOver::yes : PacedSender::HandedOver::yesAndEnd;
}

// In hex the bytes are the whole line: their values are what it shows.
wxString CtrlWin::LoadedMessageLine(const std::string& bytes) const
{
    if (!m_showHex)
        return SentMessageLine(bytes);
    wxString line = ">> ";
    line.reserve(3 + bytes.size() * 3);
    AppendAscii(line, HexText(bytes));
    return line;
}
