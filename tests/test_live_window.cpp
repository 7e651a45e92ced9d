// The window stays live while the network or the disk is slow: sending a
// large queue, a peer that stops reading, a name that takes long to resolve,
// a flood from the server, a large save. A probe timer measures the longest
// stall of the event loop; the bounds are generous, far above the real
// figures (which bench/ reports), and far below what a blocking design gives.
#include "Harness.h"
#include "Peers.h"
#include "engine/LogVerbatim.h"
#include "tls/TlsSettings.h"

#ifdef __WXGTK__
#include "FramesDrawn.h"
#endif

#include <wx/regex.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace {

const double kStallBoundMs = 1000;

// Where the event loop can watch a socket itself (not Windows, where the
// socket's own notice of room serves), bytes waiting have it watched.
#ifdef _WIN32
const bool kWatchesSockets = false;
#else
const bool kWatchesSockets = true;
#endif

// Quoted-text message lines: "m0000", "m0001", ... and the bytes they send.
MessageQueue NumberedMessages(int count, std::string& bytes)
{
    MessageQueue messages;
    for (int i = 0; i < count; ++i) {
        const std::string text = wxString::Format("m%04d", i).ToStdString();
        messages.push_back("\"" + text + "\"");
        bytes += text;
    }
    return messages;
}

class LiveWindowTest : public CtrlWinTest
{
protected:
    std::string ReceiveAll(Peer& peer, size_t size, int timeoutMs)
    {
        std::string got;
        PumpUntil(
            [&] {
                peer.ReadAvailable(got);
                return got.size() >= size;
            },
            timeoutMs);
        return got;
    }
    // Runs `body` in the server role, then in the client role, each time
    // with the window connected to a peer of its own; the tick stays
    // stopped, so that only what `body` does moves the window.
    void InEachRole(const std::function<void(bool server, Peer& peer)>& body)
    {
        win->TickByHand();
        for (const bool server : {true, false}) {
            SCOPED_TRACE(server ? "server role" : "client role");
            Listener listener;
            Peer peer = ConnectedPeer(server, listener);
            ASSERT_TRUE(peer.connected());
            body(server, peer);
            if (HasFatalFailure())
                return;
        }
    }
};

} // namespace

TEST_F(LiveWindowTest, LoadedMessagesLeaveAtTheirPaceInOrderWithTheWindowLive)
{
    Peer client = ServeClient();
    std::string expected;
    win->m_sendQueue = NumberedMessages(400, expected);
    StallProbe probe;
    LogLineClock handedOver(">> ");
    const auto start = std::chrono::steady_clock::now();
    Menu(ID_MENU_SEND_QUEUE);
    EXPECT_TRUE(win->m_loadedRun.Running()) << "the menu command returns while the run goes on";

    EXPECT_TRUE(ReceiveAll(client, expected.size(), 60000) == expected) << "every byte, in file order";
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    EXPECT_FALSE(win->m_loadedRun.Running());

    // The pace is a lower bound: no two messages closer than 10 ms.
    ASSERT_EQ(handedOver.times.size(), 400u);
    double closest = 1e9;
    for (size_t i = 1; i < handedOver.times.size(); ++i)
        closest = std::min(closest, handedOver.times[i] - handedOver.times[i - 1]);
    EXPECT_GE(closest, 9.5) << "messages left closer together than the pace";
    EXPECT_GE(elapsedMs, 399 * 10.0);
}

// A message of 64 kB logs a line of some 280,000 characters; forty of them
// once held the window for seconds while the toolkit laid them out.
TEST_F(LiveWindowTest, FortyLargeMessagesToAPeerThatReadsNothingHoldNothingUp)
{
    Peer client = ServeClient();
    std::string expected;
    std::vector<wxString> lines;
    for (int i = 0; i < 40; ++i) {
        std::string text(65536, '\0');
        for (size_t j = 0; j < text.size(); ++j)
            text[j] = static_cast<char>('0' + (j * 7 + static_cast<size_t>(i)) % 75);
        text.replace(0, 6, wxString::Format("m%04d ", i).ToStdString());
        win->m_sendQueue.push_back("\"" + text + "\"");
        lines.push_back(win->LoadedMessageLine(text));
        expected += text;
    }
    StallProbe probe;
    Menu(ID_MENU_SEND_QUEUE);
    ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running() && !win->m_logWin->Busy(); }, 120000));
    PumpFor(500); // what the toolkit lays out and draws after the last row
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);

    const wxString log = win->m_logWin->Lines();
    for (const wxString& line : lines)
        EXPECT_TRUE(log.Contains(": " + line + "\n")) << line.Left(20) << " whole";
    EXPECT_TRUE(ReceiveAll(client, expected.size(), 30000) == expected) << "every byte, in order";
}

