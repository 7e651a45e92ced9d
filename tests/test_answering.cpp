// Answering with reply rules through the real window: loading them, each
// request answered in either role by real peers on 127.0.0.1, the log naming
// the rule, switching answering off, loading again, and waits.
#include "Harness.h"
#include "Peers.h"

#include <wx/filedlg.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::string_literals;

namespace {

class AnsweringTest : public CtrlWinTest
{
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::string path = dir->path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Loads through the menu and its dialog, until the list is logged.
    void LoadRules(const std::string& name, const std::string& file)
    {
        wxTEST_DIALOG(Menu(ID_MENU_LOAD_REPLY_RULES), ExpectFileDialog(WriteFile(name, file)));
        EXPECT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }));
    }
    // A check item chosen as a click chooses it.
    void Choose(int id, bool checked)
    {
        win->GetMenuBar()->Check(id, checked);
        Menu(id);
    }
    bool AnswerItemEnabled() const { return win->GetMenuBar()->IsEnabled(ID_MENU_ANSWER_WITH_RULES); }
    bool AnswerItemChecked() const { return win->GetMenuBar()->IsChecked(ID_MENU_ANSWER_WITH_RULES); }
    // Runs `body` in the server role, then in the client role, each with the
    // window connected to a peer of its own, and disconnects after each.
    void InEachRole(const std::function<void(Peer& peer)>& body)
    {
        for (const bool server : {true, false}) {
            SCOPED_TRACE(server ? "server role" : "client role");
            Listener listener;
            Peer peer = ConnectedPeer(server, listener);
            ASSERT_TRUE(peer.connected());
            body(peer);
            Click(ID_BUTTON_DISCONNECT);
            if (HasFatalFailure())
                return;
        }
    }
    // What the peer gets once `size` bytes came: exactly those, or more if
    // the window sent more than expected by then.
    std::string Receive(Peer& peer, size_t size) { return ReceiveAtLeast(peer, size); }
    // Log lines that are exactly `line`, from line `from` on.
    int CountFrom(size_t from, const wxString& line) const
    {
        const std::vector<wxString> lines = LogLines(from);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

// A Modbus TCP read of two holding registers and its answer, with the
// transaction number (the first two bytes) echoed.
const char kModbusRules[] = "// a stand-in device\n"
                            "when: ?? ?? 0 0 0 6 1 3 0 0 0 2\n"
                            "send: $1 $2 0 0 0 7 1 3 4 1 0 1 0\n";

std::string ModbusRequest(int transaction)
{
    return std::string{static_cast<char>(transaction >> 8), static_cast<char>(transaction & 0xFF)} +
           "\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02"s;
}

std::string ModbusAnswer(int transaction)
{
    return std::string{static_cast<char>(transaction >> 8), static_cast<char>(transaction & 0xFF)} +
           "\x00\x00\x00\x07\x01\x03\x04\x01\x00\x01\x00"s;
}

} // namespace

TEST_F(AnsweringTest, LoadingListsTheRulesAndSwitchesAnsweringOn)
{
    EXPECT_FALSE(AnswerItemEnabled()) << "greyed until rules are loaded";
    EXPECT_FALSE(AnswerItemChecked());
    const std::string file = "when: \"PING\" 13\r\n"                       // line 1: an error
                             "send: \"never\"\r\n"                         //
                             "when: 0x50 0x49 0x4E 0x47 13 10 // PING\r\n" // line 3
                             "send: \"PONG\" \r\n"                         //
                             "send: $1 13 10\r\n"                          //
                             "wait: 20\r\n"                                //
                             "\r\n"                                        //
                             "when: ?? 0xFF\r\n"                           // line 8
                             "send: $2\r\n";
    const size_t before = LogLines().size();
    wxTEST_DIALOG(Menu(ID_MENU_LOAD_REPLY_RULES), ExpectFileDialog(WriteFile("rules.txt", file))
                                                      .Looks("Load reply rules",
                                                             "text files (*.txt)|*.txt|all files|" +
                                                                 wxString(wxFileSelectorDefaultWildcardStr),
                                                             wxFD_OPEN));
    ASSERT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }));
    EXPECT_EQ(LogLines(before),
              (std::vector<wxString>{
                  "Error in reply rules, line 1: not a byte: \"PING\"", "--- BEGIN REPLY RULES ---",
                  "Rule 1 (line 3) when: 0x50 0x49 0x4E 0x47 13 10", "  send: \"PONG\"", "  send: $1 13 10",
                  "  wait: 20", "Rule 2 (line 8) when: ?? 0xFF", "  send: $2", "--- END REPLY RULES ---",
                  "2 reply rules loaded, answering on"}));
    EXPECT_TRUE(AnswerItemEnabled());
    EXPECT_TRUE(AnswerItemChecked());

    // In the hex view the rules are listed as bytes.
    win->GetMenuBar()->Check(ID_MENU_SHOW_HEX, true);
    Menu(ID_MENU_SHOW_HEX);
    const size_t hex = LogLines().size();
    LoadRules("rules.txt", file);
    const std::vector<wxString> hexLines = LogLines(hex);
    ASSERT_GE(hexLines.size(), 6u);
    EXPECT_EQ(std::vector<wxString>(hexLines.begin() + 2, hexLines.begin() + 6),
              (std::vector<wxString>{"Rule 1 (line 3) when: 50 49 4E 47 0D 0A", "  send: 50 4F 4E 47",
                                     "  send: $1 0D 0A", "  wait: 20"}));

    // A file that cannot be read keeps the rules (a folder opens on Linux,
    // but reading it fails); one with none valid replaces them and leaves
    // answering off.
