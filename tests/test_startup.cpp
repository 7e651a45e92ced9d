// Start-up: the main window's controls, menus, host addresses and tick.
#include "Harness.h"
#include "net/HostNameLookup.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/tokenzr.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <functional>
#include <future>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

using StartupTest = CtrlWinTest;

TEST_F(StartupTest, ControlsStartIdleWithDefaults)
{
    EXPECT_EQ(win->GetTitle(), "Quillon");
    // The designed size, or larger where the theme's controls need it.
    EXPECT_GE(win->GetSize().x, 352);
    EXPECT_GE(win->GetSize().y, 304);
    EXPECT_FALSE(win->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(win->HasFlag(wxMAXIMIZE_BOX));

    ASSERT_EQ(win->m_serverIpChoice->GetCount(), 1u);
    EXPECT_EQ(win->m_serverIpChoice->GetString(0), "127.0.0.1");
    EXPECT_EQ(win->m_serverIpChoice->GetSelection(), 0);
    EXPECT_EQ(win->m_clientIpText->GetValue(), "127.0.0.1");
    EXPECT_EQ(win->m_serverPortText->GetValue(), "3000");
    EXPECT_EQ(win->m_clientPortText->GetValue(), "3000");
    EXPECT_EQ(win->m_messageText->GetValue(), "");
    EXPECT_TRUE(win->m_serverRadio->GetValue());
    EXPECT_FALSE(win->m_clientRadio->GetValue());
    EXPECT_TRUE(win->m_tcpRadio->GetValue());
    EXPECT_FALSE(win->m_udpRadio->GetValue());
    EXPECT_FALSE(win->m_tlsRadio->GetValue());

    EXPECT_TRUE(win->m_connectButton->IsEnabled());
    EXPECT_FALSE(win->m_disconnectButton->IsEnabled());
    EXPECT_TRUE(win->FindWindow(ID_BUTTON_SEND)->IsEnabled());
    auto* periodic = dynamic_cast<wxToggleButton*>(win->FindWindow(ID_TOGGLE_PERIODIC));
    ASSERT_NE(periodic, nullptr);
    EXPECT_TRUE(periodic->IsEnabled());
    EXPECT_FALSE(periodic->GetValue());

    EXPECT_EQ(win->FindWindow(ID_BUTTON_CONNECT)->GetLabel(), "Listen/Connect");
    EXPECT_EQ(win->FindWindow(ID_BUTTON_DISCONNECT)->GetLabel(), "Disconnect");
    EXPECT_EQ(win->FindWindow(ID_BUTTON_SEND)->GetLabel(), "Send Once");
    EXPECT_EQ(periodic->GetLabel(), "Send T=1sec");

    // Addresses and ports are right-aligned, the message left-aligned.
    EXPECT_TRUE(win->m_clientIpText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(win->m_serverPortText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(win->m_clientPortText->HasFlag(wxTE_RIGHT));
    EXPECT_FALSE(win->m_messageText->HasFlag(wxTE_RIGHT));

    ASSERT_NE(win->GetStatusBar(), nullptr);
    EXPECT_EQ(win->GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(win->GetStatusBar()->GetStatusText(0), "");

    EXPECT_TRUE(win->m_icon.IsOk());
    EXPECT_FALSE(win->TickRunning()) << "nothing for the tick to do yet";

    EXPECT_EQ(LogCount("IPs in host:"), 1);
    EXPECT_EQ(LogCount("Opening log messages file: ./log_messages.txt"), 1);
    EXPECT_FALSE(LogHas("App icon not found"));
    EXPECT_FALSE(LogHas("Error"));
}

TEST_F(StartupTest, EveryControlIsWhollyInsideTheWindow)
{
    const wxRect client(wxPoint(0, 0), win->GetClientSize());
    // The panel fills the client area, so places on it are places in it.
    EXPECT_EQ(win->m_panel->GetRect(), client);
    int controls = 0;
    for (wxWindow* child : win->m_panel->GetChildren()) {
        ++controls;
        EXPECT_TRUE(client.Contains(child->GetRect()))
            << child->GetClassInfo()->GetClassName() << " \"" << child->GetLabel() << "\" at "
            << child->GetRect().x << "," << child->GetRect().y << " size " << child->GetRect().width << "x"
            << child->GetRect().height;
        EXPECT_GE(child->GetRect().y, 63) << "below the logo banner";
    }
    EXPECT_EQ(controls, 23);
}

namespace {

// What Tab, or Shift+Tab, does where the focus is. GTK moves the focus
// itself, by the key's binding in the window; elsewhere the toolkit sends a
// navigation event to the focused control's container, which only a panel
// (not a frame) answers.
void PressTab(wxWindow* frame, bool forward)
{
#ifdef __WXGTK__
    // X reports Shift+Tab as ISO_Left_Tab with Shift held.
    const bool bound =
        forward ? gtk_bindings_activate(G_OBJECT(frame->GetHandle()), GDK_KEY_Tab, GdkModifierType(0))
                : gtk_bindings_activate(G_OBJECT(frame->GetHandle()), GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    EXPECT_TRUE(bound) << "the window has a binding for the key";
#else
    (void)frame;
    if (wxWindow* focused = wxWindow::FindFocus())
        focused->Navigate(forward ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
#endif
}

// Whether `control` is the one its window gives the keys to. On Xvfb,
// without a window manager, the window itself may never get the keyboard,
// and the toolkit's FindFocus on GTK waits for that.
bool HasFocusInItsWindow(wxWindow* control)
{
#ifdef __WXGTK__
    return gtk_widget_is_focus(control->GetHandle());
#else
    return wxWindow::FindFocus() == control;
#endif
}

} // namespace

TEST_F(StartupTest, OnePanelHoldsTheControlsAndTabMovesTheFocusAcrossThem)
{
    std::vector<wxWindow*> children;
    for (wxWindow* child : win->GetChildren()) {
        if (child != win->GetStatusBar() && !child->IsTopLevel())
            children.push_back(child);
    }
    ASSERT_EQ(children, std::vector<wxWindow*>{win->m_panel}) << "the panel is the frame's one child";

    win->m_clientIpText->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return HasFocusInItsWindow(win->m_clientIpText); }));
    PressTab(win, true);
    EXPECT_TRUE(PumpUntil([&] { return HasFocusInItsWindow(win->m_serverPortText); }));
    PressTab(win, false);
    EXPECT_TRUE(PumpUntil([&] { return HasFocusInItsWindow(win->m_clientIpText); }));
}

TEST_F(StartupTest, RoleRadioButtonsAreOneGroup)
{
    win->m_clientRadio->SetValue(true);
    EXPECT_FALSE(win->m_serverRadio->GetValue());
    win->m_serverRadio->SetValue(true);
    EXPECT_FALSE(win->m_clientRadio->GetValue());
}

TEST_F(StartupTest, MenusHoldTheirItemsIdentifiersIconsAndCheckStates)
{
    wxMenuBar* bar = win->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    struct Item
    {
        int id;
        const char* label;
        wxItemKind kind;
        bool checked; // for radio and check items
    };
    const Item separator{wxID_SEPARATOR, "", wxITEM_SEPARATOR, false};
    const struct
    {
        size_t menu;
        const char* title;
        std::vector<Item> items;
    } expected[] = {
        {0,
         "File",
         {{ID_MENU_LOAD, "Load messages...", wxITEM_NORMAL, false},
          {ID_MENU_SAVE_RCV, "Save received messages", wxITEM_NORMAL, false},
          {ID_MENU_SAVE_RCV_AS_MESSAGES, "Save received messages as message file...", wxITEM_NORMAL, false},
          {ID_MENU_EXIT, "Exit", wxITEM_NORMAL, false}}},
        {1,
         "Messages",
         {{ID_MENU_SEND_QUEUE, "Send loaded messages", wxITEM_NORMAL, false},
          {ID_MENU_EMPTY_RCV, "Empty recevied messages", wxITEM_NORMAL, false},
          separator,
          {ID_MENU_LOAD_REPLY_RULES, "Load reply rules...", wxITEM_NORMAL, false},
          {ID_MENU_ANSWER_WITH_RULES, "Answer with reply rules", wxITEM_CHECK, false},
          separator,
          {ID_MENU_MESSAGE_BOX_AS_LINE, "Send message box as message line", wxITEM_CHECK, false}}},
        {2, "Connection", {{ID_MENU_TLS_SETTINGS, "TLS settings...", wxITEM_NORMAL, false}}},
        {3,
         "View",
         {{ID_MENU_SHOW_TEXT, "Show data as text", wxITEM_RADIO, true},
          {ID_MENU_SHOW_HEX, "Show data as hex", wxITEM_RADIO, false},
          separator,
          {ID_MENU_SHOW_MILLISECONDS, "Show milliseconds", wxITEM_CHECK, false}}},
        {4, "Help", {{ID_MENU_ABOUT, "About...", wxITEM_NORMAL, false}}},
    };
    for (const auto& menu : expected) {
        EXPECT_EQ(bar->GetMenuLabelText(menu.menu), menu.title);
        const wxMenuItemList& items = bar->GetMenu(menu.menu)->GetMenuItems();
        ASSERT_EQ(items.size(), menu.items.size()) << menu.title;
        size_t i = 0;
        for (wxMenuItem* item : items) {
            const Item& want = menu.items[i++];
            SCOPED_TRACE(want.label);
            EXPECT_EQ(item->GetKind(), want.kind);
            if (want.kind == wxITEM_SEPARATOR)
                continue;
            EXPECT_EQ(item->GetId(), want.id);
            EXPECT_EQ(item->GetItemLabel(), want.label);
            EXPECT_EQ(item->GetHelp(), "");
            if (want.kind == wxITEM_NORMAL) {
                const wxBitmap icon = item->GetBitmap();
                EXPECT_TRUE(icon.IsOk());
                EXPECT_EQ(icon.GetSize(), wxSize(16, 16));
            } else {
                EXPECT_EQ(item->IsChecked(), want.checked);
            }
        }
    }
}

TEST_F(StartupTest, TickWithIdentifierZeroReachesTheTickHandler)
{
    win->TickByHand(); // only the posted tick counts
    PumpPending();
    const int before = win->PeriodicTicks();
    wxCommandEvent tick(wxEVT_MESSAGE, 0);
    win->GetEventHandler()->AddPendingEvent(tick);
    PumpPending();
    EXPECT_EQ(win->PeriodicTicks(), (before + 1) % 10);
}

// A fixture that lets each test choose what the interface read and the host
// lookup report. StartWindow waits for the lookup's answer, when one is
// asked for, unless the test holds it back.
class StartupLookupTest : public CtrlWinTest
{
protected:
    void SetUp() override {}

    // The addresses in order in the choice, and in the lines that follow
    // the log's last "IPs in host:" line.
    void ExpectListed(const wxArrayString& listed) const
    {
        EXPECT_EQ(win->m_hostIps, listed);
        ASSERT_EQ(win->m_serverIpChoice->GetCount(), listed.size());
        for (unsigned i = 0; i < listed.size(); ++i)
            EXPECT_EQ(win->m_serverIpChoice->GetString(i), listed[i]);
        const wxString log = LogText();
        const size_t block = log.rfind(": IPs in host:\n");
        ASSERT_NE(block, wxString::npos);
        wxStringTokenizer lines(log.Mid(block), "\n");
        lines.GetNextToken(); // the heading
        for (const wxString& address : listed)
            EXPECT_EQ(lines.GetNextToken().AfterFirst(' '), address); // after the time stamp
    }
    // Listed as above, the first selected and in Client IP.
    void ExpectOffered(const wxArrayString& offered) const
    {
        ExpectListed(offered);
        EXPECT_EQ(win->m_serverIpChoice->GetSelection(), 0);
        EXPECT_EQ(win->m_clientIpText->GetValue(), offered[0]);
    }
};

namespace {

wxArrayString Addresses(const std::vector<const char*>& texts)
{
    wxArrayString addresses;
    for (const char* text : texts)
        addresses.Add(text);
    return addresses;
}

InterfaceAddress Up(const char* name, int family, const char* address)
{
    return {name, family, address, true, false};
}

} // namespace

// Documentation addresses stand for the interfaces'; the window only lists
// them and parses the first, which sends nothing anywhere.
TEST_F(StartupLookupTest, InterfaceAddressesAreOfferedIPv4FirstAndTheFirstIsSelected)
{
    const std::vector<InterfaceAddress> interfaces = {
        {"lo", AF_INET6, "::1", true, true},  LoopbackInterface(),
        Up("eth0", AF_INET6, "2001:db8::10"), Up("eth0", AF_INET6, "fe80::1"),
        Up("eth0", AF_INET, "192.0.2.10"),    {"eth1", AF_INET, "192.0.2.30", false, false},
        Up("wlan0", AF_INET, "198.51.100.7"),
    };
    StartWindow(interfaces, Addresses({"127.0.0.2"}));
    ExpectOffered(Addresses({"192.0.2.10", "198.51.100.7", "127.0.0.1", "2001:db8::10", "::1"}));
    EXPECT_FALSE(LogHas("127.0.0.2")) << "the host lookup is not asked";
    EXPECT_FALSE(LogHas("Error"));
}

// Interfaces that offer nothing (down, or link-local only) count as not
// read: the host lookup's addresses are offered instead.
TEST_F(StartupLookupTest, HostLookupStandsInWhenTheInterfacesOfferNothing)
{
    const wxArrayString lookedUp = Addresses({"127.0.0.2", "127.0.0.3"});
    StartWindow({{"eth0", AF_INET, "192.0.2.10", false, false}, Up("eth0", AF_INET6, "fe80::1")}, lookedUp);
    ExpectOffered(lookedUp);
}

// The interface read failing from here on.
TEST_F(StartupLookupTest, SeveralHostAddressesAreListedInResolverOrder)
{
    const wxArrayString hosts = Addresses({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    StartWindow(hosts);
    ExpectOffered(hosts);
}

TEST_F(StartupLookupTest, FailedLookupFallsBackToTheHostNameAddress)
{
    StartWindow(wxArrayString()); // both stand-ins report a failure
    ASSERT_EQ(win->m_hostIps.size(), 1u);
    EXPECT_FALSE(win->m_hostIps[0].empty());
    EXPECT_EQ(win->m_hostIps[0], win->m_hostIp);
    ASSERT_EQ(win->m_serverIpChoice->GetCount(), 1u);
    EXPECT_EQ(win->m_serverIpChoice->GetString(0), win->m_hostIp);
    EXPECT_EQ(win->m_clientIpText->GetValue(), win->m_hostIp);
    EXPECT_EQ(LogCount("IPs in host:"), 1) << "the failure adds nothing";
}

// A lookup held back as a slow name server holds it: start-up does not wait
// for it, the window runs meanwhile, and its answer replaces the loopback
// address without undoing what the user did in the meantime.
TEST_F(StartupLookupTest, TheWindowRunsWhileTheHostLookupWaits)
{
    const wxArrayString found = Addresses({"127.0.0.2", "127.0.0.1"});
    const int port = FreeLoopbackPort();
    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        const char* clientIp; // Client IP once the answer came
        int selected;         // the Server IP selected then
    } cases[] = {
        {"nothing done", [] {}, "127.0.0.2", 0},
        {"Client IP typed", [this] { win->m_clientIpText->SetValue("127.0.0.9"); }, "127.0.0.9", 0},
        {"listening on the loopback address",
         [this, port] {
             win->m_serverPortText->SetValue(wxString::Format("%d", port));
             Click(ID_BUTTON_CONNECT);
             ASSERT_EQ(Status(), "Listening as server");
         },
         "127.0.0.1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> answer;
        hostLookUpRelease = answer.get_future().share();
        StartWindow(found);
        EXPECT_TRUE(win->m_lookingUpHost);
        ExpectOffered(Addresses({"127.0.0.1"}));
        bool timerCame = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { timerCame = true; });
        timer.StartOnce(50);
        EXPECT_TRUE(PumpUntil([&] { return timerCame; })) << "the window's events are handled meanwhile";
        c.meanwhile();
        const wxSocketServer* server = win->Listener();
        const wxString status = Status();

        answer.set_value();
        ASSERT_TRUE(HostLookUpAnswered());
        ExpectListed(found);
        EXPECT_EQ(win->m_serverIpChoice->GetSelection(), c.selected);
        EXPECT_EQ(win->m_clientIpText->GetValue(), c.clientIp);
        EXPECT_EQ(win->Listener(), server) << "a running role goes on";
        EXPECT_EQ(Status(), status);
        TearDown();
    }
}

// The system's resolver, asked for the one name a test may ask it
// (this host's own name could reach the name server).
TEST(StartupLookup, RealLookupGivesDottedIPv4Addresses)
{
    std::vector<std::string> found;
    ASSERT_TRUE(LookUpNameAddresses("localhost", found));
    ASSERT_FALSE(found.empty());
    for (const std::string& address : found) {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
    EXPECT_NE(std::find(found.begin(), found.end(), "127.0.0.1"), found.end());
}

// The real list is only read: every offered address is numeric, and the
// IPv4 ones come first.
TEST_F(StartupLookupTest, RealInterfaceReadGivesNumericAddressesIPv4First)
{
    StartWindow({LoopbackInterface()}, wxArrayString());
    std::vector<InterfaceAddress> interfaces;
    if (!win->RealListInterfaceAddresses(interfaces))
        GTEST_SKIP() << "this system does not list its interfaces";
    bool ipv6Seen = false;
    for (const std::string& address : OrderHostAddresses(interfaces)) {
        in_addr ipv4;
        in6_addr ipv6;
        const bool isIpv4 = inet_pton(AF_INET, address.c_str(), &ipv4) == 1;
        const bool isIpv6 = inet_pton(AF_INET6, address.c_str(), &ipv6) == 1;
        EXPECT_TRUE(isIpv4 || isIpv6) << address;
        EXPECT_FALSE(isIpv4 && ipv6Seen) << address << " after an IPv6 address";
        ipv6Seen = ipv6Seen || isIpv6;
    }
}

// Without the icon file, the toolkit's default log target shows the icon
// lines in a box while the log window takes over; they never reach it.
class StartupNoIconTest : public CtrlWinTest
{
protected:
    void SetUp() override { dir = new TempWorkDir; } // no icon here
};

namespace {

// Any dialog; remembers its texts and answers OK.
class ExpectIconBox : public wxExpectModalBase<wxDialog, ExpectIconBox>
{
public:
    mutable wxString seen;

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        seen = dialog->GetTitle() + "\n" + CollectText(dialog);
        return wxID_OK;
    }

private:
    static wxString CollectText(wxWindow* window)
    {
        wxString text;
        for (wxWindow* child : window->GetChildren())
            text += child->GetLabel() + "\n" + CollectText(child);
        if (auto* message = dynamic_cast<wxMessageDialog*>(window))
            text += message->GetMessage() + "\n";
        return text;
    }
};

} // namespace

TEST_F(StartupNoIconTest, MissingIconIsShownInABoxNotInTheLogWindow)
{
    wxLog* gui = new wxLogGui;
    wxLog* previous = wxLog::SetActiveTarget(gui);
    ExpectIconBox box;
    wxTEST_DIALOG(
        {
            win = new TestCtrlWin;
            win->fakeHostAddresses.Add("127.0.0.1");
        },
        box);
    EXPECT_TRUE(box.seen.Contains("App icon not found !!! ./Quillon.ico")) << box.seen;
    EXPECT_FALSE(win->m_icon.IsOk());
    EXPECT_TRUE(win->m_logFrame->GetIcons().IsEmpty());

    win->Show(true);
    win->Initialize();
    win->LoadDemoImages();
    PumpPending();
    EXPECT_FALSE(LogHas("App icon not found")) << LogText();
    EXPECT_TRUE(LogHas("IPs in host:"));

    // The log window chains back to the box target when it goes.
    delete win->m_logWin;
    win->m_logWin = nullptr;
    EXPECT_EQ(wxLog::GetActiveTarget(), gui);
    delete wxLog::SetActiveTarget(previous);
}

#ifdef __WXGTK__
// What a screen reader is told about the controls whose words are not their
// own: the role buttons show none, and the boxes' labels are separate static
// texts. The accessible objects the desktop's assistive technologies read
// (over AT-SPI) carry the names; only the role buttons need a tooltip too.
TEST_F(StartupTest, ControlsWithoutWordsOfTheirOwnAreNamedForScreenReaders)
{
    const struct
    {
        wxWindow* control;
        const char* name;
        AtkRole role;
        const char* tooltip;
    } controls[] = {
        {win->m_serverRadio, "Server role", ATK_ROLE_RADIO_BUTTON, "Server role"},
        {win->m_clientRadio, "Client role", ATK_ROLE_RADIO_BUTTON, "Client role"},
        {win->m_serverIpChoice, "Server IP", ATK_ROLE_COMBO_BOX, ""},
        {win->m_clientIpText, "Client IP", ATK_ROLE_TEXT, ""},
        {win->m_serverPortText, "Server Port", ATK_ROLE_TEXT, ""},
        {win->m_clientPortText, "Client Port", ATK_ROLE_TEXT, ""},
        {win->m_messageText, "Message", ATK_ROLE_TEXT, ""},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->GetToolTipText(), c.tooltip) << c.name;
        AtkObject* accessible = gtk_widget_get_accessible(c.control->GetHandle());
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_STREQ(atk_object_get_name(accessible), c.name);
        EXPECT_EQ(atk_object_get_role(accessible), c.role) << c.name;
    }
}
#endif