// Once the peer has stopped reading, a message is not waited for: 5 MB wait
// in the outgoing queue, the loaded messages after them keep their pace, and
// when the peer reads again every byte arrives, in order.
TEST_F(LiveWindowTest, APeerThatStopsReadingHoldsNothingUpAndLaterGetsEveryByte)
{
    Peer client = ServeClient();
    std::string expected(size_t{5} * 1000 * 1000, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);
    StallProbe probe;
    ASSERT_TRUE(win->m_writer.Send(win->GetSendSocket(), expected));
    ASSERT_GT(win->m_writer.Pending(), 0u) << "the peer has not taken everything";
    win->m_sendQueue = NumberedMessages(100, expected);
    const auto start = std::chrono::steady_clock::now();
    Menu(ID_MENU_SEND_QUEUE);
    ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running(); }, 30000));
    // A hundred messages at their pace take a second; waiting for the peer
    // even once per message would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    EXPECT_GT(win->m_writer.Pending(), 0u) << "the peer still has not read";
    EXPECT_FALSE(LogHas("Error writing")) << LogText().Right(500);

    const std::string got = ReceiveAll(client, expected.size(), 30000);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "every byte, in order";
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);
}

// Bytes waiting for a peer leave as soon as it reads, whatever the log
// window is doing. 400 loaded messages of 8 to 12 kB (4.1 MB, far more than
// the sockets hold) go to a peer that reads nothing until the run is over; their
// ">> " lines, some 20 MB, keep GTK laying out the log window for many
// seconds after that. The toolkit's own loop runs meanwhile, as in the
// program: GTK handles queued events, the socket's notice of room among
// them, only when it has nothing else to do, and the bytes once waited with
// that notice until the text was laid out. Rounds in both roles, as many as
// showed that hold in every run.
TEST_F(LiveWindowTest, WaitingBytesLeaveAsSoonAsThePeerReadsWhateverTheLogWindowIsDoing)
{
    win->TickByHand();
    const double kGapBoundMs = 1000;
    for (int round = 0; round < 4; ++round) {
        const bool server = round % 2 == 0;
        SCOPED_TRACE(
            wxString::Format("round %d, %s role", round + 1, server ? "server" : "client").ToStdString());
        Listener listener;
        Peer peer = ConnectedPeer(server, listener);
        ASSERT_TRUE(peer.connected());
        // Small buffers at both ends, so that most of it waits at the window
        // whatever size the system lets its buffers grow to.
        peer.SetReceiveBuffer(64 * 1024);
        const int sendBuffer = 256 * 1024;
        win->GetSendSocket().socket->SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        std::string expected;
        for (int i = 0; i < 400; ++i) {
            std::string text(size_t{8} * 1024 + static_cast<size_t>(i * 613 % 4096), '\0');
            for (size_t j = 0; j < text.size(); ++j)
                text[j] = static_cast<char>('a' + (j * 7 + static_cast<size_t>(i)) % 26);
            text.replace(0, 6, wxString::Format("m%04d ", i).ToStdString());
            win->m_sendQueue.push_back("\"" + text + "\"");
            expected += text;
        }
        Menu(ID_MENU_SEND_QUEUE);
        ASSERT_TRUE(RunToolkitLoopUntil([&] { return !win->m_loadedRun.Running(); }, 120000));
        ASSERT_GT(win->m_writer.Pending(), 0u) << "bytes wait at the window";
        // However fast the machine laid out the run's lines, the log window
        // is busy while the peer reads: a burst of long lines is still on
        // its way in when reading starts.
        for (int i = 0; i < 300; ++i)
            LogVerbatim(wxString::Format("filler %04d ", i) + wxString('y', size_t{50} * 1024));
        ASSERT_TRUE(win->m_logWin->Busy());

        std::string got;
        auto last = std::chrono::steady_clock::now();
        double longestGapMs = 0;
        RunToolkitLoopUntil(
            [&] {
                const size_t before = got.size();
                peer.ReadAvailable(got);
                const auto now = std::chrono::steady_clock::now();
                if (got.size() > before)
                    last = now;
                longestGapMs =
                    std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
                return got.size() >= expected.size() || longestGapMs > kGapBoundMs;
            },
            60000);
        EXPECT_LT(longestGapMs, kGapBoundMs)
            << got.size() << " of " << expected.size() << " bytes came first";
        if (longestGapMs < kGapBoundMs) {
            EXPECT_TRUE(got == expected) << "every byte, in order";
        }
        Click(ID_BUTTON_DISCONNECT);
        if (HasFailure())
            return;
    }
}

