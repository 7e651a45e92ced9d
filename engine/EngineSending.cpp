// Everything the engine sends to the peer: the text of the message box
// once or once a second, the loaded messages, and the answers of reply
// rules. Each goes through the peer writer, which keeps their order.
#include "Engine.h"

#include "LogVerbatim.h"

#include "../formats/MessageLine.h"
#include "../formats/ReadableText.h"
#include "../formats/SentMessageLine.h"

#include <wx/log.h>

namespace {

const int kTicksPerSend = 10;

// The bytes of the message box: the system's multibyte character set, which
// is UTF-8 on Linux and macOS and the ANSI code page on Windows.
std::string MessageBytes(const wxString& text)
{
#ifdef __WINDOWS__
    const wxCharBuffer bytes = text.mb_str(wxConvLibc);
    return std::string(bytes.data(), bytes.length());
#else
    return text.utf8_string();
#endif
}

wxString RuleName(size_t number, size_t line)
{
    return wxString::Format("Reply rule %lu (line %lu)", static_cast<unsigned long>(number),
                            static_cast<unsigned long>(line));
}

} // namespace

void Engine::SendOnce()
{
    const SendTarget target = Target();
    if (target)
        SendMessageBox(target);
    else
        m_reports.Box("Connection not established", EngineReports::BoxKind::notice);
}

void Engine::SetPeriodicSend(bool on)
{
    m_periodicSend = on;
    m_periodicTicks = 0;
    m_reports.TickWorkChanged();
}

void Engine::PeriodicSendStep()
{
    if (m_periodicSend && m_periodicTicks == 0) {
        const SendTarget target = Target();
        if (target)
            SendMessageBox(target);
        else
            wxLogMessage("Connection not established");
    }
    m_periodicTicks = (m_periodicTicks + 1) % kTicksPerSend;
}

void Engine::SendMessageBox(const SendTarget& target)
{
    const wxString text = m_messageBox ? m_messageBox() : wxString();
    if (text.empty())
        return;
    const std::string bytes = MessageBytes(text);
    if (m_messageBoxAsLine && !bytes.empty()) {
        SendMessageLine(target, bytes);
        return;
    }
    wxLogMessage("%s", ">> " + (m_hexView && !bytes.empty() ? DataText(bytes, true) : text));
    if (bytes.empty()) {
        wxLogMessage("%s", wxString(target.writeErrorLine) +
                               ": the message cannot be written in this system's character set");
        return;
    }
    m_writer.Send(target, bytes);
}

// The box's text read as a line of a message file: cleaned, checked, and
// sent as the bytes it stands for, logged as a loaded message is.
void Engine::SendMessageLine(const SendTarget& target, const std::string& text)
{
    const std::string line = CleanMessageLine(text);
    if (line.empty())
        return;
    if (!CheckValidMessage(line)) {
        wxLogMessage("%s", "Error in message: " + ReadableText(line));
        return;
    }
    const std::string bytes = ConvertMessage(line);
    if (bytes.empty())
        return; // "" stands for no bytes: nothing to log or write
    LogVerbatim(LoadedMessageLine(bytes, m_hexView));
    m_writer.Send(target, bytes);
}

// Both roles send the same way; the connection is asked for at every message.
void Engine::SendLoadedMessages()
{
    if (!Target())
        m_reports.Box("Connection not established", EngineReports::BoxKind::notice);
    else if (m_loaded.Empty())
        m_reports.Box("No loaded messages", EngineReports::BoxKind::notice);
    else
        m_loaded.SendAll();
}

// A message is either logged as sent or counted as not sent, never neither:
// one that finds the connection gone stays in the run's count.
PacedSender::HandedOver Engine::HandOverLoadedMessage(const std::string& message)
{
    const SendTarget target = Target();
    if (!target)
        return PacedSender::HandedOver::noConnection;
    const std::string bytes = ConvertMessage(message);
    if (bytes.empty())
        return PacedSender::HandedOver::yes; // a message of no bytes: nothing to log or write
    LogVerbatim(LoadedMessageLine(bytes, m_hexView));
    return m_writer.Send(target, bytes) ? PacedSender::HandedOver::yes : PacedSender::HandedOver::yesAndEnd;
}

// The rule's line, then each reply as a loaded message goes: its ">> " line
// and the peer writer.
void Engine::HandOverAnswer(const ReplySchedule::Answer& answer, const std::optional<Endpoint>& to)
{
    SendTarget target = Target();
    const wxString rule = RuleName(answer.rule, answer.line);
    if (!target) {
        wxLogMessage("%s", wxString::Format("%s: %lu reply messages not sent (connection not established)",
                                            rule, static_cast<unsigned long>(answer.replies.size())));
        return;
    }
    if (to && target.datagrams)
        target.to = to;
    LogVerbatim(answer.waitMs > 0 ? wxString::Format("%s answers after %d ms", rule, answer.waitMs)
                                  : rule + " answers");
    for (const std::string& reply : answer.replies) {
        if (reply.empty())
            continue; // a reply of no bytes: nothing to log or write
        LogVerbatim(LoadedMessageLine(reply, m_hexView));
        m_writer.Send(target, reply);
    }
}