#ifndef _WIN32
    std::filesystem::create_directory(dir->path() + "/folder.txt");
    wxTEST_DIALOG(Menu(ID_MENU_LOAD_REPLY_RULES), ExpectFileDialog(dir->path() + "/folder.txt"),
                  ExpectMessageBox("Could not read file", wxOK | wxICON_ERROR));
    EXPECT_EQ(win->m_replies.Rules().size(), 2u);
    EXPECT_TRUE(win->AnsweringOn());
#endif
    const size_t none = LogLines().size();
    LoadRules("none.txt", "// nothing yet\nsend: 1\n");
    EXPECT_EQ(LogLines(none),
              (std::vector<wxString>{"Error in reply rules, line 2: send: before any when: line",
                                     "--- BEGIN REPLY RULES ---", "--- END REPLY RULES ---",
                                     "0 reply rules loaded, answering off"}));
    EXPECT_FALSE(AnswerItemEnabled());
    EXPECT_FALSE(AnswerItemChecked());
    EXPECT_FALSE(win->AnsweringOn());
}

// Requests split over reads and several in one read, answered in order
// with their bytes echoed; the log names the rule before its ">> " lines.
TEST_F(AnsweringTest, EachRequestIsAnsweredInOrderInEitherRole)
{
    LoadRules("rules.txt", "when: \"PING\" // line 1\nsend: \"PONG\"\n"
                           "when: 0x10 ?? ?? 0x20\nsend: $3 $2\nsend: \"!\"\n");
    InEachRole([&](Peer& peer) {
        const size_t start = LogLines().size();
        ASSERT_TRUE(peer.Send("PI"));
        ASSERT_TRUE(PumpUntil([&] { return CountFrom(start, "<< PI") == 1; }));
        const size_t before = LogLines().size();
        ASSERT_TRUE(peer.Send("NG"));
        EXPECT_EQ(Receive(peer, 4), "PONG") << "a request split over two reads";
        EXPECT_EQ(LogLines(before), (std::vector<wxString>{"<< NG", "Reply rule 1 (line 1) answers",
                                                           ">> PONG (80 79 78 71 )"}));

        ASSERT_TRUE(peer.Send("\x10xy\x20PINGnoise\x10\x01\x02\x20"s));
        EXPECT_EQ(Receive(peer, 10), "yx!PONG\x02\x01!"s) << "three requests in one read, in order";
        EXPECT_EQ(CountFrom(start, "Reply rule 2 (line 3) answers"), 2);
        EXPECT_EQ(CountFrom(start, ">> yx (121 120 )"), 1);
        EXPECT_EQ(CountFrom(start, ">> ! (33 )"), 2);
    });
}

