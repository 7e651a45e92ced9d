// Message files: loading them into the send queue, and sending the queue.
#include "CtrlWin.h"

#include "../files/FileOpening.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

const char kWildcard[] = "text files|*.txt";

enum class ReadResult
{
    ok,
    cannotOpen,
    cannotRead
};

// The whole file as bytes. A file that fails part-way is not half-read: the
// caller keeps what it had.
ReadResult ReadWholeFile(const wxString& path, std::string& content)
{
    wxLogNull quiet; // the message boxes below say what went wrong
    wxFile file;
    if (!OpenMessageFile(path, file))
        return ReadResult::cannotOpen;
    char buffer[65536];
    for (;;) {
        const ssize_t n = file.Read(buffer, sizeof buffer);
        if (n == wxInvalidOffset || file.Error())
            return ReadResult::cannotRead;
        if (n == 0)
            return ReadResult::ok;
        content.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

void CtrlWin::ParseMessageFile(const std::string& content, MessageQueue& messages,
                               std::vector<std::string>& invalid)
{
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        const size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        if (end > start && content[end - 1] == '\r' && end < content.size())
            --end; // CR LF is a line end like LF
        std::string line = content.substr(start, end - start);
        start = next;

        line.resize(std::char_traits<char>::length(line.c_str())); // a zero byte ends the line
        TakeOutComments(line);
        TakeOutSpaces(line);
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

void CtrlWin::LoadMessageFile(const wxString& path)
{
    std::string content;
    switch (ReadWholeFile(path, content)) {
    case ReadResult::cannotOpen:
        wxMessageBox("Could not open file", "Could not open file", wxOK | wxICON_ERROR, this);
        return;
    case ReadResult::cannotRead:
        wxMessageBox("Could not read file", "Could not read file", wxOK | wxICON_ERROR, this);
        return;
    case ReadResult::ok:
        break;
    }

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
    if (!target.socket)
        wxMessageBox("Connection not established", "Connection not established", wxOK | wxICON_EXCLAMATION,
                     this);
    else if (target.socket == m_serverConnection)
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

// Built as UTF-8 and converted once: a message of 64 kB makes a line of some
// 300 kB, and the window must not wait on its formatting.
wxString CtrlWin::SentMessageLine(const std::string& bytes)
{
    std::string line = ">> " + ReadableUtf8(bytes.data(), bytes.size()) + " (";
    line.reserve(line.size() + bytes.size() * 4 + 1);
    for (const char byte : bytes) {
        const unsigned value = static_cast<unsigned char>(byte);
        if (value >= 100)
            line += static_cast<char>('0' + value / 100);
        if (value >= 10)
            line += static_cast<char>('0' + value / 10 % 10);
        line += static_cast<char>('0' + value % 10);
        line += ' ';
    }
    line += ')';
    return wxString::FromUTF8(line.data(), line.size());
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
    if (!target.socket)
        return PacedSender::HandedOver::noConnection;
    const std::string bytes = ConvertMessage(message);
    if (bytes.empty())
        return PacedSender::HandedOver::yes; // a message of no bytes: nothing to log or write
    wxLogMessage("%s", LoadedMessageLine(bytes));
    return m_writer.Send(target, bytes) ? PacedSender::HandedOver::yes : PacedSender::HandedOver::yesAndEnd;
}

// In hex the bytes are the whole line: their values are what it shows.
wxString CtrlWin::LoadedMessageLine(const std::string& bytes) const
{
    return m_showHex ? ">> " + DataText(bytes) : SentMessageLine(bytes);
}