// Above its limit, the outgoing queue refuses a message whole, and says so:
// the peer gets whole messages in order, never one cut short before later ones.
TEST_F(LiveWindowTest, MessagesBeyondTheOutgoingLimitAreRefusedWhole)
{
    Peer client = ServeClient();
    PeerWriter writer(size_t{256} * 1024);
    const SendTarget target = win->GetSendSocket();
    const size_t size = 65536;
    for (int i = 0; i < 200; ++i) // 13 MB: far more than the sockets and the limit hold
        writer.Send(target, std::string(size, static_cast<char>(i)));
    // The first refusal tells how much waits: with this message, more than
    // may wait.
    wxString refusal;
    for (const wxString& line : LogLines()) {
        if (refusal.empty() && line.Contains(" bytes sent earlier are still waiting for the peer"))
            refusal = line;
    }
    wxRegEx shape(
        "^Error writing to client: 65536 bytes not sent \\(([0-9]+) bytes sent earlier are still waiting "
        "for the peer, and at most 262144 may wait\\)$");
    ASSERT_TRUE(shape.Matches(refusal)) << refusal << "\n" << LogText().Right(300);
    unsigned long waiting = 0;
    ASSERT_TRUE(shape.GetMatch(refusal, 1).ToULong(&waiting));
    EXPECT_LE(waiting, 262144u);
    EXPECT_GT(waiting + size, 262144u);

    std::string got;
    PumpUntil([&] {
        client.ReadAvailable(got);
        writer.Flush(); // the window does this on the socket's notice of room
        return writer.Pending() == 0 && got.size() % size == 0 && !got.empty();
    });
    PumpFor(50);
    client.ReadAvailable(got);
    ASSERT_EQ(got.size() % size, 0u) << "only whole messages";
    int previous = -1;
    for (size_t at = 0; at < got.size(); at += size) {
        const int id = static_cast<unsigned char>(got[at]);
        EXPECT_GT(id, previous) << "in order";
        EXPECT_EQ(got.find_first_not_of(got[at], at), at + size < got.size() ? at + size : std::string::npos)
            << "message " << id << " whole";
        previous = id;
    }
    EXPECT_LT(got.size() / size, 200u) << "some were refused";
}

TEST_F(LiveWindowTest, DisconnectOrALostConnectionStopsARunAndSaysHowManyWereLeft)
{
    for (const bool byDisconnect : {true, false}) {
        SCOPED_TRACE(byDisconnect ? "Disconnect" : "the client leaves");
        Peer client = ServeClient();
        std::string expected;
        win->m_sendQueue = NumberedMessages(400, expected);
        Menu(ID_MENU_SEND_QUEUE);
        std::string got;
        ASSERT_TRUE(PumpUntil([&] {
            client.ReadAvailable(got);
            return got.size() >= size_t{5} * 20;
        }));
        if (byDisconnect) {
            Click(ID_BUTTON_DISCONNECT);
            ExpectIdleLayout();
            EXPECT_FALSE(win->m_loadedRun.Running()) << "at once";
        } else {
            client.Close();
        }
        ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running(); }));
        const wxString log = LogText();
        const size_t stop = log.rfind("Sending loaded messages stopped: ");
        ASSERT_NE(stop, wxString::npos) << log.Right(400);
        unsigned long left = 0;
        ASSERT_TRUE(log.Mid(stop + 33).BeforeFirst(' ').ToULong(&left));
        EXPECT_GT(left, 0u);
        EXPECT_LT(left, 400u - 19);
        EXPECT_EQ(log.Mid(stop).Find(">> "), wxNOT_FOUND) << "nothing is handed over after the stop";
        if (!byDisconnect)
            Click(ID_BUTTON_DISCONNECT);
        win->m_serverRadio->SetValue(true);
    }
}

