/*
 * Drives a real main window from test code: input goes in as command events, ticks or a Peer's
 * socket traffic, and results are read from the controls, the log text and log_messages.txt.
 * Queued events and socket traffic are handled only while the loop is pumped, so the waits here go
 * through RunOnce, which PumpUntil repeats until a condition holds. StartWindow builds the window
 * inside a TempWorkDir; TearDown takes the window down first and the folder last.
 */
#include "Harness.h"
#include "Peers.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <random>
#else
#include <stdlib.h>
#endif

#ifndef QUILLON_SOURCE_DIR
#error "QUILLON_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace {

// One turn of the loop: waits up to `waitMs` for an event, then handles the queued ones, then does
// idle work until no handler asks for more. Without an active loop only the last two steps run.
void RunOnce(int waitMs)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop)
        loop->DispatchTimeout(waitMs);
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->ProcessIdle()) {
    }
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    wxStopWatch clock;
    while (!done()) {
        // The deadline is looked at only between turns, so a slow handler can overrun it. The
        // condition gets one last try, since the turn just finished may have met it.
        if (clock.Time() > timeoutMs)
            return done();
        RunOnce(10);
    }
    return true;
}

void PumpFor(int ms)
{
    wxStopWatch clock;
    while (clock.Time() < ms)
        RunOnce(10);
}

void PumpPending()
{
    RunOnce(0);
}

std::string ReceiveAtLeast(Peer& peer, size_t size)
{
    std::string got;
    // The outcome of the wait is dropped on purpose: after a timeout the caller sees a string
    // shorter than `size`. It can also be longer, as each read takes what is there.
    PumpUntil([&] {
        peer.ReadAvailable(got);
        return got.size() >= size;
    });
    return got;
}

wxString TextOfLogFrame(wxFrame* frame)
{
    if (!frame)
        return wxString();
    for (wxWindow* child : frame->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text->GetValue();
    }
    return wxString();
}

void LogMenu(wxFrame* frame, int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(command);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempWorkDir::TempWorkDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, until one is new.
    std::random_device random;
    fs::path made;
    // create_directory returns false when the name is already taken, which draws another number;
    // other failures throw.
    do
        made = fs::temp_directory_path() / ("quillon-test-" + std::to_string(random()));
    while (!fs::create_directory(made));
    m_path = made.string();
#else
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so afterwards `pattern` is the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    m_path = pattern;
#endif
    m_previous = fs::current_path().string();
    fs::current_path(m_path);
}

TempWorkDir::~TempWorkDir()
{
    // Errors go into `ignored` because a destructor must not throw. The working directory is left
    // first, since Windows refuses to remove a current one, and the owner's rights are given back
    // in case a test took them from the folder.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

void TempWorkDir::AddIcon() const
{
    fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "resources" / "Quillon.ico",
                  fs::path(m_path) / "Quillon.ico", fs::copy_options::overwrite_existing);
}

void CtrlWinTest::SetUp()
{
    wxArrayString loopback;
    loopback.Add("127.0.0.1");
    StartWindow({LoopbackInterface()}, loopback);
}

void CtrlWinTest::StartWindow(const std::vector<InterfaceAddress>& interfaces,
                              const wxArrayString& hostAddresses)
{
    // A folder that already exists is kept, so a test can prepare it before the window starts, or
    // start a second window in it.
    if (!dir) {
        dir = new TempWorkDir;
        dir->AddIcon();
    }
    win = new TestCtrlWin;
    win->fakeInterfaces = interfaces;
    win->fakeHostAddresses = hostAddresses;
    win->hostLookUpRelease = hostLookUpRelease;
    win->Show(true);
    win->Initialize();
    // A TLS server with no certificate of its own keeps the one it makes in
    // the test's folder, not in the configuration of whoever runs the tests.
    win->GetEngine().SetTlsPairFolder(dir->path());
    win->LoadDemoImages();
    win->Refresh(true);
    PumpPending();
    if (!hostLookUpRelease.valid()) {
        EXPECT_TRUE(HostLookUpAnswered());
    }
}

