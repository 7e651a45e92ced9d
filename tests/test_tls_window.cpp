// TLS in the main window: the TLS transport button, and the TLS settings
// dialog of the Connection menu, worked through the toolkit's hooks for
// modal dialogs.
#include "Harness.h"
#include "mainwin/TlsSettingsDialog.h"

#include <wx/stattext.h>

#include <filesystem>
#include <fstream>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include "WindowsControls.h"
#endif

namespace fs = std::filesystem;

namespace {

using PathField = TlsSettingsDialog::PathField;

// The five paths in the dialog's order, with the labels the user sees.
const struct
{
    PathField field;
    const char* label;
} kPaths[] = {
    {&TlsSettings::serverCertificate, "Server certificate"},
    {&TlsSettings::serverKey, "Server key"},
    {&TlsSettings::trustedCertificates, "Trusted certificates"},
    {&TlsSettings::clientCertificate, "Client certificate"},
    {&TlsSettings::clientKey, "Client key"},
};

// Settings as a list that a failed comparison prints whole.
std::vector<std::string> Fields(const TlsSettings& settings)
{
    std::vector<std::string> fields;
    for (const auto& path : kPaths)
        fields.emplace_back(settings.*path.field);
    fields.emplace_back(settings.checkServerCertificate ? "checked" : "not checked");
    return fields;
}

// Settings that differ from the start in every part.
TlsSettings SomeSettings()
{
    TlsSettings settings;
    settings.serverCertificate = "/etc/quillon/server.pem";
    settings.serverKey = "/etc/quillon/server key.pem";
    settings.trustedCertificates = "ca.pem";
    settings.clientCertificate = "/home/Zoë/client.crt";
    settings.clientKey = "/home/Zoë/client.key";
    settings.checkServerCertificate = false;
    return settings;
}

// A click on a button, as the user's: its handler runs now.
void ClickButton(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// Expects the TLS settings dialog, lets `work` act in it as the user would,
// and closes it with the button `work` returns (wxID_OK, wxID_CANCEL).
class ExpectTlsSettings : public wxExpectModalBase<TlsSettingsDialog, ExpectTlsSettings>
{
public:
    explicit ExpectTlsSettings(std::function<int(TlsSettingsDialog*)> work)
        : m_work(std::move(work))
    {}

protected:
    int OnInvoked(TlsSettingsDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "TLS settings");
        EXPECT_EQ(dialog->GetParent(), wxTheApp->GetTopWindow()) << "the main window is the parent";
        return m_work(dialog);
    }
    wxString GetDefaultDescription() const override { return "the TLS settings dialog"; }

private:
    std::function<int(TlsSettingsDialog*)> m_work;
};

// Expects the file dialog of one path's "Browse...": titled with the path's
// label, for opening an existing file; then answers as ExpectFileDialog
// does. (Its parent is the main window here: the toolkit gives a dialog a
// shown parent, and under the test hook the settings dialog is never shown.)
class ExpectBrowse : public ExpectFileDialog
{
public:
    ExpectBrowse(const char* label, const std::string& path, int answer = wxID_OK)
        : ExpectFileDialog(path, answer),
          m_label(label)
    {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), m_label);
        EXPECT_EQ(dialog->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_FILE_MUST_EXIST),
                  wxFD_OPEN | wxFD_FILE_MUST_EXIST)
            << m_label;
        EXPECT_TRUE(dialog->GetWildcard().Contains("*.pem")) << m_label;
        return ExpectFileDialog::OnInvoked(dialog);
    }

private:
    wxString m_label;
};

} // namespace

class TlsWindowTest : public CtrlWinTest
{
protected:
    Engine& TheEngine() const { return win->GetEngine(); }
    // An empty file in the temporary directory, its name as given (UTF-8);
    // its whole path, UTF-8.
    std::string MakeFile(const std::string& name) const
    {
        const fs::path path = fs::u8path(dir->path()) / fs::u8path(name);
        std::ofstream(path) << "";
        EXPECT_TRUE(fs::exists(path)) << name;
        return path.u8string();
    }
};