TEST_F(LiveWindowTest, SendingAgainDuringARunAddsTheNewlyLoadedMessagesAfterIt)
{
    Peer client = ServeClient();
    std::string first;
    win->m_sendQueue = NumberedMessages(60, first);
    Menu(ID_MENU_SEND_QUEUE);

    // A file loaded meanwhile waits for its own command; the run goes on.
    win->m_sendQueue = {"\"second file\""};
    PumpFor(50);
    EXPECT_TRUE(win->m_loadedRun.Running());
    EXPECT_EQ(win->m_sendQueue, MessageQueue{"\"second file\""});
    Menu(ID_MENU_SEND_QUEUE);
    EXPECT_TRUE(win->m_sendQueue.empty());
    EXPECT_EQ(ReceiveAll(client, first.size() + 11, 20000), first + "second file");
    wxTEST_DIALOG(Menu(ID_MENU_SEND_QUEUE),
                  ExpectMessageBox("No loaded messages", wxOK | wxICON_EXCLAMATION));
}

TEST_F(LiveWindowTest, ExitInTheMiddleOfARunEndsTheProgramAtOnceWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Peer client = ServeClient();
    std::string expected;
    win->m_sendQueue = NumberedMessages(400, expected);
    EXPECT_EXIT(
        {
            Menu(ID_MENU_SEND_QUEUE);
            PumpFor(100);
            Menu(ID_MENU_EXIT);
        },
        ::testing::ExitedWithCode(1), "");
}

namespace {

// A lookup that answers only when the test lets it, with 127.0.0.1.
struct HeldLookUp
{
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    Resolver::LookUp Function() const
    {
        return [released = released, calls = calls](const std::string&) {
            ++*calls;
            released.wait();
            IpAddress loopback;
            IpAddress::FromText("127.0.0.1", loopback);
            return std::vector<IpAddress>{loopback};
        };
    }
};

} // namespace

TEST_F(LiveWindowTest, ASlowLookupHoldsNothingUpAndItsLateAnswerIsDropped)
{
    win->TickByHand();
    Listener server;
    HeldLookUp held;
    win->m_resolver.SetLookUp(held.Function());
    StartClientRole("slow-name.invalid", server.port());
    StallProbe probe;
    for (int i = 0; i < 10; ++i)
        Tick();
    ASSERT_TRUE(PumpUntil([&] { return held.calls->load() == 1; }));
    EXPECT_TRUE(win->m_resolver.Busy());
    PumpFor(300);
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    for (int i = 0; i < 20; ++i) // attempts meanwhile wait for the answer
        Tick();
    EXPECT_EQ(held.calls->load(), 1);

    Click(ID_BUTTON_DISCONNECT);
    ExpectIdleLayout();
    const wxString settled = LogText();
    held.release->set_value();
    PumpFor(300);
    EXPECT_FALSE(server.TryAccept().connected()) << "the late answer made an attempt";
    EXPECT_EQ(LogText(), settled);
}

TEST_F(LiveWindowTest, NamesAreLookedUpAtEveryAttemptAndAFailureIsReported)
{
    win->TickByHand();
    Listener server;
    auto calls = std::make_shared<std::atomic<int>>(0);
    win->m_resolver.SetLookUp([calls](const std::string&) {
        ++*calls;
        return std::vector<IpAddress>{};
    });
    StartClientRole("no-such-name.invalid", server.port());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        for (int i = 0; i < 10; ++i)
            Tick();
        ASSERT_TRUE(
            PumpUntil([&] { return LogCount("could not initialize server address (ip)") == attempt; }));
    }
    EXPECT_EQ(calls->load(), 3);
    EXPECT_FALSE(server.TryAccept().connected());
    Click(ID_BUTTON_DISCONNECT);

    // The system's resolver, for the one name a test may ask it: localhost,
    // which may list ::1 before 127.0.0.1; attempts take turns over both.
    win->m_resolver.SetLookUp(Resolver::SystemLookUp);
    StartClientRole("localhost", server.port());
    Peer peer;
    EXPECT_TRUE(PumpUntil(
        [&] {
            Tick();
            if (!peer.connected())
                peer = server.TryAccept();
            return peer.connected() && win->ClientConnected();
        },
        10000));
    EXPECT_EQ(Status(), wxString::Format("Connected as client to server localhost:%d", server.port()));
}

