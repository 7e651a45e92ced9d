// The connection engine: the role that runs (a TCP or UDP server or client),
// everything sent to its peer (the message box once or once a second, the
// loaded messages, the answers of reply rules) and everything received from
// it (the log lines, log_messages.txt, the received messages kept for
// saving). It needs no window: the window and the console program are two
// front ends of it, each telling it what the user asks for and showing what
// it reports (EngineReports). Everything runs on the thread of the toolkit's
// event loop, and nothing here waits.
#ifndef QUILLON_ENGINE_ENGINE_H
#define QUILLON_ENGINE_ENGINE_H

#include "Answering.h"
#include "EngineReports.h"
#include "ListenAddress.h"
#include "LoadedMessages.h"
#include "ReceivedLogFile.h"
#include "ReceivedMessages.h"
#include "Role.h"

#include "../background/BackgroundWork.h"
#include "../background/SlicedLog.h"
#include "../net/PeerWriter.h"
#include "../net/Resolver.h"
#include "../tls/TlsContext.h"
#include "../tls/TlsSettings.h"

#include <functional>
#include <memory>

class Engine : private RoleEvents
{
public:
    enum class Transport
    {
        tcp,
        udp,
        tls // TLS over TCP
    };

    // The receive buffer a UDP role asks of the system: room for a burst of
    // thousands of datagrams while the window is busy.
    static constexpr int kUdpReceiveBuffer = 8 * 1024 * 1024;

    explicit Engine(EngineReports& reports);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The roles. Listen starts the server role on the address `ip` gives
    // (asked again whenever the role listens anew) and `port`; Connect the
    // client role, which goes to `host` and `port` as typed. Each says in the
    // log why it cannot start; false then, and no role runs. Over TLS the
    // role starts once its files are read, off the event loop: true means
    // it is on its way, and RoleFailed tells when it cannot start after all.
    bool Listen(ListenIp ip, const wxString& port, Transport transport);
    bool Connect(const wxString& host, const wxString& port, Transport transport);
    // Stops the role, if one runs, and drops what was still to go to its peer.
    void Disconnect();
    Role* CurrentRole() const { return m_role.get(); }
    // A role over TLS is being prepared.
    bool Preparing() const { return m_preparing; }
    // Where a message goes now: the connection, or the datagram's peer.
    SendTarget Target();

    // The 100 ms tick that drives the client roles and periodic sending,
    // while it has work.
    void Tick();
    bool TickHasWork() const;

    // Sending. The message box's text, asked for at every send.
    void SetMessageBox(std::function<wxString()> text) { m_messageBox = std::move(text); }
    // Whether the box is read with the message-line grammar.
    void SetMessageBoxAsLine(bool asLine) { m_messageBoxAsLine = asLine; }
    // "Send Once": a box says when there is no one to send to.
    void SendOnce();
    // "Send T=1sec": on or off; the first send comes on the next tick.
    void SetPeriodicSend(bool on);
    bool PeriodicSend() const { return m_periodicSend; }
    int PeriodicPhase() const { return m_periodicTicks; }

    // Message files: loads one's bytes (and lists them), sends those loaded.
    void LoadMessages(const std::string& content) { m_loaded.Load(content); }
    void SendLoadedMessages();
    LoadedMessages& Loaded() { return m_loaded; }

    // Reply rules: loads a file's bytes; answering is on with any rule.
    void LoadReplyRules(const std::string& content) { m_answering.Load(content, m_hexView); }
    void SetAnswering(bool on) { m_answering.Switch(on); }
    Answering& Answers() { return m_answering; }

    // Receiving: the log file of received data, and the received messages
    // the client roles keep (KeepEverything: the server roles too).
    void OpenReceivedLogFile(const wxString& path) { m_logFile.Open(path); }
    void CloseReceivedLogFile() { m_logFile.Close(); }
    ReceivedLogFile& ReceivedLog() { return m_logFile; }
    ReceivedMessages& Received() { return m_received; }
    const ReceivedMessages& Received() const { return m_received; }
    void KeepEverything(bool keep) { m_keepEverything = keep; }

    // TLS: the files and the check the next role over TLS starts with, and
    // the folder where the server role keeps the certificate it makes for
    // itself when none is chosen.
    void SetTlsSettings(const TlsSettings& settings) { m_tlsSettings = settings; }
    const TlsSettings& GetTlsSettings() const { return m_tlsSettings; }
    void SetTlsPairFolder(const std::string& folder) { m_tlsPairFolder = folder; }
    const std::string& TlsPairFolder() const { return m_tlsPairFolder; }

    // The view of data in the log: readable text, or hex.
    void SetHexView(bool hex) { m_hexView = hex; }
    bool HexView() const { return m_hexView; }
    // A test asks for a small buffer, to see drops.
    void SetUdpReceiveBuffer(int bytes) { m_udpReceiveBuffer = bytes; }

    // What runs beside the roles, for the front ends and their tests.
    PeerWriter& Writer() override { return m_writer; }
    Resolver& HostNames() { return m_resolver; }
    SlicedLog& Listing() { return m_listing; }

    // Where the server role keeps the certificate it makes for itself when
    // none is chosen: the user's configuration folder.
    static std::string DefaultTlsPairFolder();

private:
    bool StartRole(std::unique_ptr<Role> role);
    // Builds the TLS context on a worker thread, then starts the role
    // `make` makes with it.
    using MakeRole = std::function<std::unique_ptr<Role>(const TlsContext& context)>;
    bool StartOverTls(bool server, MakeRole make);

    // RoleEvents.
    void Status(const wxString& text) override { m_reports.Status(text); }
    void PeerReady() override { m_reports.PeerReady(); }
    void StreamReceived(const std::string& block) override;
    void DatagramReceived(const std::string& bytes, const std::optional<Endpoint>& answerTo) override;
    void ConnectionClosing() override { m_writer.StopWatching(); }
    void ConnectionEnded() override;
    void RoomForMore() override { m_writer.Flush(); }
    void TickWorkChanged() override { m_reports.TickWorkChanged(); }

    // Every block received, in either role: logged ("<< "), recorded,
    // answered, kept; then told.
    void Receive(const std::string& block, bool datagram, const std::optional<Endpoint>& answerTo);

    // Sending (EngineSending.cpp).
    void PeriodicSendStep();
    void SendMessageBox(const SendTarget& target);
    void SendMessageLine(const SendTarget& target, const std::string& text);
    PacedSender::HandedOver HandOverLoadedMessage(const std::string& message);
    void HandOverAnswer(const ReplySchedule::Answer& answer, const std::optional<Endpoint>& to);

    EngineReports& m_reports;
    std::unique_ptr<Role> m_role;
    PeerWriter m_writer;
    Resolver m_resolver;
    SlicedLog m_listing; // what a message file or reply rules loaded
    LoadedMessages m_loaded;
    Answering m_answering;
    ReceivedLogFile m_logFile;
    ReceivedMessages m_received;
    std::function<wxString()> m_messageBox;
    bool m_messageBoxAsLine = false;
    bool m_periodicSend = false;
    int m_periodicTicks = 0;
    bool m_hexView = false;
    bool m_keepEverything = false;
    int m_udpReceiveBuffer = kUdpReceiveBuffer;
    TlsSettings m_tlsSettings;
    std::string m_tlsPairFolder;
    bool m_preparing = false;
    unsigned long m_preparation = 0; // a preparation overtaken is dropped
    BackgroundWork m_tlsWork;        // last, so it closes first
};

#endif