// TLS is the third button of the transport's group: choosing it leaves no
// other chosen, it selects the engine's TLS transport, and a role started
// over it locks it as the other transports are locked, in either role.
TEST_F(TlsWindowTest, TlsButtonSelectsTheTlsTransportAndIsLockedWhileARoleRuns)
{
    EXPECT_EQ(win->m_tlsRadio->GetLabel(), "TLS");
    EXPECT_EQ(win->m_tlsRadio->GetId(), win->m_tcpRadio->GetId()) << "handled as the other transports";
    EXPECT_EQ(win->m_tlsRadio->GetPosition().y, win->m_udpRadio->GetPosition().y) << "on the transports' row";
    EXPECT_GT(win->m_tlsRadio->GetPosition().x, win->m_udpRadio->GetPosition().x) << "after UDP";

    const struct
    {
        wxRadioButton* radio;
        Engine::Transport transport;
    } transports[] = {{win->m_tlsRadio, Engine::Transport::tls},
                      {win->m_udpRadio, Engine::Transport::udp},
                      {win->m_tcpRadio, Engine::Transport::tcp},
                      {win->m_tlsRadio, Engine::Transport::tls}};
    for (const auto& t : transports) {
        t.radio->SetValue(true);
        for (const auto& other : transports)
            EXPECT_EQ(other.radio->GetValue(), other.radio == t.radio) << other.radio->GetLabel();
        EXPECT_EQ(win->SelectedTransport(), t.transport) << t.radio->GetLabel();
    }
    win->m_clientRadio->SetValue(true);
    EXPECT_TRUE(win->m_tlsRadio->GetValue()) << "choosing a role leaves the transport";

    // Nothing listens on the client role's port: over TLS or not, the role
    // only tries to connect to it.
    const int port = FreeLoopbackPort();
    for (wxRadioButton* role : {win->m_serverRadio, win->m_clientRadio}) {
        SCOPED_TRACE(role == win->m_serverRadio ? "server role" : "client role");
        role->SetValue(true);
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        win->m_clientIpText->SetValue("127.0.0.1");
        win->m_clientPortText->SetValue(wxString::Format("%d", port));
        Click(ID_BUTTON_CONNECT);
        ExpectActiveLayout();
        Click(ID_BUTTON_DISCONNECT);
        ExpectIdleLayout();
        EXPECT_TRUE(win->m_tlsRadio->GetValue());
        EXPECT_EQ(win->SelectedTransport(), Engine::Transport::tls);
    }
}

// The dialog opens with the engine's settings; OK hands the engine exactly
// what the boxes hold, typed or browsed, any characters, and the check box;
// the next opening shows those.
TEST_F(TlsWindowTest, OkGivesTheEngineWhatWasTypedAndBrowsed)
{
    EXPECT_TRUE(TheEngine().GetTlsSettings().checkServerCertificate) << "checked at start";
    const TlsSettings before = SomeSettings();
    TheEngine().SetTlsSettings(before);
    const std::string browsed = MakeFile("Zertifikate für Gerät ✓ 証明書 😀.pem");
    const std::string typed = "  ../über die Brücke/κλειδί 🔑;|*?\"'<>&.key ";

    TlsSettings expected = before;
    expected.serverKey = typed;
    expected.trustedCertificates = browsed;
    expected.clientKey = "";
    expected.checkServerCertificate = true;
    wxTEST_DIALOG(Menu(ID_MENU_TLS_SETTINGS), ExpectTlsSettings([&](TlsSettingsDialog* dialog) {
                      EXPECT_EQ(Fields(dialog->Settings()), Fields(before)) << "opens with the engine's";
                      EXPECT_FALSE(dialog->CheckServerBox()->GetValue());
                      dialog->PathBox(&TlsSettings::serverKey)->SetValue(wxString::FromUTF8(typed));
                      ClickButton(dialog->BrowseButton(&TlsSettings::trustedCertificates));
                      dialog->PathBox(&TlsSettings::clientKey)->Clear();
                      dialog->CheckServerBox()->SetValue(true);
                      return wxID_OK;
                  }),
                  ExpectBrowse("Trusted certificates", browsed));
    EXPECT_EQ(Fields(TheEngine().GetTlsSettings()), Fields(expected));

    // Unchecking is handed over as well, and the dialog shows what OK gave.
    expected.checkServerCertificate = false;
    wxTEST_DIALOG(Menu(ID_MENU_TLS_SETTINGS), ExpectTlsSettings([&](TlsSettingsDialog* dialog) {
                      EXPECT_EQ(wxString::FromUTF8(typed),
                                dialog->PathBox(&TlsSettings::serverKey)->GetValue());
                      EXPECT_EQ(Fields(dialog->Settings()), Fields(TheEngine().GetTlsSettings()));
                      dialog->CheckServerBox()->SetValue(false);
                      return wxID_OK;
                  }));
    EXPECT_EQ(Fields(TheEngine().GetTlsSettings()), Fields(expected));
}