TEST_F(LiveWindowTest, ClientRoleTakesAMegabyteQuicklyWholeAndInOrder)
{
    Listener server;
    StartClientRole("127.0.0.1", server.port());
    Peer peer = AcceptClientRole(server);
    ASSERT_TRUE(peer.connected());
    std::string sent(size_t{1} << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + (i * 13 + i / 5000) % 26);
    std::thread sender([&] { peer.Send(sent); });
    StallProbe probe;
    size_t queued = 0;
    // About a second here; a sanitized build beside a toolkit build takes
    // some 17 s. One block a tick, the fault, would take 51 s.
    const bool all = PumpUntil(
        [&] {
            queued = win->m_rcvQueue.Bytes();
            return queued >= sent.size();
        },
        35000);
    sender.join();
    ASSERT_TRUE(all) << queued << " bytes after 35 s";
    std::string received;
    for (const std::string& block : Received()) {
        EXPECT_LE(block.size(), 2047u);
        received += block;
    }
    EXPECT_TRUE(received == sent) << "no byte lost or reordered";
    EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    EXPECT_EQ(ReadFileBytes(dir->path() + "/log_messages.txt").size() > sent.size(), true);
}

#ifdef __WXGTK__
// While data pours in, the windows are drawn too, in the program's own event
// loop: a read step that came on a timer ran before drawing every time, and
// the window stayed as it was until the data stopped.
// In both views: the hex view puts three times the characters in the log
// window, and once kept it from being drawn at all while a flood lasted.
TEST_F(LiveWindowTest, WhileDataPoursInTheWindowIsDrawn)
{
    for (const int view : {ID_MENU_SHOW_TEXT, ID_MENU_SHOW_HEX}) {
        SCOPED_TRACE(view == ID_MENU_SHOW_HEX ? "hex view" : "text view");
        win->GetMenuBar()->Check(view, true);
        Menu(view);
        Listener server;
        StartClientRole("127.0.0.1", server.port());
        Peer peer = AcceptClientRole(server);
        ASSERT_TRUE(peer.connected());
        std::atomic<bool> stop{false};
        std::atomic<bool> stopped{false};
        std::thread sender([&] {
            const std::string block(1 << 16, 'p');
            while (!stop && peer.Send(block)) {
            }
            stopped = true;
        });
        const uint64_t start = win->m_rcvQueue.Bytes();
        ASSERT_TRUE(PumpUntil([&] { return win->m_rcvQueue.Bytes() > start; }, 20000));
        const uint64_t before = win->m_rcvQueue.Bytes();
        FramesDrawn frames(win->m_logFrame);
        // A few frames come within a fraction of a second; the bound is for a
        // sanitized build on a busy machine.
        const bool drawn = RunToolkitLoopUntil([&] { return frames.Count() >= 3; }, 20000);
        const uint64_t taken = win->m_rcvQueue.Bytes() - before;
        stop = true;
        PumpUntil([&] { return stopped.load(); }, 20000); // the send under way completes
        sender.join();
        EXPECT_TRUE(drawn) << frames.Count() << " frames in 20 s, " << taken << " bytes taken meanwhile";
        EXPECT_GT(taken, 0u) << "the data was being read meanwhile";
        Click(ID_BUTTON_DISCONNECT);
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }, 60000));
    }
}
#endif

TEST_F(LiveWindowTest, SavingManyEntriesKeepsTheWindowLive)
{
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        std::string entry(100, static_cast<char>('a' + i % 26));
        entry += wxString::Format("%04d", i).ToStdString();
        win->m_rcvQueue.Append(entry);
        expected += entry + kTextLineEnd;
    }
    // Straight to the saving, past the dialogs (tested elsewhere), so that
    // the probe measures the saving alone.
    const std::string path = dir->path() + "/many.txt";
    SaveFile file;
    ASSERT_TRUE(file.Open(path));
    StallProbe probe;
    const auto start = std::chrono::steady_clock::now();
    win->StartSaving(file, path);
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }, 120000));
    // Most of the time goes into the "saving:" lines, which take what the
    // machine makes them take; the window gets its turn many times meanwhile.
    // A save over in a fraction of a second tells a busy machine's pause from
    // a save done in one go no more; then the bound is a quarter second.
    const double savingMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(probe.LongestMs(), std::min(kStallBoundMs, std::max(savingMs / 4, 250.0)))
        << "saving took " << savingMs << " ms";
    EXPECT_TRUE(ReadFileBytes(path) == expected);
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); })) << "the last lines go in together";
    EXPECT_EQ(LogCount("saving:  " + wxString(std::string(100, 'a')) + "0000"), 1);
    EXPECT_EQ(LogCount("saving:  " + wxString(std::string(100, 'a' + 9999 % 26)) + "9999"), 1);
}

