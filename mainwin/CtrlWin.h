#ifndef QUILLON_MAINWIN_CTRLWIN_H
#define QUILLON_MAINWIN_CTRLWIN_H

#include "InterfaceAddresses.h"

#include <wx/aboutdlg.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/radiobut.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

class MyTimer;
class LogWin;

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
};

// The maker's web site, opened by a click on the logo.
extern const char kMakerWebAddress[];

// Where a message goes and what to log when writing it fails.
struct SendTarget
{
    wxSocketBase* socket; // null when there is no connection to send on
    const char* writeErrorLine;
};

// Messages to send and blocks received: 8-bit strings, consumed from the front.
using MessageQueue = std::deque<std::string>;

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

    // The message-line grammar, over 8-bit strings (bytes, no character set).
    // TakeOutComments cuts a line at its first "//"; TakeOutSpaces trims
    // blanks and tabs at both ends. A cleaned line is valid in the quoted
    // form ("text") or as a list of decimal / 0x-hex byte tokens;
    // ConvertMessage turns a valid line into the bytes it stands for.
    static void TakeOutComments(std::string& line);
    static void TakeOutSpaces(std::string& line);
    static bool CheckValidMessage(const std::string& line);
    static bool IsDecimalOrHexa(const std::string& token);
    static bool IsHexadecimal(const std::string& token);
    static std::string ConvertMessage(const std::string& line);

    // Received bytes as the log window shows them: up to the first zero
    // byte, valid UTF-8 as it stands, any other byte as \xNN, so nothing is
    // hidden and a line is never empty because of a conversion.
    static wxString ReadableText(const char* data, size_t length);

    // Splits the bytes of a message file into lines (LF or CR LF; a zero
    // byte ends a line's content), cleans each, and sorts them: valid ones
    // into `messages` in file order, invalid cleaned lines into `invalid`.
    static void ParseMessageFile(const std::string& content, MessageQueue& messages,
                                 std::vector<std::string>& invalid);
    // The log line of a message being sent: ">> text (b1 b2 ... )".
    static wxString SentMessageLine(const std::string& bytes);
    // One received entry as a line of a saved file: its bytes up to the
    // first zero byte and a line end, every line feed in the platform's form.
    static std::string SavedLine(const std::string& entry);

    // Text of the About box.
    static wxAboutDialogInfo MakeAboutInfo();
    // One record of the received-data log file, without its line end: the
    // local date and time, " ; ", and the data up to its first zero byte.
    static std::string FormatLogRecord(const wxDateTime& when, const char* data);

protected:
    // Start-up, shut-down and the shell's own commands.
    // The addresses the "Server IP" choice offers, never none: from the
    // interfaces, else from the host-name lookup, else m_hostIp.
    wxArrayString GetNetworkAddresses();
    // Sets the host of an address; false for a text that names none (the
    // toolkit treats an empty name as a programming error).
    static bool SetAddressHost(wxIPV4address& address, const wxString& host);
    // The addresses of this host's network interfaces in the system's
    // order; false where the system offers no such list. Virtual so that
    // tests and benchmarks can keep the window off the real interfaces.
    virtual bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses);
    // The host's own IPv4 addresses in resolver order; false when the
    // lookup failed. Virtual so that a test can stand in for the resolver.
    virtual bool LookUpHostAddresses(wxArrayString& addresses);
    void ReleaseSockets();
    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // Controls and menus.
    void CreatePanel();
    void CreateMenus();
    // Gives a control without visible text of its own a tooltip and, where
    // the platform allows, the name that screen readers announce.
    static void SetAccessibleName(wxWindow* control, const wxString& name);
    void FitFrameToControls();

    // Logo banner.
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
    // What the listening socket and the accepted connection report; output
    // readiness is never asked for.
    static const int kSocketNotifyFlags = wxSOCKET_INPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG;
    void StartListening();
    SendTarget GetSendSocket();
    // Writes the whole block, waiting a bounded time for a peer that reads
    // slowly; false (and the write-error line logged) when not all went out.
    bool WriteToPeer(const SendTarget& target, const char* data, size_t length,
                     long timeoutMs = kWriteTimeoutMs);
    static const long kWriteTimeoutMs = 2000;
    void OnTimerEvent(wxCommandEvent& event);
    void ClientStep();
    void ReadClientBlock();
    void TryToConnect();
    void PeriodicSendStep();
    void OnSend(wxCommandEvent& event);
    void OnSendPeriodic(wxCommandEvent& event);
    void SendMessageText(const SendTarget& target);

    // Message files, the send queue and received messages.
    void OnLoad(wxCommandEvent& event);
    // Replaces the send queue with the messages of the file at `path`.
    void LoadMessageFile(const wxString& path);
    void OnSendQueue(wxCommandEvent& event);
    void SendMessagesInQueueServer();
    void SendMessagesInQueueClient();
    void SendMessagesInQueue(const SendTarget& target);
    // Writes the queue's entries to `path` from the front, removing each only
    // once it is written; false if a write failed (the rest stays queued).
    bool SaveReceivedMessages(const wxString& path);
    void OnEmptyRcvQueue(wxCommandEvent& event);
    void OnSaveRcvQueue(wxCommandEvent& event);

    // Logging.
    void OnCloseLogEvent(wxCommandEvent& event);
    void OpenLogMessagesFile();
    void WriteLogMessagesFile(const char* data);

    MyTimer* m_timer;
    wxTextCtrl* m_messageText;
    wxTextCtrl* m_clientIpText;
    wxTextCtrl* m_serverPortText;
    wxTextCtrl* m_clientPortText;
    wxChoice* m_serverIpChoice;
    wxRadioButton* m_serverRadio;
    wxRadioButton* m_clientRadio;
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
    MessageQueue m_rcvQueue;
    MessageQueue m_sendQueue;
    wxString m_logFilePath;
    std::string m_logFileName;
    std::ofstream m_logFile;
    bool m_logFileFailureReported;

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
