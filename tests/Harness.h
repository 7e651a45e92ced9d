// Shared test harness: the toolkit started under Xvfb, a main window built
// in a fresh temporary working directory, and helpers to pump the event
// loop and to read the log window.
#ifndef QUILLON_TESTS_HARNESS_H
#define QUILLON_TESTS_HARNESS_H

#include "EngineParts.h"
#include "Peers.h"
#include "ReceivedContents.h"
#include "StallProbe.h"
#include "ToolkitLoop.h"
#include "logwin/LogWin.h"
#include "mainwin/CtrlWin.h"
#include "timer/MyTimer.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

// Runs the event loop (timers, sockets, queued events, idle work such as
// delayed socket destruction) until `done` holds or `timeoutMs` passes.
// Returns whether `done` holds.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for about `ms` milliseconds; only for checking that
// something does not happen.
void PumpFor(int ms);

// RunToolkitLoopUntil (ToolkitLoop.h): unlike PumpUntil, which handles the
// queued events at every turn, it leaves to the toolkit when they are
// handled, as in the program.

// Handles whatever the event loop has queued right now, without waiting.
void PumpPending();

// What `peer` has received once `size` bytes came (or the usual deadline
// passed), running the event loop meanwhile.
std::string ReceiveAtLeast(Peer& peer, size_t size);

// The whole text of a frame's first multi-line text control (the log window).
wxString TextOfLogFrame(wxFrame* frame);

// Chooses the item `id` (wxID_SAVE, wxID_CLEAR) of the log window's menu.
void LogMenu(wxFrame* frame, int id);

// Reads a whole file as bytes; empty if it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Expects a modal message box showing `text` as message and caption with
// the style bits `style` (buttons and icon), and answers it with `answer`
// (wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL).
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    ExpectMessageBox(const wxString& text, long style, int answer = wxID_OK)
        : m_text(text),
          m_caption(text),
          m_style(style),
          m_answer(answer)
    {}
    ExpectMessageBox(const wxString& text, const wxString& caption, long style, int answer)
        : m_text(text),
          m_caption(caption),
          m_style(style),
          m_answer(answer)
    {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        const long kinds = wxOK | wxYES_NO | wxCANCEL | wxICON_MASK;
        EXPECT_EQ(dialog->GetMessage(), m_text);
        EXPECT_EQ(dialog->GetCaption(), m_caption);
        EXPECT_EQ(dialog->GetMessageDialogStyle() & kinds, m_style) << m_text;
        EXPECT_EQ(dialog->GetParent(), wxTheApp->GetTopWindow()) << "the main window is the parent";
        return m_answer;
    }
    wxString GetDefaultDescription() const override { return "message box \"" + m_text + "\""; }

private:
    wxString m_text;
    wxString m_caption;
    long m_style;
    int m_answer;
};

// Expects a file dialog and answers it with `path` chosen (or with
// `answer` = wxID_CANCEL). The native dialog takes a chosen path in
// asynchronously, so this waits until the dialog reports it.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog>
{
public:
    explicit ExpectFileDialog(const std::string& path, int answer = wxID_OK)
        : m_path(wxString::FromUTF8(path)),
          m_answer(answer)
    {}
    // Also checks the dialog's title, wildcard and style. A copy, as the
    // toolkit's own modifiers make, since the expectation is a temporary.
    ExpectFileDialog Looks(const wxString& title, const wxString& wildcard, long style) const
    {
        ExpectFileDialog copy(*this);
        copy.m_title = title;
        copy.m_wildcard = wildcard;
        copy.m_style = style;
        return copy;
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "file dialog for " + m_path; }

private:
    wxString m_path;
    int m_answer;
    wxString m_title;
    wxString m_wildcard;
    long m_style = -1;
};

// 127.0.0.1 on the loopback interface: all a test window sees unless the
// test says otherwise.
inline InterfaceAddress LoopbackInterface()
{
    return {"lo", AF_INET, "127.0.0.1", true, true};
}

