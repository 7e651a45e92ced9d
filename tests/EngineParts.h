// The engine behind a window, as tests and benchmarks look into it: its
// parts under the names the window's fields had, and the state of the role
// that runs.
#ifndef QUILLON_TESTS_ENGINEPARTS_H
#define QUILLON_TESTS_ENGINEPARTS_H

#include "engine/Engine.h"
#include "engine/TcpClientRole.h"
#include "engine/TcpServerRole.h"
#include "engine/UdpRole.h"
#include "formats/ReadableText.h"
#include "formats/SentMessageLine.h"

struct EngineParts
{
    explicit EngineParts(Engine& parts)
        : engine(parts),
          m_rcvQueue(parts.Received().Store()),
          m_sendQueue(parts.Loaded().Queue()),
          m_loadedRun(parts.Loaded().Run()),
          m_listing(parts.Listing()),
          m_resolver(parts.HostNames()),
          m_writer(parts.Writer()),
          m_replies(parts.Answers().Matcher()),
          m_waitingAnswers(parts.Answers().Waiting())
    {}

    SendTarget GetSendSocket() { return engine.Target(); }
    // The ">> " line of a loaded message in the view chosen now.
    wxString LoadedMessageLine(const std::string& bytes) const
    {
        return ::LoadedMessageLine(bytes, engine.HexView());
    }
    // Received bytes as the log shows them in the view chosen now.
    wxString DataText(const std::string& bytes) const { return ::DataText(bytes, engine.HexView()); }
    void WriteLogMessagesFile(const std::string& block) { engine.ReceivedLog().Write(block); }
    bool AnsweringOn() const { return engine.Answers().On(); }
    int PeriodicTicks() const { return engine.PeriodicPhase(); }
    void SetUdpReceiveBuffer(int bytes) { engine.SetUdpReceiveBuffer(bytes); }

    // The role that runs, if it is of that kind.
    TcpServerRole* ServerRole() const { return dynamic_cast<TcpServerRole*>(engine.CurrentRole()); }
    TcpClientRole* ClientRole() const { return dynamic_cast<TcpClientRole*>(engine.CurrentRole()); }
    UdpRole* DatagramRole() const { return dynamic_cast<UdpRole*>(engine.CurrentRole()); }

    wxSocketServer* Listener() const { return ServerRole() ? ServerRole()->Listener() : nullptr; }
    wxSocketBase* ServerConnection() const { return ServerRole() ? ServerRole()->Connection() : nullptr; }
    bool ServerHasClient() const { return ServerRole() && ServerRole()->HasClient(); }
    wxSocketClient* ClientSocket() const { return ClientRole() ? ClientRole()->Socket() : nullptr; }
    bool ClientActive() const { return ClientRole() != nullptr; }
    bool ClientConnected() const { return ClientRole() && ClientRole()->Connected(); }
    unsigned ClientAttempts() const { return ClientRole() ? ClientRole()->Attempts() : 0; }
    DatagramChannel* Udp() const { return DatagramRole() ? DatagramRole()->Channel() : nullptr; }

    Engine& engine;
    ReceivedStore& m_rcvQueue;
    MessageQueue& m_sendQueue;
    PacedSender& m_loadedRun;
    SlicedLog& m_listing;
    Resolver& m_resolver;
    PeerWriter& m_writer;
    const ReplyMatcher& m_replies;
    const ReplySchedule& m_waitingAnswers;
};

#endif