TEST_F(LiveWindowTest, LoadingALargeFileListsItInOrderWithTheWindowLive)
{
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += wxString::Format("\"line %05d\"\n", i).ToStdString();
    file += "not a message\n";
    const std::string path = dir->path() + "/large.txt";
    std::ofstream(path, std::ios::binary) << file;
    StallProbe probe;
    const auto start = std::chrono::steady_clock::now();
    win->LoadMessageFile(path);
    EXPECT_EQ(win->m_sendQueue.size(), 20000u) << "loaded at once; only the list takes its time";
    ASSERT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }, 120000));
    // How long the list takes depends on the machine (and on the sanitizers);
    // that the window got its turn many times meanwhile does not. A list
    // done within a few turns of the probe's 10 ms timer is held to 50 ms,
    // which the whole list in one go breaks wherever it takes longer.
    const double listingMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(probe.LongestMs(), std::min(kStallBoundMs, std::max(listingMs / 4, 50.0)))
        << "the list took " << listingMs << " ms";
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); })) << "the last lines go in together";
    const wxString log = LogText();
    const int error = log.Find("Error in message: not a message\n");
    const int count = log.Find("20000 messages loaded\n");
    const int first = log.Find("\"line 00000\"\n");
    const int last = log.Find("\"line 19999\"\n");
    const int end = log.Find("--- END MESSAGES ---");
    EXPECT_TRUE(error != wxNOT_FOUND && error < count && count < first && first < last && last < end)
        << error << " " << count << " " << first << " " << last << " " << end;
}

// A peer that stalls the TLS handshake holds nothing up, in either role: the
// handshake moves on between events, never in a call that waits, and
// Disconnect ends it at once.
TEST_F(LiveWindowTest, APeerThatStallsTheTlsHandshakeHoldsNothingUp)
{
    TlsSettings unchecked;
    unchecked.checkServerCertificate = false;
    win->GetEngine().SetTlsSettings(unchecked);
    win->m_tlsRadio->SetValue(true);

    // The client role's server takes the connection and the ClientHello,
    // and answers nothing.
    Listener server;
    StartClientRole("127.0.0.1", server.port());
    Peer mute;
    std::string hello;
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        if (!mute.connected())
            mute = server.TryAccept();
        return mute.connected() && mute.ReadAvailable(hello) && !hello.empty();
    })) << LogText();
    EXPECT_EQ(hello[0], '\x16') << "a TLS handshake record";
    {
        StallProbe probe;
        PumpFor(1500);
        EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    }
    EXPECT_FALSE(LogText().Contains("Connection established")) << "not before the handshake ends";
    Click(ID_BUTTON_DISCONNECT);
    ExpectIdleLayout();

    // The server role's client sends the start of a ClientHello, no more.
    const int port = FreeLoopbackPort();
    win->m_serverRadio->SetValue(true);
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Listening as server (TLS)"; }, 20000)) << LogText();
    Peer stalling = Peer::ConnectTo(port);
    ASSERT_TRUE(stalling.Send(std::string("\x16\x03\x01\x02\x00\x01", 6)));
    ASSERT_TRUE(PumpUntil([&] { return Status().StartsWith("Connected to client"); })) << LogText();
    {
        StallProbe probe;
        PumpFor(1500);
        EXPECT_LT(probe.LongestMs(), kStallBoundMs);
    }
    EXPECT_FALSE(LogText().Contains("TLS: TLS 1.")) << "no handshake ended";
    Click(ID_BUTTON_DISCONNECT);
    ExpectIdleLayout();
}

namespace {

// Counts the timer events the event loop delivers while it lives.
class TimerEventCount : public wxEventFilter
{
public:
    TimerEventCount() { wxEvtHandler::AddFilter(this); }
    ~TimerEventCount() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_TIMER)
            ++count;
        return Event_Skip;
    }
    int count = 0;
};

} // namespace

