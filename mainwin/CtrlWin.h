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
#include "../engine/Engine.h"
#include "../engine/EngineReports.h"
#include "../files/SaveJob.h"
#include "../formats/LogRecord.h"
#include "../net/InterfaceAddresses.h"

#include <functional>
#include <string>
#include <vector>

class MyTimer;
class LogWin;

// Identifiers of menus and controls.
enum
{
    ID_MENU_EXIT = 6000,
    ID_MENU_LOAD = 6001,
    ID_MENU_SEND_QUEUE = 6002,
    ID_MENU_EMPTY_RCV = 6003,
    ID_MENU_SAVE_RCV = 6004,
    ID_MENU_ABOUT = 6005,
    // 6006 and 6007 name the server role's sockets (TcpServerRole).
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
    ID_MENU_LOAD_REPLY_RULES = 6020,
    ID_MENU_ANSWER_WITH_RULES = 6021,
    ID_MENU_MESSAGE_BOX_AS_LINE = 6022,
    ID_RADIO_TRANSPORT = 6023,
    ID_MENU_TLS_SETTINGS = 6024,
};

// The maker's web site, opened by a click on the logo.
extern const char kMakerWebAddress[];

// The main window: the controls, menus and boxes, mapped to the connection
// engine, which it runs on the 100 ms tick and whose reports it shows.
class CtrlWin : public wxFrame, private EngineReports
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

    // Text of the About box.
    static wxAboutDialogInfo MakeAboutInfo();

    // The connection engine the window shows and drives.
    Engine& GetEngine() { return m_engine; }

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
    void OnClose(wxCloseEvent& event);
    // Releases everything and ends the process with status 1.
    [[noreturn]] void EndProcess();
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // Controls and menus.
    void CreatePanel();
    void CreateMenus();
    void FitFrameToControls();

    // Logo banner: painted on the panel, whose mouse events it takes.
    void BindLogoBanner();
    void LoadLogo(const unsigned char* png, int length);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseClick(wxMouseEvent& event);
    // Virtual so that a test can see the click without starting a browser.
    virtual void OpenWebSite(const wxString& address);

    // Connection control: the engine's roles, started and stopped.
    void EnableIdleControls(bool idle);
    void OnConnect(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    Engine::Transport SelectedTransport() const;
    // Connection > "TLS settings...": the dialog, whose OK gives the engine
    // the settings for its next role over TLS.
    void OnTlsSettings(wxCommandEvent& event);

    // The tick, which runs the engine's while it has work.
    void OnTimerEvent(wxCommandEvent& event);
    // Starts the tick when it has work and stops it when it has none.
    void UpdateTick();
    // Starts the tick at its period. Virtual so that a test can drive the
    // tick by hand instead.
    virtual void StartTick();

    // Sending the message box, once or once a second.
    void OnSend(wxCommandEvent& event);
    void OnSendPeriodic(wxCommandEvent& event);
    // Messages > "Send message box as message line".
    void OnMessageBoxAsLine(wxCommandEvent& event);

    // The View menu: data as text or as hex, time stamps with milliseconds.
    void OnShowData(wxCommandEvent& event);
    void OnShowMilliseconds(wxCommandEvent& event);

    // Message files and the send queue.
    void OnLoad(wxCommandEvent& event);
    // Replaces the loaded messages with those of the file at `path`.
    void LoadMessageFile(const wxString& path);
    // A file picked to load, read whole; a box says when it cannot be.
    bool ReadLoadedFile(const wxString& path, std::string& content);
    void OnSendQueue(wxCommandEvent& event);

    // Received messages: emptying and saving them.
    // What both saves ask first: the file (with the overwrite question),
    // opened in `file`; false when there is nothing to save, the user gave
    // up, or the file cannot be opened (each said as the save says it).
    bool OpenSaveTarget(const wxString& title, const wxString& wildcard, SaveFile& file, wxString& path);
    // Starts saving every received message to `file`, opened for `path`,
    // each entry as `fileLine` makes it; the entries leave the list.
    void StartSaving(SaveFile& file, const wxString& path, SaveJob::FileLine fileLine = SavedLine);
    // Starts writing the received messages as a message file; they stay.
    void StartSavingAsMessageFile(SaveFile& file, const wxString& path);
    // A close request waits for a save that is still writing its file.
    void OnSaveWritten();
    bool SavingReceivedMessages() const { return m_engine.Received().Saving(); }
    bool SaveStillWriting() const { return m_engine.Received().StillWriting(); }
    void OnEmptyRcvQueue(wxCommandEvent& event);
    void OnSaveRcvQueue(wxCommandEvent& event);
    void OnSaveRcvQueueAsMessages(wxCommandEvent& event);

    // Reply rules: loading them, and switching answering on and off.
    void OnLoadReplyRules(wxCommandEvent& event);
    // Replaces the reply rules with those of the file at `path`.
    void LoadReplyRulesFile(const wxString& path);
    void OnAnswerWithReplyRules(wxCommandEvent& event);

    // What the engine reports.
    void Status(const wxString& text) override;
    void Box(const wxString& text, BoxKind kind) override;
    void TickWorkChanged() override { UpdateTick(); }
    void RecordingReceivedData(bool recorded) override;

    // Logging.
    void OnCloseLogEvent(wxCommandEvent& event);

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
    wxRadioButton* m_tlsRadio;
    wxButton* m_connectButton;
    wxButton* m_disconnectButton;
    wxArrayString m_hostIps;
    wxString m_logDir;
    wxString m_hostIp;
    wxString m_port;
    wxIPV4address m_serverAddress;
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
    wxString m_logFilePath;
    bool m_exitWhenSaved = false; // a close request waits for the save
    bool m_lookingUpHost = false; // the host name's addresses are yet to come
    Engine m_engine;

    BackgroundWork m_hostLookUp; // last, so it closes first

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