void CtrlWinTest::TearDown()
{
    if (win) {
        // The log window restores the previous log target when deleted.
        delete win->m_logWin;
        // Destroy only marks a top-level window for deletion in idle time. The pumping below
        // carries that out while the working directory still exists.
        win->Destroy();
        win = nullptr;
        PumpPending();
    }
    delete dir;
    dir = nullptr;
}

namespace {

// Number of lines of `text` whose message (after the time stamp) is `line`.
int CountMessages(const wxString& text, const wxString& line)
{
    int count = 0;
    wxStringTokenizer lines(text, "\n");
    while (lines.HasMoreTokens()) {
        const wxString entry = lines.GetNextToken();
        // The first ": " ends the time stamp, so later ones belong to the message: "10:15:02:
        // Port: 80" is split at index 8 and compared as "Port: 80".
        const int colon = entry.Find(": ");
        if (colon != wxNOT_FOUND && entry.Mid(colon + 2) == line)
            ++count;
    }
    return count;
}

} // namespace

std::vector<wxString> CtrlWinTest::LogLines(size_t from) const
{
    std::vector<wxString> lines;
    wxStringTokenizer all(LogText(), "\n");
    while (all.HasMoreTokens()) {
        const wxString line = all.GetNextToken();
        lines.push_back(line.Mid(line.Find(": ") + 2));
    }
    // Clamped so that a `from` beyond the end gives an empty list: with 3 lines and `from` 10,
    // both iterators are the end.
    return std::vector<wxString>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())),
                                 lines.end());
}

int CtrlWinTest::LogCount(const wxString& line) const
{
    return CountMessages(LogText(), line);
}

int CtrlWinTest::LoggedCount(const wxString& line) const
{
    return CountMessages(win->m_logWin->Lines(), line);
}

void CtrlWinTest::Tick()
{
    wxCommandEvent tick(wxEVT_MESSAGE, 0);
    win->GetEventHandler()->AddPendingEvent(tick);
    PumpPending();
}

Peer CtrlWinTest::ServeClient()
{
    const int port = FreeLoopbackPort();
    win->m_serverRadio->SetValue(true);
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
    // The loop does not run between the click and this call, so the click itself must leave the
    // port listening. The window takes the connection in during the wait below.
    Peer client = Peer::ConnectTo(port);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(PumpUntil([&] { return win->ServerHasClient(); })) << LogText();
    return client;
}

void CtrlWinTest::StartClientRole(const wxString& host, int port)
{
    win->m_clientRadio->SetValue(true);
    win->m_clientIpText->SetValue(host);
    win->m_clientPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
}

Peer CtrlWinTest::AcceptClientRole(Listener& server)
{
    Peer peer;
    EXPECT_TRUE(PumpUntil([&] {
        Tick();
        // Accepts only until there is a peer, so a connection already taken is not replaced. Both
        // ends must be ready, as the window may learn of the connection later than the listener.
        if (!peer.connected())
            peer = server.TryAccept();
        return peer.connected() && win->ClientConnected();
    }));
    return peer;
}

Peer CtrlWinTest::ConnectedPeer(bool serverRole, Listener& listener)
{
    if (serverRole)
        return ServeClient();
    StartClientRole("127.0.0.1", listener.port());
    return AcceptClientRole(listener);
}

void CtrlWinTest::TickNow()
{
    wxCommandEvent tick(wxEVT_MESSAGE, 0);
    win->GetEventHandler()->ProcessEvent(tick);
}

wxString CtrlWinTest::Status() const
{
    return win->GetStatusBar()->GetStatusText(0);
}

void CtrlWinTest::ExpectIdleLayout() const
{
    EXPECT_TRUE(win->m_connectButton->IsEnabled());
    EXPECT_FALSE(win->m_disconnectButton->IsEnabled());
    EXPECT_TRUE(win->m_serverRadio->IsEnabled());
    EXPECT_TRUE(win->m_clientRadio->IsEnabled());
    EXPECT_TRUE(win->m_tcpRadio->IsEnabled());
    EXPECT_TRUE(win->m_udpRadio->IsEnabled());
    EXPECT_TRUE(win->m_tlsRadio->IsEnabled());
    EXPECT_TRUE(win->m_clientIpText->IsEnabled());
    EXPECT_TRUE(win->m_serverPortText->IsEnabled());
    EXPECT_TRUE(win->m_clientPortText->IsEnabled());
    EXPECT_TRUE(win->m_serverIpChoice->IsEnabled());
}