// The main window with its state and its engine's open to the tests, and
// stand-ins for the interface read, the host lookup and the browser.
class TestCtrlWin : public CtrlWin, public EngineParts
{
public:
    TestCtrlWin()
        : CtrlWin("Quillon", wxDefaultPosition, wxSize(352, 304)),
          EngineParts(GetEngine())
    {}

    // What the interface read reports: these entries, or a failure when
    // empty. Never this machine's own list, so that no test can listen on
    // or connect to one of its real interfaces.
    std::vector<InterfaceAddress> fakeInterfaces{LoopbackInterface()};
    // What the host lookup reports: these addresses, or a failure when empty.
    wxArrayString fakeHostAddresses;
    // When valid, the host lookup answers only once this is ready, as a slow
    // name server would; at the latest after 20 seconds, so that a fault
    // cannot hang the tests.
    std::shared_future<void> hostLookUpRelease;
    int browserOpenings = 0;
    wxString lastBrowserAddress;

    bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses) override
    {
        if (fakeInterfaces.empty())
            return false;
        addresses = fakeInterfaces;
        return true;
    }
    // Runs on the worker thread: it only uses copies made here.
    HostLookUp HostAddressLookUp() const override
    {
        std::vector<std::string> found;
        for (const wxString& address : fakeHostAddresses)
            found.push_back(address.utf8_string());
        return [found, release = hostLookUpRelease] {
            if (release.valid())
                release.wait_for(std::chrono::seconds(20));
            return found;
        };
    }
    // The system's own lists; only read, never listened on.
    bool RealListInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
    {
        return CtrlWin::ListInterfaceAddresses(addresses);
    }
    void OpenWebSite(const wxString& address) override
    {
        ++browserOpenings;
        lastBrowserAddress = address;
    }
    // From now on ticks come only from the test (Tick, TickNow), never
    // from the timer, so that a test can count them.
    void TickByHand()
    {
        ticksByHand = true;
        m_timer->Stop();
    }
    void StartTick() override
    {
        if (!ticksByHand)
            CtrlWin::StartTick();
    }
    bool TickRunning() const { return m_timer->IsRunning(); }
    int TickInterval() const { return m_timer->GetInterval(); }
    bool ticksByHand = false;

    using CtrlWin::CreateMenus;
    using CtrlWin::GetNetworkAddresses;
    using CtrlWin::LoadLogo;
    using CtrlWin::SavingReceivedMessages;
    using CtrlWin::StartSaving;
    using CtrlWin::StartSavingAsMessageFile;

    using CtrlWin::LoadMessageFile;
    using CtrlWin::LoadReplyRulesFile;
    using CtrlWin::m_clientIpText;
    using CtrlWin::m_clientPortText;
    using CtrlWin::m_clientRadio;
    using CtrlWin::m_connectButton;
    using CtrlWin::m_disconnectButton;
    using CtrlWin::m_handCursor;
    using CtrlWin::m_hostIp;
    using CtrlWin::m_hostIps;
    using CtrlWin::m_icon;
    using CtrlWin::m_logFrame;
    using CtrlWin::m_logo;
    using CtrlWin::m_logoRect;
    using CtrlWin::m_logWin;
    using CtrlWin::m_lookingUpHost;
    using CtrlWin::m_messageText;
    using CtrlWin::m_mouseOverLogo;
    using CtrlWin::m_panel;
    using CtrlWin::m_serverAddress;
    using CtrlWin::m_serverIpChoice;
    using CtrlWin::m_serverPortText;
    using CtrlWin::m_serverRadio;
    using CtrlWin::m_tcpRadio;
    using CtrlWin::m_timer;
    using CtrlWin::m_tlsRadio;
    using CtrlWin::m_udpRadio;
    using CtrlWin::SelectedTransport;
};

// When each log line that starts with `prefix` was logged (milliseconds on a
// steady clock), while the object lives; the lines still reach the log window.
class LogLineClock : public wxLogInterposer
{
public:
    explicit LogLineClock(const wxString& prefix)
        : m_prefix(prefix)
    {}
    std::vector<double> times;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {} // the log window shows them

private:
    wxString m_prefix;
};

