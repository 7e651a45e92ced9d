#include "ConsoleRun.h"

#include "../files/SaveFile.h"
#include "../formats/LogRecord.h"
#include "../formats/MessageLine.h"
#include "../formats/ReplyRules.h"

#include <wx/log.h>

#include <cmath>
#include <utility>

namespace {

const int kTickMilliseconds = 100;
// How often the end looks whether a save has shown every entry it wrote.
const int kSaveLinesCheckMilliseconds = 20;

// Command-line text is UTF-8; bytes that are not are taken in the system's
// own character set, as the toolkit reads them.
wxString FromArgument(const std::string& text)
{
    const wxString utf8 = wxString::FromUTF8(text);
    return utf8.empty() && !text.empty() ? wxString(text) : utf8;
}

ReplyMatcher ExpectMatcher(const std::optional<std::string>& expect)
{
    if (!expect)
        return ReplyMatcher();
    ReplyRule rule;
    ReadReplyPattern(CleanMessageLine(*expect), rule);
    return ReplyMatcher({rule});
}

} // namespace

ConsoleRun::ConsoleRun(CliOptions options, CliFiles files, Finished finished)
    : m_options(std::move(options)),
      m_finished(std::move(finished)),
      m_engine(*this),
      m_tick(this),
      m_timeUp(this),
      m_saveLines(this),
      m_files(std::move(files)),
      m_expect(ExpectMatcher(m_options.expect))
{
    Bind(wxEVT_TIMER, &ConsoleRun::OnTick, this, m_tick.GetId());
    Bind(wxEVT_TIMER, &ConsoleRun::OnTimeUp, this, m_timeUp.GetId());
    Bind(wxEVT_TIMER, &ConsoleRun::OnSaveLines, this, m_saveLines.GetId());
    m_engine.SetHexView(m_options.hex);
    const wxString message = m_options.send ? FromArgument(*m_options.send) : wxString();
    m_engine.SetMessageBox([message] { return message; });
    m_engine.SetMessageBoxAsLine(m_options.sendLine);
    // What --save saves: every block received, in either role.
    m_engine.KeepEverything(!m_options.saveFile.empty());
    if (m_options.tls)
        m_engine.SetTlsSettings(m_options.tlsSettings);
}

ConsoleRun::~ConsoleRun() = default;

void ConsoleRun::Start()
{
    if (!m_options.logFile.empty())
        m_engine.OpenReceivedLogFile(FromArgument(m_options.logFile));
    if (!m_files.messages.empty())
        m_engine.LoadMessages(m_files.messages);
    if (!m_files.rules.empty())
        m_engine.LoadReplyRules(m_files.rules);
    const wxString host = FromArgument(m_options.host);
    const wxString port = FromArgument(m_options.port);
    const Engine::Transport transport = m_options.udp   ? Engine::Transport::udp
                                        : m_options.tls ? Engine::Transport::tls
                                                        : Engine::Transport::tcp;
    const bool started = m_options.listen ? m_engine.Listen([host] { return host; }, port, transport)
                                          : m_engine.Connect(host, port, transport);
    if (!started) {
        End(kCliRoleFailed);
        return;
    }
    if (m_options.seconds)
        m_timeUp.StartOnce(static_cast<int>(std::ceil(*m_options.seconds * 1000)));
}

void ConsoleRun::Stop()
{
    End(Outcome());
}

int ConsoleRun::Outcome() const
{
    if (!m_options.listen && !m_reached)
        return kCliRoleFailed;
    if (m_options.expect && !m_met)
        return kCliNotExpected;
    return kCliDone;
}

// What the window shows in its status bar is a line here, so that a script
// can wait for "Status: Listening as server" before it connects.
void ConsoleRun::Status(const wxString& text)
{
    if (!text.empty())
        wxLogMessage("%s", "Status: " + text);
}

// What the window shows in a box is a line here.
void ConsoleRun::Box(const wxString& text, BoxKind /*kind*/)
{
    wxLogMessage("%s", text);
}

void ConsoleRun::TickWorkChanged()
{
    if (!m_engine.TickHasWork())
        m_tick.Stop();
    else if (!m_tick.IsRunning())
        m_tick.Start(kTickMilliseconds);
}

void ConsoleRun::OnTick(wxTimerEvent& /*event*/)
{
    m_engine.Tick();
    TickWorkChanged();
}

// Every new peer gets the message and the loaded messages; a message sent
// once a second goes on from the first peer on, as Send T=1sec does.
void ConsoleRun::PeerReady()
{
    m_reached = true;
    if (m_ending)
        return;
    if (m_options.send) {
        if (!m_options.every)
            m_engine.SendOnce();
        else if (!m_engine.PeriodicSend())
            m_engine.SetPeriodicSend(true);
    }
    if (!m_files.messages.empty()) {
        if (m_engine.Loaded().Empty()) {
            std::vector<std::string> invalid;
            ParseMessageFile(m_files.messages, m_engine.Loaded().Queue(), invalid);
        }
        m_engine.SendLoadedMessages();
    }
}

// The end comes after the block's report is over: the role is still
// reading.
void ConsoleRun::Received(const std::string& block, bool datagram)
{
    if (!m_options.expect || m_met)
        return;
    if (datagram)
        m_expect.Reset();
    if (m_expect.Feed(block).empty())
        return;
    m_met = true;
    CallAfter([this] { End(Outcome()); });
}

void ConsoleRun::ConnectionEnded()
{
    m_expect.Reset();
}

void ConsoleRun::RoleFailed()
{
    End(kCliRoleFailed);
}

void ConsoleRun::OnTimeUp(wxTimerEvent& /*event*/)
{
    End(Outcome());
}

void ConsoleRun::End(int status)
{
    if (m_ending)
        return;
    m_ending = true;
    m_status = status;
    m_timeUp.Stop();
    m_engine.SetPeriodicSend(false);
    m_engine.Disconnect();
    if (m_options.saveFile.empty() || status == kCliRoleFailed)
        Finish(status);
    else
        Save();
}

void ConsoleRun::Save()
{
    const wxString path = FromArgument(m_options.saveFile);
    SaveFile file;
    if (!file.Open(path)) {
        wxLogMessage("%s", "Error: could not save received messages to " + path + " (it cannot be opened)");
        Finish(kCliSaveFailed);
        return;
    }
    m_engine.Received().Save(
        file, path, [this](bool saved) { Finish(saved ? m_status : kCliSaveFailed); }, SavedLine);
}

// A save's lines may still be on their way when its file is complete; the
// run ends once they are out too.
void ConsoleRun::Finish(int status)
{
    m_status = status;
    if (m_engine.Received().Saving()) {
        if (!m_saveLines.IsRunning())
            m_saveLines.Start(kSaveLinesCheckMilliseconds);
        return;
    }
    m_saveLines.Stop();
    m_engine.CloseReceivedLogFile();
    m_finished(m_status);
}

void ConsoleRun::OnSaveLines(wxTimerEvent& /*event*/)
{
    Finish(m_status);
}