// Bytes waiting for a peer that does not read cost no wake-ups: they leave
// on the socket's own notice of room, in both roles, once the peer reads.
TEST_F(LiveWindowTest, BytesWaitingForAPeerThatDoesNotReadCostNoWakeUps)
{
    InEachRole([&](bool /*server*/, Peer& peer) {
        std::string expected(size_t{5} * 1000 * 1000, '\0');
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<char>('a' + (i * 3 + i / 4096) % 26);
        ASSERT_TRUE(win->m_writer.Send(win->GetSendSocket(), expected));
        ASSERT_GT(win->m_writer.Pending(), 0u) << "the peer has not taken everything";
        EXPECT_EQ(win->m_writer.WatchingForRoom(), kWatchesSockets);
        {
            TimerEventCount timers;
            PumpFor(500);
            // A poll every 10 ms would make fifty.
            EXPECT_LT(timers.count, 10);
        }
        EXPECT_TRUE(ReceiveAll(peer, expected.size(), 30000) == expected) << "every byte, in order";
        EXPECT_EQ(win->m_writer.Pending(), 0u);
        EXPECT_FALSE(win->m_writer.WatchingForRoom())
            << "a socket with room would wake the loop at every turn";
        Click(ID_BUTTON_DISCONNECT);
    });
}

namespace {

// N of the last "Sending loaded messages stopped: N messages were not sent"
// line in `log`, or 0 if there is none.
int NotSentCount(const wxString& log)
{
    const std::string text = log.utf8_string();
    const std::string head = "Sending loaded messages stopped: ";
    const size_t at = text.rfind(head);
    if (at == std::string::npos)
        return 0;
    return std::atoi(text.c_str() + at + head.size());
}

} // namespace

// A peer that leaves in the middle of a run: each message is either logged
// as sent or counted as not sent. The tick is stopped, so that in the client
// role the run, not the tick, is the first to find the connection gone.
TEST_F(LiveWindowTest, EveryMessageOfAStoppedRunIsLoggedOrCounted)
{
    InEachRole([&](bool /*server*/, Peer& peer) {
        std::string bytes;
        win->m_sendQueue = NumberedMessages(100, bytes);
        LogLineClock sent(">> ");
        Menu(ID_MENU_SEND_QUEUE);
        ASSERT_GE(ReceiveAll(peer, 50, 10000).size(), 50u) << "ten messages arrived";
        peer.Close();
        ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running(); }, 20000));
        const int notSent = NotSentCount(LogText());
        EXPECT_GT(notSent, 0) << "the peer left long before the end";
        EXPECT_EQ(static_cast<int>(sent.times.size()) + notSent, 100);
        Click(ID_BUTTON_DISCONNECT);
    });
}

// Bytes still waiting for the peer when the connection ends are said to be
// lost, with their number.
TEST_F(LiveWindowTest, BytesWaitingWhenTheConnectionEndsAreReported)
{
    InEachRole([&](bool server, Peer& /*peer*/) {
        ASSERT_TRUE(win->m_writer.Send(win->GetSendSocket(), std::string(size_t{5} * 1000 * 1000, 'w')));
        const size_t waiting = win->m_writer.Pending();
        ASSERT_GT(waiting, 0u);
        Click(ID_BUTTON_DISCONNECT);
        EXPECT_FALSE(win->m_writer.WatchingForRoom()) << "the socket is closed";
        EXPECT_EQ(
            LogCount(wxString::Format("Error writing to %s: %lu bytes not sent (the connection ended)",
                                      server ? "client" : "server", static_cast<unsigned long>(waiting))),
            1)
            << LogText().Right(400);
        EXPECT_EQ(win->m_writer.Pending(), 0u);
    });
}

// Disconnect discards the answer of a look-up still under way, also when a
// new run has started before the answer comes: the new run goes where it
// was told, and the old target gets nothing.
TEST_F(LiveWindowTest, ALookupAnswerArrivingAfterDisconnectIsDroppedEvenInANewRun)
{
    win->TickByHand();
    Listener oldServer;
    Listener newServer;
    HeldLookUp held;
    win->m_resolver.SetLookUp(held.Function());
    StartClientRole("old-name.invalid", oldServer.port());
    for (int i = 0; i < 10; ++i)
        Tick();
    ASSERT_TRUE(PumpUntil([&] { return held.calls->load() == 1; }));
    Click(ID_BUTTON_DISCONNECT);

    StartClientRole("127.0.0.1", newServer.port());
    held.release->set_value(); // the old answer: 127.0.0.1, at the old port
    PumpFor(300);
    EXPECT_FALSE(oldServer.TryAccept().connected()) << "the old answer made an attempt";
    Peer peer = AcceptClientRole(newServer);
    EXPECT_TRUE(peer.connected());
    EXPECT_FALSE(oldServer.TryAccept().connected());
}