// A fresh temporary directory made the working directory for the lifetime
// of the object; removed with everything in it afterwards.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();
    const std::string& path() const { return m_path; }
    // Copies the application icon into the directory.
    void AddIcon() const;

private:
    std::string m_path;
    std::string m_previous;
};

// A main window started as the program starts it, in its own working
// directory holding the icon. The interface read and the host lookup both
// report 127.0.0.1 only, so the server role never listens on another
// address.
class CtrlWinTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds and starts the window; SetUp calls it unless a test wants to
    // prepare the stand-ins first (then it overrides SetUp). The interface
    // read reports `interfaces` and the host lookup `hostAddresses`, each a
    // failure when empty.
    void StartWindow(const std::vector<InterfaceAddress>& interfaces, const wxArrayString& hostAddresses);
    // The interface read failing, so the window offers what the lookup reports.
    void StartWindow(const wxArrayString& hostAddresses) { StartWindow({}, hostAddresses); }
    // Runs the event loop until the host lookup has answered, if one was
    // made; false if it has not by the usual deadline. StartWindow waits
    // for it unless the test holds the lookup back.
    bool HostLookUpAnswered() const
    {
        return PumpUntil([this] { return !win->m_lookingUpHost; });
    }

    wxString LogText() const { return TextOfLogFrame(win->m_logFrame); }
    // The log lines without their time stamps, from line `from` on.
    std::vector<wxString> LogLines(size_t from = 0) const;
    // The received messages, read back from memory and file alike.
    MessageQueue Received() const { return ContentsOf(win->m_rcvQueue); }
    void SetReceived(const MessageQueue& entries) const { Fill(win->m_rcvQueue, entries); }
    bool LogHas(const wxString& line) const { return LogText().Contains(line); }
    // Number of log lines whose message (after the time stamp) is exactly `line`.
    int LogCount(const wxString& line) const;
    // The same among the lines as logged, those still on their way into the
    // log window included: in a burst of lines, the last ones go in a few
    // milliseconds later, together.
    int LoggedCount(const wxString& line) const;
    // Sends a command event (menu, button) to the main window, as a click would.
    void Command(wxEventType type, int id);
    void Click(int id) { Command(wxEVT_BUTTON, id); }
    void Menu(int id) { Command(wxEVT_MENU, id); }
    // "Save received messages", waiting until the file is complete (or the
    // saving failed and said so).
    void SaveReceived()
    {
        Menu(ID_MENU_SAVE_RCV);
        EXPECT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }));
    }
    // Queues one tick as the timer does and handles it (tests that count
    // ticks stop the timer first).
    void Tick();
    // Listens as server on 127.0.0.1 and a free port, connects a client
    // and waits until it is served; the client's end.
    Peer ServeClient();
    // Selects the client role with these texts and presses Listen/Connect.
    void StartClientRole(const wxString& host, int port);
    // Ticks until the client role is connected to `server`; the server's end.
    Peer AcceptClientRole(Listener& server);
    // A connection in either role: the served client's end (server role), or
    // the end of `listener` that the client role connected to.
    Peer ConnectedPeer(bool serverRole, Listener& listener);
    // Handles one tick at once, without running the event loop first, so
    // that socket events the loop has not delivered yet cannot intervene.
    void TickNow();
    wxString Status() const;
    // The idle layout: only Listen/Connect and the role controls enabled.
    void ExpectIdleLayout() const;
    void ExpectActiveLayout() const;
    // Records of log_messages.txt, each without its date, " ; " and line end.
    // Only for data without line feeds.
    std::vector<std::string> LogFileRecords() const;

    TempWorkDir* dir = nullptr;
    TestCtrlWin* win = nullptr;
    // Handed to the window StartWindow builds: see TestCtrlWin.
    std::shared_future<void> hostLookUpRelease;
};

#endif