void CtrlWinTest::ExpectActiveLayout() const
{
    EXPECT_FALSE(win->m_connectButton->IsEnabled());
    EXPECT_TRUE(win->m_disconnectButton->IsEnabled());
    EXPECT_FALSE(win->m_serverRadio->IsEnabled());
    EXPECT_FALSE(win->m_clientRadio->IsEnabled());
    EXPECT_FALSE(win->m_tcpRadio->IsEnabled());
    EXPECT_FALSE(win->m_udpRadio->IsEnabled());
    EXPECT_FALSE(win->m_tlsRadio->IsEnabled());
    EXPECT_FALSE(win->m_clientIpText->IsEnabled());
    EXPECT_FALSE(win->m_serverPortText->IsEnabled());
    EXPECT_FALSE(win->m_clientPortText->IsEnabled());
    // Unlike the other address and port fields, this choice is expected to stay enabled while a
    // role runs.
    EXPECT_TRUE(win->m_serverIpChoice->IsEnabled());
    EXPECT_TRUE(win->m_messageText->IsEnabled());
    EXPECT_TRUE(win->FindWindow(ID_BUTTON_SEND)->IsEnabled());
    EXPECT_TRUE(win->FindWindow(ID_TOGGLE_PERIODIC)->IsEnabled());
}

std::vector<std::string> CtrlWinTest::LogFileRecords() const
{
    std::vector<std::string> records;
    const std::string file = ReadFileBytes(dir->path() + "/log_messages.txt");
    const std::string end = kTextLineEnd;
    // Only pieces closed by a line end count, so a record still being written is left out. The cut
    // is at the first " ; ": "date ; a ; b" gives "a ; b".
    for (size_t start = 0, stop; (stop = file.find(end, start)) != std::string::npos;
         start = stop + end.size()) {
        const std::string line = file.substr(start, stop - start);
        const size_t separator = line.find(" ; ");
        records.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
    }
    return records;
}

void CtrlWinTest::Command(wxEventType type, int id)
{
    wxCommandEvent event(type, id);
    // A menu item has no window of its own, so the main window stands in as the source. The event
    // goes straight to the handler, whether or not the control is enabled.
    event.SetEventObject(win->FindWindow(id) ? win->FindWindow(id) : win);
    win->GetEventHandler()->ProcessEvent(event);
}

int ExpectFileDialog::OnInvoked(wxFileDialog* dialog) const
{
    // -1 means that Looks was not called, and then the appearance is not checked.
    if (m_style != -1) {
        EXPECT_EQ(dialog->GetMessage(), m_title);
        EXPECT_EQ(dialog->GetWildcard(), m_wildcard);
        // Masked to the file dialog bits named here, because the window style also carries general
        // dialog bits.
        EXPECT_EQ(dialog->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT |
                                              wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR | wxFD_MULTIPLE),
                  m_style)
            << m_title;
        EXPECT_EQ(dialog->GetParent(), wxTheApp->GetTopWindow()) << "the main window is the parent";
    }
    if (m_answer != wxID_OK)
        return m_answer;
    dialog->SetPath(m_path);
    // Runs the event loop inside the modal call, for 3 seconds at most, until the dialog reports
    // the path. Accepting earlier could hand the program an old or empty one.
    PumpUntil([&] { return dialog->GetPath() == m_path; }, 3000);
    EXPECT_EQ(dialog->GetPath(), m_path) << "the file dialog did not take the path";
    return wxID_OK;
}

void LogLineClock::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    // The time is taken before the line is passed on, so the work of showing it does not count.
    if (msg.StartsWith(m_prefix))
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    wxLogInterposer::DoLogRecord(level, msg, info);
}