// Cancel, after every box and the check box were changed and a file was
// browsed, leaves the engine's settings as they were.
TEST_F(TlsWindowTest, CancelLeavesTheSettingsAsTheyWere)
{
    const TlsSettings before = SomeSettings();
    TheEngine().SetTlsSettings(before);
    const std::string browsed = MakeFile("other.pem");
    wxTEST_DIALOG(Menu(ID_MENU_TLS_SETTINGS), ExpectTlsSettings([&](TlsSettingsDialog* dialog) {
                      for (const auto& path : kPaths)
                          dialog->PathBox(path.field)->SetValue("changed.pem");
                      ClickButton(dialog->BrowseButton(&TlsSettings::serverCertificate));
                      dialog->CheckServerBox()->SetValue(!before.checkServerCertificate);
                      return wxID_CANCEL;
                  }),
                  ExpectBrowse("Server certificate", browsed));
    EXPECT_EQ(Fields(TheEngine().GetTlsSettings()), Fields(before));
}

// Each "Browse..." puts the file chosen in its own box and no other; a file
// dialog given up leaves its box as it was.
TEST_F(TlsWindowTest, EachBrowseFillsItsOwnBox)
{
    std::vector<std::string> files;
    for (const auto& path : kPaths)
        files.push_back(MakeFile(std::string(path.label) + " é.pem"));
    wxTEST_DIALOG(Menu(ID_MENU_TLS_SETTINGS), ExpectTlsSettings([&](TlsSettingsDialog* dialog) {
                      std::vector<std::string> shown = Fields(dialog->Settings());
                      for (size_t i = 0; i < files.size(); ++i) {
                          SCOPED_TRACE(kPaths[i].label);
                          ClickButton(dialog->BrowseButton(kPaths[i].field));
                          shown[i] = files[i];
                          EXPECT_EQ(Fields(dialog->Settings()), shown);
                      }
                      ClickButton(dialog->BrowseButton(&TlsSettings::clientKey));
                      EXPECT_EQ(Fields(dialog->Settings()), shown) << "the file dialog was given up";
                      return wxID_OK;
                  }),
                  ExpectBrowse(kPaths[0].label, files[0]), ExpectBrowse(kPaths[1].label, files[1]),
                  ExpectBrowse(kPaths[2].label, files[2]), ExpectBrowse(kPaths[3].label, files[3]),
                  ExpectBrowse(kPaths[4].label, files[4]),
                  ExpectBrowse(kPaths[4].label, MakeFile("not chosen.pem"), wxID_CANCEL));
    EXPECT_EQ(TheEngine().GetTlsSettings().clientKey, files[4]);
}

