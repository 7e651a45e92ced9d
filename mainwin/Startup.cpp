// Building the main window, start-up, shut-down and the About box.
#include "CtrlWin.h"

#include "../logwin/LogWin.h"
#include "../timer/MyTimer.h"

#include <wx/log.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0.0.0"
#endif

namespace {

const char kIconPath[] = "./Quillon.ico";
const char kLogFileName[] = "log_messages.txt";
const char kDefaultPort[] = "3000";
const char kLoopbackAddress[] = "127.0.0.1";

} // namespace

CtrlWin::CtrlWin(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX),
      m_timer(nullptr),
      m_panel(nullptr),
      m_messageText(nullptr),
      m_clientIpText(nullptr),
      m_serverPortText(nullptr),
      m_clientPortText(nullptr),
      m_serverIpChoice(nullptr),
      m_serverRadio(nullptr),
      m_clientRadio(nullptr),
      m_tcpRadio(nullptr),
      m_udpRadio(nullptr),
      m_tlsRadio(nullptr),
      m_connectButton(nullptr),
      m_disconnectButton(nullptr),
      m_logDir("./"),
      m_mouseOverLogo(false),
      m_handCursor(false),
      m_logoRect{0, 0, 0, 0},
      m_logWin(nullptr),
      m_logFrame(nullptr),
      m_engine(*this)
{
    m_logFilePath = m_logDir + kLogFileName;
    m_engine.SetMessageBox([this] { return m_messageText ? m_messageText->GetValue() : wxString(); });

    m_timer = new MyTimer(this);

    // Logged before the log window exists: the toolkit's default target
    // keeps this line and shows it in a message box when the log window
    // takes over below.
    if (!m_icon.LoadFile(kIconPath, wxBITMAP_TYPE_ICO))
        wxLogMessage("%s", wxString("App icon not found !!! ") + kIconPath);

    m_logWin = new LogWin(this, "Quillon - Log");
    m_logFrame = m_logWin->GetFrame();
    m_logFrame->SetIcon(m_icon);
    m_logFrame->Show();
}

// The process normally ends in OnClose without destroying the window; this
// runs only when the window is destroyed by other means (the tests do). The
// engine closes its sockets as it goes.
CtrlWin::~CtrlWin()
{
    delete m_timer;
}

void CtrlWin::Initialize()
{
    m_port = kDefaultPort;
    // The loopback address until the host's own are known: the host's full
    // name would have to be looked up, which can hold the window for the
    // name server's whole time-out.
    SetAddressHost(m_serverAddress, kLoopbackAddress);
    if (!m_serverAddress.Service(m_port))
        wxLogMessage("Error in setting host port");
    m_hostIp = m_serverAddress.IPAddress();

    // Where the interfaces offer no address, the loopback address stands in
    // until the host name's addresses come from a worker thread.
    m_hostIps = GetNetworkAddresses();
    const bool lookUpHost = m_hostIps.IsEmpty();
    if (lookUpHost)
        m_hostIps.Add(m_hostIp);
    LogHostAddresses();
    // The first address, of either family, is the one Client IP starts with.
    TakeFirstHostAddress();

    SetIcon(m_icon);
    CreateMenus();
    CreatePanel();
    CreateStatusBar(1, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0);
    SetStatusText("", 0);
    FitFrameToControls();

    m_clientIpText->SetValue(m_hostIp);
    m_serverPortText->SetValue(m_port);
    m_clientPortText->SetValue(m_port);

    m_engine.OpenReceivedLogFile(m_logFilePath);
    UpdateTick(); // idle at start: the tick waits for work
    if (lookUpHost)
        StartHostLookUp();
}

// The window keeps its designed size wherever the controls fit in it. Some
// desktop themes draw controls larger (GTK's default one does), and then it
// grows just enough to show every control; it stays fixed in size either way.
void CtrlWin::FitFrameToControls()
{
    const wxSize needed = m_panel->GetSizer()->GetMinSize();
    const wxSize client = GetClientSize();
    if (needed.x > client.x || needed.y > client.y) {
        SetClientSize(wxSize(std::max(needed.x, client.x), std::max(needed.y, client.y)));
        Layout();
    }
}

void CtrlWin::OnExit(wxCommandEvent& /*event*/)
{
    Close(true);
}

// Every close of the main window ends the process with status 1: at once,
// or, while a save is still writing its file, as soon as that file is
// complete or has failed, so that it is never left cut short. The window
// goes on meanwhile; a further close request changes nothing.
void CtrlWin::OnClose(wxCloseEvent& event)
{
    if (!SaveStillWriting())
        EndProcess();
    if (event.CanVeto())
        event.Veto();
    if (m_exitWhenSaved)
        return;
    m_exitWhenSaved = true;
    const wxString waiting = "Waiting for the received messages to be saved before exiting";
    SetStatusText(waiting, 0);
    wxLogMessage("%s", waiting);
}

void CtrlWin::EndProcess()
{
    delete m_timer;
    m_timer = nullptr;
    m_engine.CloseReceivedLogFile();
    std::exit(1);
}

wxAboutDialogInfo CtrlWin::MakeAboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName("Quillon");
    info.SetVersion(QUILLON_VERSION);
    info.SetDescription("Exercise TCP/IP connections by hand: be a server or a client over\n"
                        "TCP or UDP, send text or byte messages and log everything received.");
    info.SetWebSite(kMakerWebAddress);
    info.SetLicence("Released under the MIT License. See the LICENSE file.");
    return info;
}

void CtrlWin::OnAbout(wxCommandEvent& /*event*/)
{
    wxAboutBox(MakeAboutInfo(), this);
}
