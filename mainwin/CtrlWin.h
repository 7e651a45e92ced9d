#ifndef QUILLON_MAINWIN_CTRLWIN_H
#define QUILLON_MAINWIN_CTRLWIN_H

#include <wx/aboutdlg.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "../background/BackgroundWork.h"
#include "../background/SlicedLog.h"
#include "../files/SaveJob.h"
#include "../messages/MessageQueue.h"
#include "../messages/ReceivedStore.h"
#include "../net/DatagramChannel.h"
#include "../net/InterfaceAddresses.h"
#include "../net/PacedSender.h"
#include "../net/PeerWriter.h"
#include "../net/Resolver.h"
#include "../replies/ReplyMatcher.h"
#include "../replies/ReplySchedule.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MyTimer;
class LogWin;
struct ReplyRules;

// Identifiers of menus, controls and sockets.
enum
{
    ID_MENU_EXIT = 6000,
    ID_MENU_LOAD = 6001,
    ID_MENU_SEND_QUEUE = 6002,
    ID_MENU_EMPTY_RCV = 6003,
    ID_MENU_SAVE_RCV = 6004,
    ID_MENU_ABOUT = 6005,
    ID_SOCKET_SERVER = 6006,
    ID_SOCKET_BASE = 6007,
    ID_TEXT = 6008,
    ID_CHOICE_SERVER_IP = 6009,
    ID_RADIO_MODE = 6010,
    ID_BUTTON_SEND = 6011,
    ID_TOGGLE_PERIODIC = 6012,
    ID_BUTTON_CONNECT = 6013,
    ID_BUTTON_DISCONNECT = 6014,
    ID_MENU_SAVE_RCV_AS_MESSAGES = 6015,
    ID_MENU_SHOW_TEXT = 6016,
    ID_MENU_SHOW_HEX = 6017,
    ID_MENU_SHOW_MILLISECONDS = 6018,
    ID_SOCKET_CLIENT = 6019,
    ID_MENU_LOAD_REPLY_RULES = 6020,
    ID_MENU_ANSWER_WITH_RULES = 6021,
    ID_MENU_MESSAGE_BOX_AS_LINE = 6022,
    ID_RADIO_TRANSPORT = 6023,
};

// The maker's web site, opened by a click on the logo.
extern const char kMakerWebAddress[];

// The main window. It owns every piece of the program's state and handles
// every event: user commands, socket events and the 100 ms tick.
class CtrlWin : public wxFrame
{
public:
    CtrlWin(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~CtrlWin() override;

    void Initialize();
    bool LoadDemoImages();

    static wxBitmap LoadResource(const unsigned char* data, int length, long type);

    // The message-line grammar (formats/MessageLine.h), forwarded.
    static void TakeOutComments(std::string& line);
    static void TakeOutSpaces(std::string& line);
    static bool CheckValidMessage(const std::string& line);
    static bool IsDecimalOrHexa(const std::string& token);
    static bool IsHexadecimal(const std::string& token);
    static std::string ConvertMessage(const std::string& line);

    // Bytes as the log window shows them: every byte, valid UTF-8 as it
    // stands, a zero byte and any byte that is not text as \xNN, so nothing
    // is hidden and a line is never cut or emptied by a conversion.
    static wxString ReadableText(const char* data, size_t length);
    static std::string ReadableUtf8(const char* data, size_t length);
    // Bytes as the log window shows them in the view the user chose: as
    // readable text, or as hex ("00 1F FF").
    wxString DataText(const std::string& bytes) const;

    // Splits the bytes of a message file into lines (LF or CR LF; a zero
    // byte ends a line's content), cleans each, and sorts them: valid ones
    // into `messages` in file order, invalid cleaned lines into `invalid`.
    static void ParseMessageFile(const std::string& content, MessageQueue& messages,
                                 std::vector<std::string>& invalid);
    // The log line of a message being sent: ">> text (b1 b2 ... )".
    static wxString SentMessageLine(const std::string& bytes);
    // One received entry as a line of a saved file: every byte of it as
    // received, then the platform's line end.
    static std::string SavedLine(const std::string& entry);

    // Text of the About box.
    static wxAboutDialogInfo MakeAboutInfo();
    // One record of the received-data log file, without its line end: the
    // local date and time, " ; ", and every byte of the block as received.
    static std::string FormatLogRecord(const wxDateTime& when, const std::string& block);

protected:
    // Start-up, shut-down and the shell's own commands.
    // The addresses of the host's network interfaces that the "Server IP"
    // choice offers; none when the interfaces cannot be read or offer none.
    wxArrayString GetNetworkAddresses();
    // Logs m_hostIps under "IPs in host:", one line each.
    void LogHostAddresses() const;
    // m_hostIp becomes the first of m_hostIps, of either family.
    void TakeFirstHostAddress();
    // Looks up the host name's addresses on a worker thread; m_hostIps (the
    // loopback address meanwhile) and the controls follow when they come.
    void StartHostLookUp();
    void OnHostAddressesFound(const std::vector<std::string>& found);
    // Sets the host of an address; false for a text that names none (the
    // toolkit treats an empty name as a programming error).
    static bool SetAddressHost(wxIPV4address& address, const wxString& host);
    // The addresses of this host's network interfaces in the system's
    // order; false where the system offers no such list. Virtual so that
    // tests and benchmarks can keep the window off the real interfaces.
    virtual bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses);
    // The host's own IPv4 addresses in resolver order, none when the lookup
    // failed: a function that runs on a worker thread, away from the window,
    // since the lookup may wait for the name server's whole time-out. It
    // must not touch the window, which may be gone before it ends. Virtual
    // so that a test can stand in for the resolver.
    using HostLookUp = std::function<std::vector<std::string>()>;
    virtual HostLookUp HostAddressLookUp() const;
    void ReleaseSockets();
    void OnClose(wxCloseEvent& event);
    // Releases everything and ends the process with status 1.
    [[noreturn]] void EndProcess();
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // Controls and menus.
    void CreatePanel();
    void CreateMenus();
    // Gives a control without visible text of its own a tooltip and, where
    // the platform allows, the name that screen readers announce.
    static void SetAccessibleName(wxWindow* control, const wxString& name);
    // Only the name that screen readers announce, for a control whose label
    // is a separate static text beside it (the address and port boxes).
    static void NameForScreenReaders(wxWindow* control, const wxString& name);
    void FitFrameToControls();

