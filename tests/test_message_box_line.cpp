// Messages > "Send message box as message line": the box read with the
// message-line grammar, in either role, by Send Once and Send T=1sec.
#include "Harness.h"
#include "Peers.h"

#include <wx/menu.h>
#include <wx/tglbtn.h>

using namespace std::string_literals;

namespace {

class MessageBoxLineTest : public CtrlWinTest
{
protected:
    void AsMessageLine(bool on)
    {
        win->GetMenuBar()->Check(ID_MENU_MESSAGE_BOX_AS_LINE, on);
        Menu(ID_MENU_MESSAGE_BOX_AS_LINE);
    }
    void SendOnce(const wxString& text)
    {
        win->m_messageText->SetValue(text);
        Click(ID_BUTTON_SEND);
    }
    // Whether the log window shows `line`, whose bytes may hold CR LF: the
    // GTK text view gives it back as it went in, a Windows edit control as
    // a line feed alone, so both sides are compared with CR LF as LF.
    bool LogShows(wxString line) const
    {
        wxString text = LogText();
        text.Replace("\r\n", "\n");
        line.Replace("\r\n", "\n");
        return text.Contains(line);
    }
};

} // namespace

TEST_F(MessageBoxLineTest, TheBoxSpeaksBytesInEitherRole)
{
    EXPECT_FALSE(win->GetMenuBar()->IsChecked(ID_MENU_MESSAGE_BOX_AS_LINE)) << "off at start";
    win->m_timer->Stop(); // only the ticks below send periodically
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "server role" : "client role");
        Listener listener;
        Peer peer = ConnectedPeer(server, listener);
        ASSERT_TRUE(peer.connected());
        AsMessageLine(true);
        SendOnce("  80 73 78 71 0x0D 0x0A   // PING and CR LF");
        EXPECT_EQ(ReceiveAtLeast(peer, 6), "PING\r\n");
        EXPECT_TRUE(LogShows(win->LoadedMessageLine("PING\r\n"))) << "logged as a loaded message is";

        const size_t start = LogLines().size();
        SendOnce("\"Hi there\"");
        EXPECT_EQ(ReceiveAtLeast(peer, 8), "Hi there");
        // Neither an invalid line nor one of no bytes sends anything: the
        // next bytes on the wire are those of the valid line after them.
        SendOnce("12 abc 7");
        SendOnce("0x01 ??");
        SendOnce("$1");
        SendOnce("\"\"");
        SendOnce("   // only a comment");
        SendOnce("0 255");
        EXPECT_EQ(ReceiveAtLeast(peer, 2), "\x00\xFF"s);
        EXPECT_EQ(LogLines(start),
                  (std::vector<wxString>{win->LoadedMessageLine("Hi there"), "Error in message: 12 abc 7",
                                         "Error in message: 0x01 ??", "Error in message: $1",
                                         win->LoadedMessageLine("\x00\xFF"s)}));

        // Send T=1sec reads the box the same way.
        win->m_messageText->SetValue("0x41");
        auto* toggle = dynamic_cast<wxToggleButton*>(win->FindWindow(ID_TOGGLE_PERIODIC));
        toggle->SetValue(true);
        Command(wxEVT_TOGGLEBUTTON, ID_TOGGLE_PERIODIC);
        Tick();
        EXPECT_EQ(ReceiveAtLeast(peer, 1), "A");
        toggle->SetValue(false);
        Command(wxEVT_TOGGLEBUTTON, ID_TOGGLE_PERIODIC);

        // Switched off, the box is sent as typed.
        AsMessageLine(false);
        SendOnce("0x41 ??");
        EXPECT_EQ(ReceiveAtLeast(peer, 7), "0x41 ??");
        EXPECT_EQ(LogLines().back(), ">> 0x41 ??");
        Click(ID_BUTTON_DISCONNECT);
    }
}
