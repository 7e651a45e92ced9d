// Start-up: the main window's controls, menus, host addresses and tick.
#include "Harness.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include <arpa/inet.h>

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
    EXPECT_TRUE(win->m_timer->IsRunning());
    EXPECT_EQ(win->m_timer->GetInterval(), 100);
    EXPECT_FALSE(win->m_timer->IsOneShot());

    EXPECT_EQ(LogCount("IPs in host:"), 1);
    EXPECT_EQ(LogCount("Opening log messages file: ./log_messages.txt"), 1);
    EXPECT_FALSE(LogHas("App icon not found"));
    EXPECT_FALSE(LogHas("Error"));
}

TEST_F(StartupTest, EveryControlIsWhollyInsideTheWindow)
{
    const wxRect client(wxPoint(0, 0), win->GetClientSize());
    int controls = 0;
    for (wxWindow* child : win->GetChildren()) {
        if (child == win->GetStatusBar() || child->IsTopLevel())
            continue;
        ++controls;
        EXPECT_TRUE(client.Contains(child->GetRect()))
            << child->GetClassInfo()->GetClassName() << " \"" << child->GetLabel() << "\" at "
            << child->GetRect().x << "," << child->GetRect().y << " size " << child->GetRect().width << "x"
            << child->GetRect().height;
        EXPECT_GE(child->GetRect().y, 63) << "below the logo banner";
    }
    EXPECT_EQ(controls, 20);
}

TEST_F(StartupTest, RoleRadioButtonsAreOneGroup)
{
    win->m_clientRadio->SetValue(true);
    EXPECT_FALSE(win->m_serverRadio->GetValue());
    win->m_serverRadio->SetValue(true);
    EXPECT_FALSE(win->m_clientRadio->GetValue());
}

TEST_F(StartupTest, MenusHoldTheirItemsIdentifiersAndIcons)
{
    wxMenuBar* bar = win->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    const struct
    {
        size_t menu;
        const char* title;
        std::vector<std::pair<int, const char*>> items;
    } expected[] = {
        {0,
         "File",
         {{ID_MENU_LOAD, "Load messages..."},
          {ID_MENU_SAVE_RCV, "Save received messages"},
          {ID_MENU_EXIT, "Exit"}}},
        {1,
         "Messages",
         {{ID_MENU_SEND_QUEUE, "Send loaded messages"}, {ID_MENU_EMPTY_RCV, "Empty recevied messages"}}},
        {2, "Help", {{ID_MENU_ABOUT, "About..."}}},
    };
    for (const auto& menu : expected) {
        EXPECT_EQ(bar->GetMenuLabelText(menu.menu), menu.title);
        const wxMenuItemList& items = bar->GetMenu(menu.menu)->GetMenuItems();
        ASSERT_EQ(items.size(), menu.items.size()) << menu.title;
        size_t i = 0;
        for (wxMenuItem* item : items) {
            EXPECT_EQ(item->GetId(), menu.items[i].first);
            EXPECT_EQ(item->GetItemLabel(), menu.items[i].second);
            EXPECT_EQ(item->GetHelp(), "");
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            const wxBitmap icon = item->GetBitmap();
            EXPECT_TRUE(icon.IsOk()) << menu.items[i].second;
            EXPECT_EQ(icon.GetSize(), wxSize(16, 16)) << menu.items[i].second;
            ++i;
        }
    }
}

TEST_F(StartupTest, TickWithIdentifierZeroReachesTheTickHandler)
{
    win->m_timer->Stop(); // only the posted tick counts
    PumpPending();
    const int before = win->m_periodicTicks;
    wxCommandEvent tick(wxEVT_MESSAGE, 0);
    win->GetEventHandler()->AddPendingEvent(tick);
    PumpPending();
    EXPECT_EQ(win->m_periodicTicks, (before + 1) % 10);
}

TEST_F(StartupTest, TheTimerPostsTicks)
{
    const int before = win->m_periodicTicks;
    EXPECT_TRUE(PumpUntil([&] { return win->m_periodicTicks != before; }, 2000));
}

// A fixture that lets each test choose what the host lookup reports.
class StartupLookupTest : public CtrlWinTest
{
protected:
    void SetUp() override {}
};

TEST_F(StartupLookupTest, SeveralHostAddressesAreListedInResolverOrder)
{
    wxArrayString hosts;
    hosts.Add("127.0.0.1");
    hosts.Add("127.0.0.2");
    hosts.Add("127.0.0.3");
    StartWindow(hosts);

    EXPECT_EQ(win->m_hostIps, hosts);
    ASSERT_EQ(win->m_serverIpChoice->GetCount(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(win->m_serverIpChoice->GetString(i), hosts[i]);
    EXPECT_EQ(win->m_serverIpChoice->GetSelection(), 0);
    EXPECT_EQ(win->m_clientIpText->GetValue(), "127.0.0.1");
    EXPECT_TRUE(LogHas("IPs in host:\n"));
    const wxString log = LogText();
    const int header = log.Find("IPs in host:");
    const int first = log.Find(": 127.0.0.1\n");
    const int second = log.Find(": 127.0.0.2\n");
    const int third = log.Find(": 127.0.0.3\n");
    EXPECT_LT(header, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(StartupLookupTest, FailedLookupFallsBackToTheHostNameAddress)
{
    StartWindow(wxArrayString()); // the stand-in reports a failure
    ASSERT_EQ(win->m_hostIps.size(), 1u);
    EXPECT_FALSE(win->m_hostIps[0].empty());
    EXPECT_EQ(win->m_hostIps[0], win->m_hostIp);
    ASSERT_EQ(win->m_serverIpChoice->GetCount(), 1u);
    EXPECT_EQ(win->m_serverIpChoice->GetString(0), win->m_hostIp);
    EXPECT_EQ(win->m_clientIpText->GetValue(), win->m_hostIp);
}

TEST_F(StartupLookupTest, RealLookupGivesDottedIPv4Addresses)
{
    wxArrayString loopback;
    loopback.Add("127.0.0.1");
    StartWindow(loopback);
    wxArrayString found;
    if (!win->RealLookUpHostAddresses(found))
        GTEST_SKIP() << "this host's name does not resolve here";
    ASSERT_FALSE(found.IsEmpty());
    for (const wxString& address : found) {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, address.utf8_str(), &parsed), 1) << address;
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