TEST_F(AnsweringTest, SwitchingAnsweringOffStopsTheAnswersAndLoadingAgainReplacesTheRules)
{
    InEachRole([&](Peer& peer) {
        LoadRules("first.txt", "when: \"A\"\nsend: \"1\"\n");
        const size_t start = LogLines().size();
        ASSERT_TRUE(peer.Send("A"));
        EXPECT_EQ(Receive(peer, 1), "1");

        Choose(ID_MENU_ANSWER_WITH_RULES, false);
        EXPECT_EQ(CountFrom(start, "Answering with reply rules switched off"), 1);
        ASSERT_TRUE(peer.Send("A"));
        ASSERT_TRUE(PumpUntil([&] { return CountFrom(start, "<< A") == 2; })) << "still logged as always";
        Choose(ID_MENU_ANSWER_WITH_RULES, true);
        ASSERT_TRUE(peer.Send("xA"));
        // Had the second A been answered, its 1 would come first on the stream.
        EXPECT_EQ(Receive(peer, 1), "1");
        ASSERT_TRUE(PumpUntil([&] { return CountFrom(start, "<< xA") == 1; }));
        EXPECT_EQ(CountFrom(start, "Reply rule 1 (line 1) answers"), 2);

        LoadRules("second.txt", "// now B\nwhen: \"B\"\nsend: \"2\"\n");
        ASSERT_TRUE(peer.Send("AB"));
        EXPECT_EQ(Receive(peer, 1), "2") << "the first file's rule is gone";
        EXPECT_EQ(CountFrom(start, "Reply rule 1 (line 2) answers"), 1);
    });
    // The log file and the received list keep every byte as always.
    const std::vector<std::string> records = LogFileRecords();
    EXPECT_EQ(std::count(records.begin(), records.end(), "A"), 4);
    EXPECT_EQ(Received(), (MessageQueue{"A", "A", "xA", "AB"})) << "the client role's list";
}

// A wait holds its answer, and the answers behind it, for its time; what
// still waits when the connection ends is dropped, and said so.
TEST_F(AnsweringTest, WaitingAnswersKeepTheirTimeAndTheirOrder)
{
    LoadRules("rules.txt", "when: \"slow\"\nsend: \"S\"\nwait: 1000\nwhen: \"fast\"\nsend: \"F\"\n");
    InEachRole([&](Peer& peer) {
        const size_t start = LogLines().size();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(peer.Send("slowfast"));
        const std::string got = Receive(peer, 2);
        const auto waited = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(got, "SF") << "the fast answer waits behind the slow one";
        EXPECT_GE(waited, std::chrono::milliseconds(1000));
        // Generous for a busy machine, and still short of a wait taken twice.
        EXPECT_LT(waited, std::chrono::milliseconds(1900));
        EXPECT_EQ(CountFrom(start, "Reply rule 1 (line 1) answers after 1000 ms"), 1);
    });

    // Send Once while an answer waits goes out first: it was handed over first.
    Peer peer = ServeClient();
    win->m_messageText->SetValue("now");
    ASSERT_TRUE(peer.Send("slow"));
    ASSERT_TRUE(PumpUntil([&] { return !win->m_waitingAnswers.Empty(); }));
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(Receive(peer, 4), "nowS");

    ASSERT_TRUE(peer.Send("slowslow"));
    ASSERT_TRUE(PumpUntil([&] { return LogCount("<< slowslow") == 1; }));
    Choose(ID_MENU_ANSWER_WITH_RULES, false);
    EXPECT_EQ(LogCount("Reply rules: 2 waiting reply messages were not sent (answering was switched off)"),
              1);
    Choose(ID_MENU_ANSWER_WITH_RULES, true);
    ASSERT_TRUE(peer.Send("slow"));
    ASSERT_TRUE(PumpUntil([&] { return !win->m_waitingAnswers.Empty(); }));
    peer.Close();
    EXPECT_TRUE(PumpUntil([&] {
        return LogCount("Reply rules: 1 waiting reply messages were not sent (the connection ended)") == 1;
    }));
}

// A Modbus TCP client checks that each answer carries its request's
// transaction number; a hundred requests back to back, each answered.
TEST_F(AnsweringTest, ModbusLikeExchangeEchoesEveryTransactionNumber)
{
    LoadRules("modbus.txt", kModbusRules);
    InEachRole([&](Peer& peer) {
        std::string requests;
        std::string answers;
        for (int t = 0; t < 100; ++t) {
            const int transaction = 0x0100 + t * 257; // both bytes change
            requests += ModbusRequest(transaction);
            answers += ModbusAnswer(transaction);
        }
        ASSERT_TRUE(peer.Send(requests));
        EXPECT_TRUE(Receive(peer, answers.size()) == answers) << "every answer, in order, with its number";
    });
}