// The dialog shows the five labels in order, each beside its box, then the
// check box and the line that says when the settings count; every control
// lies wholly inside it.
TEST_F(TlsWindowTest, DialogShowsItsControlsWhole)
{
    TlsSettingsDialog dialog(win, TlsSettings());
    std::vector<wxString> texts;
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabel());
    }
    std::vector<wxString> expected;
    for (const auto& path : kPaths)
        expected.emplace_back(path.label);
    expected.emplace_back("These settings apply to the next Listen/Connect.");
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(dialog.CheckServerBox()->GetValue()) << "as the settings at start";
    EXPECT_EQ(dialog.CheckServerBox()->GetLabel(), "Check the server's certificate");

    const wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    for (wxWindow* child : dialog.GetChildren()) {
        EXPECT_TRUE(client.Contains(child->GetRect()))
            << child->GetClassInfo()->GetClassName() << " \"" << child->GetLabel() << "\"";
    }
    for (const auto& path : kPaths) {
        const wxRect box = dialog.PathBox(path.field)->GetRect();
        const wxRect browse = dialog.BrowseButton(path.field)->GetRect();
        EXPECT_GT(browse.x, box.GetRight()) << path.label << ": Browse... beside its box";
        EXPECT_TRUE(box.GetTop() <= browse.GetBottom() && browse.GetTop() <= box.GetBottom()) << path.label;
    }
}

#ifdef __WXGTK__
// What a screen reader is told: each box is named by its label, the buttons
// and the check box by their words; the TLS button by its own.
TEST_F(TlsWindowTest, ScreenReadersNameEveryControl)
{
    TlsSettingsDialog dialog(win, TlsSettings());
    struct Named
    {
        wxWindow* control;
        std::string name;
        AtkRole role;
    };
    std::vector<Named> controls = {{win->m_tlsRadio, "TLS", ATK_ROLE_RADIO_BUTTON}};
    for (const auto& path : kPaths) {
        controls.push_back({dialog.PathBox(path.field), path.label, ATK_ROLE_TEXT});
        controls.push_back({dialog.BrowseButton(path.field), "Browse...", ATK_ROLE_PUSH_BUTTON});
    }
    controls.push_back({dialog.CheckServerBox(), "Check the server's certificate", ATK_ROLE_CHECK_BOX});
    controls.push_back({dialog.FindWindow(wxID_OK), "OK", ATK_ROLE_PUSH_BUTTON});
    controls.push_back({dialog.FindWindow(wxID_CANCEL), "Cancel", ATK_ROLE_PUSH_BUTTON});
    for (const Named& c : controls) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        AtkObject* accessible = gtk_widget_get_accessible(c.control->GetHandle());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(std::string(atk_object_get_name(accessible)), c.name);
        EXPECT_EQ(atk_object_get_role(accessible), c.role);
    }
}
#endif

#ifdef __WXMSW__
// What a screen reader is told, by Windows' own accessibility layer: each
// box is named after the label just before it, the buttons and the check box
// by their words; the TLS button by its own.
TEST_F(TlsWindowTest, ScreenReadersNameEveryControl)
{
    TlsSettingsDialog dialog(win, TlsSettings());
    std::vector<std::pair<wxWindow*, std::wstring>> controls = {{win->m_tlsRadio, L"TLS"}};
    for (const auto& path : kPaths) {
        controls.emplace_back(dialog.PathBox(path.field), wxString(path.label).ToStdWstring());
        controls.emplace_back(dialog.BrowseButton(path.field), L"Browse...");
    }
    controls.emplace_back(dialog.CheckServerBox(), L"Check the server's certificate");
    controls.emplace_back(dialog.FindWindow(wxID_OK), L"OK");
    controls.emplace_back(dialog.FindWindow(wxID_CANCEL), L"Cancel");
    for (const auto& [control, name] : controls) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(AccessibleNameOf(static_cast<HWND>(control->GetHWND())), name);
    }
}
#endif