    // Logo banner: painted on the panel, whose mouse events it takes.
    void BindLogoBanner();
    void LoadLogo(const unsigned char* png, int length);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseClick(wxMouseEvent& event);
    // Virtual so that a test can see the click without starting a browser.
    virtual void OpenWebSite(const wxString& address);

    // Connection control, server role, client role, sending the message box.
    void EnableIdleControls(bool idle);
    void OnConnect(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnSocketServer(wxSocketEvent& event);
    void OnSocketBase(wxSocketEvent& event);
    // Reads what the accepted client has sent, one block of at most 2048
    // bytes per read, as long as data waits and kReadBudget allows.
    void ReadServerBlocks();
    // How long one read step of either role may spend reading: enough for
    // megabytes a second, short enough that the window stays live meanwhile.
    static constexpr std::chrono::milliseconds kReadBudget{20};
    // Logs who the accepted client is and shows it in the status bar.
    void AnnounceClient(wxSocketBase& accepted);
    // What the listening socket and the accepted connection report; the
    // accepted connection asks for output readiness as well.
    static const int kSocketNotifyFlags = wxSOCKET_INPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG;
    void StartListening();
    SendTarget GetSendSocket();
    // The connection went away: the loaded messages still to go, the
    // answers waiting for their time and the bytes still waiting for the
    // peer are dropped, each said in one line.
    void ConnectionEnded();
    void OnTimerEvent(wxCommandEvent& event);
    // Whether the tick has work: the client role, or periodic sending.
    bool TickHasWork() const;
    // Starts the tick when it has work and stops it when it has none; every
    // change of what the tick has to do calls it.
    void UpdateTick();
    // Starts the tick at its period. Virtual so that a test can drive the
    // tick by hand instead.
    virtual void StartTick();
    void ClientStep();
    // Reads what the server has sent, one block of at most 2047 bytes per
    // read, as long as data waits and the step's time allows; true if any
    // came.
    bool ReadClientBlocks();
    void OnClientReadAgain(wxTimerEvent& event);
    void ReadClientAgain();
    void TryToConnect();
    using AddressesFound = std::function<void(const std::vector<IpAddress>& addresses, unsigned short port)>;
    // Reads Client IP and Client Port for a try to reach the server.
    void WithClientAddresses(std::function<bool()> stillWanted, AddressesFound go);
    // Logs why the Client Port cannot be used, if it cannot; true then.
    static bool ReportUnusableClientPort(bool portSet, unsigned short port);
    void OnSocketClient(wxSocketEvent& event);
    // Connects to the `n`th address of `addresses` (taking turns over them).
    void ConnectTo(const std::vector<IpAddress>& addresses, unsigned short port);

    // The two roles over UDP.
    bool UdpSelected() const;
    void StartUdpServer(const IpAddress& address, unsigned short port);
    void StartUdpClient();
    // Opens the client's socket once its address is known; until then it is
    // tried again once a second, as a TCP client's connection is.
    void SetUpUdpClient();
    void OpenUdpClient(const IpAddress& address, unsigned short port);
    std::unique_ptr<DatagramChannel> MakeDatagramChannel();
    // Says when the system granted less receive buffer than asked for.
    void ReportReceiveBuffer() const;
    // Every datagram received, in either role, with its sender.
    void OnDatagram(const std::string& bytes, const Endpoint& from);
    void OnDatagramRefused();
    void OnDatagramFailed(size_t bytes, const std::string& reason);
    // On the tick: the client's set-up, and the system's count of drops.
    void UdpStep();
    void ReportDroppedDatagrams();
    void StopUdp();

    void PeriodicSendStep();
    void OnSend(wxCommandEvent& event);
    void OnSendPeriodic(wxCommandEvent& event);
    void SendMessageText(const SendTarget& target);
    // The message box's bytes read with the message-line grammar.
    void SendMessageLine(const SendTarget& target, const std::string& text);
    // Messages > "Send message box as message line".
    void OnMessageBoxAsLine(wxCommandEvent& event);

    // The View menu: data as text or as hex, time stamps with milliseconds.
    void OnShowData(wxCommandEvent& event);
    void OnShowMilliseconds(wxCommandEvent& event);

    // Message files, the send queue and received messages.
    void OnLoad(wxCommandEvent& event);
    // Replaces the send queue with the messages of the file at `path`.
    void LoadMessageFile(const wxString& path);
    bool ReadLoadedFile(const wxString& path, std::string& content);
    void ListLoadedMessages(const std::vector<std::string>& invalid, MessageQueue messages);
    void OnSendQueue(wxCommandEvent& event);
    void SendMessagesInQueueServer();
    void SendMessagesInQueueClient();
    // Starts sending the loaded messages, or adds them to the run going on.
    void SendMessagesInQueue();
    // One loaded message to the peer.
    PacedSender::HandedOver HandOverLoadedMessage(const std::string& message);
    // The ">> " line of a loaded message, in the view the user chose.
    wxString LoadedMessageLine(const std::string& bytes) const;
    // What both saves ask first: the file (with the overwrite question),
    // opened in `file`; false when there is nothing to save, the user gave
    // up, or the file cannot be opened (each said as the save says it).
    bool OpenSaveTarget(const wxString& title, const wxString& wildcard, SaveFile& file, wxString& path);
    // Starts saving every received message to `file`, opened for `path`,
    // each entry as `fileLine` makes it; the entries leave the queue.
    void StartSaving(SaveFile& file, const wxString& path, SaveJob::FileLine fileLine = SavedLine);
    void OnSavingFinished(bool saved, const wxString& path, const wxString& reason,
                          const SaveJob::Entries& entries);
    // Starts writing the received messages as a message file; they stay.
    void StartSavingAsMessageFile(SaveFile& file, const wxString& path);
    void OnMessageFileSaved(bool saved, const wxString& path, const wxString& reason, size_t count);
    // The box of a failed save, shown once the save's own report is over.
    void ReportSaveFailure();
    bool SavingReceivedMessages() const { return m_saveJob && !m_saveJob->Done(); }
    // A save is still writing its file: the process must not end yet.
    bool SaveStillWriting() const { return m_saveJob && !m_saveJob->Written(); }
    void OnEmptyRcvQueue(wxCommandEvent& event);
    // A block the client role received joins the received messages; a
    // temporary file that fails to take them is said once.
    void KeepReceivedBlock(const std::string& block);
    // Says how many received messages were not kept, if any.
    void ReportWhatWasNotKept();
    void OnSaveRcvQueue(wxCommandEvent& event);
    void OnSaveRcvQueueAsMessages(wxCommandEvent& event);

    // Reply rules: loading them, and answering what the peer sends with them.
    void OnLoadReplyRules(wxCommandEvent& event);
    // Replaces the reply rules with those of the file at `path`.
    void LoadReplyRulesFile(const wxString& path);
    void ListReplyRules(const ReplyRules& parsed);
    void OnAnswerWithReplyRules(wxCommandEvent& event);
    // Answers the requests that end in `block`, the next bytes received on
    // the current connection, while answering is on.
    void AnswerWithReplyRules(const std::string& block);
    void ScheduleWaitingAnswers();
    void OnReplyTimer(wxTimerEvent& event);
    // `to` is the sender of the datagram answered, in the UDP server role.
    void HandOverAnswer(const ReplySchedule::Answer& answer, const std::optional<Endpoint>& to);
    // The stream starts afresh; answers still waiting are dropped, and said so.
    void StopAnswering(const char* why);

    // Logging.
    void OnCloseLogEvent(wxCommandEvent& event);
    void OpenLogMessagesFile();
    void WriteLogMessagesFile(const std::string& block);
    // Logs a received block ("<< ") and appends it to the log file.
    void RecordReceivedBlock(const std::string& block);

    MyTimer* m_timer;
    wxPanel* m_panel; // holds every control
    wxTextCtrl* m_messageText;
    wxTextCtrl* m_clientIpText;
    wxTextCtrl* m_serverPortText;
    wxTextCtrl* m_clientPortText;
    wxChoice* m_serverIpChoice;
    wxRadioButton* m_serverRadio;
    wxRadioButton* m_clientRadio;
    wxRadioButton* m_tcpRadio;
    wxRadioButton* m_udpRadio;
    wxButton* m_connectButton;
    wxButton* m_disconnectButton;
    wxArrayString m_hostIps;
    wxString m_logDir;
    wxString m_hostIp;
    wxString m_port;
    wxSocketServer* m_server;
    wxSocketBase* m_serverConnection;
    wxIPV4address m_serverAddress;
    char m_serverBuffer[2049];
    wxSocketClient* m_client;
    wxString m_clientServerIp;
    wxString m_clientServerPort;
    int m_reconnectTicks;
    bool m_clientConnected;
    bool m_clientActive;
    bool m_serverHasClient;
    char m_clientBuffer[2048];
    bool m_periodicSend;
    int m_periodicTicks;
    bool m_mouseOverLogo;
    bool m_handCursor;
    wxBitmap m_logo;
    struct
    {
        int left, top, right, bottom;
    } m_logoRect;
    wxIcon m_icon;
    LogWin* m_logWin;
    wxFrame* m_logFrame;
    ReceivedStore m_rcvQueue;
    MessageQueue m_sendQueue;
    wxString m_logFilePath;
    std::string m_logFileName;
    std::ofstream m_logFile;
    bool m_logFileFailureReported;

    // Work that must not hold up the window: writing to the peer, the paced
    // run of loaded messages, host-name lookups and saving.
    PeerWriter m_writer;
    PacedSender m_loadedRun;
    Resolver m_resolver;
    unsigned m_clientAttempts; // counts the attempts, to take turns over a name's addresses
    wxTimer m_clientReadAgain; // reads sooner than the next tick while data keeps coming
    // UDP, in either role: one socket, and what the role knows of its peers.
    std::unique_ptr<DatagramChannel> m_udp;
    bool m_udpServing = false;       // the socket is the server role's
    bool m_udpClientWaiting = false; // the client role runs, its socket not open yet
    int m_udpSetUpTicks = 0;
    std::set<Endpoint> m_udpSenders;
    std::optional<Endpoint> m_udpLastSender; // where the server role's messages go
    uint32_t m_udpDropsReported = 0;
    std::chrono::steady_clock::time_point m_udpDropsReportedAt{};
    std::chrono::steady_clock::time_point m_udpRefusalReportedAt{};
    int m_udpReceiveBuffer; // asked of the system; tests ask for a tiny one
    std::unique_ptr<SaveJob> m_saveJob;
    bool m_emptiedWhileSaving = false;                      // the saved entries are not to come back
    bool m_exitWhenSaved = false;                           // a close request waits for the save
    bool m_showHex = false;                                 // the View menu's choice of data display
    SlicedLog m_listing;                                    // what a message file loaded
    bool m_lookingUpHost = false;                           // the host name's addresses are yet to come
    bool m_messageBoxAsLine = false;                        // the message box is read as a message line
    ReplyMatcher m_replies;                                 // the reply rules loaded, and what they have seen
    bool m_answering = false;                               // Messages > "Answer with reply rules"
    ReplySchedule m_waitingAnswers;                         // answers waiting for their time
    std::deque<std::optional<Endpoint>> m_waitingAnswersTo; // and whom each answers, over UDP
    wxTimer m_replyTimer;                                   // hands them over when it comes
    BackgroundWork m_hostLookUp;                            // last, so it closes first

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
