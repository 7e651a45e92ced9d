// The main window's controls, its menus and the table that routes every
// event to its handler.
#include "CtrlWin.h"

#include "AccessibleNames.h"

#include "../logwin/LogWin.h"
#include "../resources/ResourceLoader.h"
#include "../resources/Resources.h"
#include "../timer/MyTimer.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

// Builds the window's panel of controls and its menu bar, and ties both to their handlers by
// identifier. Command events of the buttons climb from the panel to this frame, where the table
// finds them by id, so an entry and the control or menu item it serves must carry the same id. The
// radio buttons and text boxes have no entry: other methods read them through the member pointers
// set in CreatePanel. The host addresses have to be in m_hostIps before CreatePanel runs, since
// the Server IP choice is filled from them there.
wxBEGIN_EVENT_TABLE(CtrlWin, wxFrame)
    EVT_MENU(ID_MENU_EXIT, CtrlWin::OnExit)
    EVT_MENU(ID_MENU_LOAD, CtrlWin::OnLoad)
    EVT_MENU(ID_MENU_SEND_QUEUE, CtrlWin::OnSendQueue)
    EVT_MENU(ID_MENU_EMPTY_RCV, CtrlWin::OnEmptyRcvQueue)
    EVT_MENU(ID_MENU_SAVE_RCV, CtrlWin::OnSaveRcvQueue)
    EVT_MENU(ID_MENU_ABOUT, CtrlWin::OnAbout)
    EVT_MENU(ID_MENU_SAVE_RCV_AS_MESSAGES, CtrlWin::OnSaveRcvQueueAsMessages)
    EVT_MENU(ID_MENU_SHOW_TEXT, CtrlWin::OnShowData)
    EVT_MENU(ID_MENU_SHOW_HEX, CtrlWin::OnShowData)
    EVT_MENU(ID_MENU_SHOW_MILLISECONDS, CtrlWin::OnShowMilliseconds)
    EVT_MENU(ID_MENU_LOAD_REPLY_RULES, CtrlWin::OnLoadReplyRules)
    EVT_MENU(ID_MENU_ANSWER_WITH_RULES, CtrlWin::OnAnswerWithReplyRules)
    EVT_MENU(ID_MENU_MESSAGE_BOX_AS_LINE, CtrlWin::OnMessageBoxAsLine)
    EVT_MENU(ID_MENU_TLS_SETTINGS, CtrlWin::OnTlsSettings)
    EVT_BUTTON(ID_BUTTON_SEND, CtrlWin::OnSend)
    EVT_TOGGLEBUTTON(ID_TOGGLE_PERIODIC, CtrlWin::OnSendPeriodic)
    EVT_BUTTON(ID_BUTTON_CONNECT, CtrlWin::OnConnect)
    EVT_BUTTON(ID_BUTTON_DISCONNECT, CtrlWin::OnDisconnect)
    EVT_CLOSE(CtrlWin::OnClose)
    EVT_COMMAND(wxID_ANY, wxEVT_MESSAGE, CtrlWin::OnTimerEvent)
    EVT_COMMAND(wxID_ANY, wxEVT_CLOSE_LOG, CtrlWin::OnCloseLogEvent)
wxEND_EVENT_TABLE()

wxBitmap CtrlWin::LoadResource(const unsigned char* data, int length, long type)
{
    return DecodeImageResource(data, length, type);
}

namespace {

// A sizer aligns its items only across its own direction; the toolkit
// rejects the other alignment flags, so horizontal rows get vertical
// alignment only.
const int kAll = wxALL;
const int kAllRight = wxALL | wxALIGN_RIGHT;               // in vertical sizers
const int kAllCentred = wxALL | wxALIGN_CENTER_HORIZONTAL; // in vertical sizers
const int kAllCentredInRow = wxALL | wxALIGN_CENTER_VERTICAL;
// The border of 1 goes on the right side only, and wxEXPAND stretches every box to the same width.
const int kBoxFlags = wxEXPAND | wxRIGHT;

} // namespace

// Every control sits on one panel, the frame's only child besides the status
// bar. On Windows a frame is no container for controls: they would stand on
// its dark workspace colour, and Tab would move no focus between them.
void CtrlWin::CreatePanel()
{
    // The panel has to exist before BindLogoBanner, which works on it, and before the controls,
    // which take it as their parent.
    m_panel = new wxPanel(this, wxID_ANY);
    BindLogoBanner();
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The static box is a sibling of the controls it surrounds, not their parent, so it is made
    // before them to stay behind them.
    auto* modeBox = new wxStaticBox(m_panel, wxID_ANY, "Mode");
    auto* mode = new wxStaticBoxSizer(modeBox, wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    // The columns hold, from left to right, address labels, address boxes, port labels, port boxes
    // and the role buttons. In each, the server's item is added first and so stands above the
    // client's.
    wxBoxSizer* column[5];
    for (auto& c : column)
        c = new wxBoxSizer(wxVERTICAL);

    const char* labels[4] = {"Server IP", "Client IP", "Server Port", "Client Port"};
    // Labels 0 and 1 (the addresses) go to column 0, labels 2 and 3 (the ports) to column 2.
    for (int i = 0; i < 4; ++i)
        column[i < 2 ? 0 : 2]->Add(new wxStaticText(m_panel, wxID_STATIC, labels[i]), 0, kAllRight, 5);

    // The style 0 leaves the entries unsorted. OnConnect uses the selected position as an index
    // into m_hostIps, so the two must keep the same order.
    m_serverIpChoice =
        new wxChoice(m_panel, ID_CHOICE_SERVER_IP, wxPoint(0, 0), wxSize(100, -1), m_hostIps, 0);
    // The text boxes share ID_TEXT, which therefore cannot tell them apart; code that needs one
    // goes through its pointer.
    m_clientIpText = new wxTextCtrl(m_panel, ID_TEXT, "", wxDefaultPosition, wxSize(100, -1), wxTE_RIGHT);
    m_serverPortText = new wxTextCtrl(m_panel, ID_TEXT, "", wxDefaultPosition, wxSize(50, -1), wxTE_RIGHT);
    m_clientPortText = new wxTextCtrl(m_panel, ID_TEXT, "", wxDefaultPosition, wxSize(50, -1), wxTE_RIGHT);
    m_serverIpChoice->SetSelection(0);
    NameForScreenReaders(m_serverIpChoice, "Server IP");
    NameForScreenReaders(m_clientIpText, "Client IP");
    NameForScreenReaders(m_serverPortText, "Server Port");
    NameForScreenReaders(m_clientPortText, "Client Port");
    column[1]->Add(m_serverIpChoice, 0, kAll, 1);
    column[1]->Add(m_clientIpText, 0, kAll, 1);
    column[3]->Add(m_serverPortText, 0, kAll, 1);
    column[3]->Add(m_clientPortText, 0, kAll, 1);

    m_serverRadio =
        new wxRadioButton(m_panel, ID_RADIO_MODE, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // Without wxRB_GROUP this button joins the group that the server button opened, so choosing
    // one clears the other.
    m_clientRadio = new wxRadioButton(m_panel, ID_RADIO_MODE, "");
    m_serverRadio->SetValue(true);
    SetAccessibleName(m_serverRadio, "Server role");
    SetAccessibleName(m_clientRadio, "Client role");

    // Pairs each role's visible word with its button, which was made with an empty label, so that
    // the word can stand to the left of it.
    const struct
    {
        const char* label;
        wxRadioButton* radio;
    } roles[2] = {{"Server", m_serverRadio}, {"Client", m_clientRadio}};
    for (const auto& role : roles) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(m_panel, wxID_STATIC, role.label), 0, kAllCentredInRow, 5);
        row->Add(role.radio, 0, kAllCentredInRow, 1);
        column[4]->Add(row, 0, kAllRight, 1);
    }
    for (auto* c : column)
        columns->Add(c, 0, kAll, 0);
    mode->Add(columns, 0, kAll, 0);

    // The transport, a group of its own on a row below, under the roles.
    // Each button carries its word, which screen readers announce.
    m_tcpRadio =
        new wxRadioButton(m_panel, ID_RADIO_TRANSPORT, "TCP", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // UDP and TLS join the group that TCP opens with its own wxRB_GROUP; without that flag the
    // transports would join the role buttons, and choosing one would clear the role.
    m_udpRadio = new wxRadioButton(m_panel, ID_RADIO_TRANSPORT, "UDP");
    m_tlsRadio = new wxRadioButton(m_panel, ID_RADIO_TRANSPORT, "TLS");
    m_tcpRadio->SetValue(true);
    auto* transport = new wxBoxSizer(wxHORIZONTAL);
    for (auto* radio : {m_tcpRadio, m_udpRadio, m_tlsRadio})
        transport->Add(radio, 0, kAllCentredInRow, 3);
    mode->Add(transport, 0, kAllRight, 1);

    auto* actionBox = new wxStaticBox(m_panel, wxID_ANY, "Action");
    auto* action = new wxStaticBoxSizer(actionBox, wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_connectButton = new wxButton(m_panel, ID_BUTTON_CONNECT, "Listen/Connect");
    m_disconnectButton = new wxButton(m_panel, ID_BUTTON_DISCONNECT, "Disconnect");
    // Matches the idle state that EnableIdleControls(true) sets: Listen/Connect usable, Disconnect
    // not.
    m_disconnectButton->Enable(false);
    buttons->Add(m_connectButton, 0, kAll, 1);
    buttons->Add(m_disconnectButton, 0, kAll, 1);
    // No pointer is kept to the two send controls. EnableIdleControls leaves them alone, so they
    // stay usable whether or not a role runs.
    buttons->Add(new wxButton(m_panel, ID_BUTTON_SEND, "Send Once"), 0, kAll, 1);
    buttons->Add(new wxToggleButton(m_panel, ID_TOGGLE_PERIODIC, "Send T=1sec"), 0, kAll, 1);
    action->Add(buttons, 0, kAllCentred, 1);

    auto* messageBox = new wxStaticBox(m_panel, wxID_ANY, "Message");
    auto* message = new wxStaticBoxSizer(messageBox, wxVERTICAL);
    m_messageText = new wxTextCtrl(m_panel, ID_TEXT, "", wxDefaultPosition, wxSize(322, -1), 0);
    NameForScreenReaders(m_messageText, "Message");
    message->Add(m_messageText, 0, kAllCentred, 1);

    top->Add(63, 63, 0, 0, 0); // kept free for the logo banner
    top->Add(mode, 0, kBoxFlags, 1);
    top->Add(2, 2, 0, 0, 0);
    top->Add(action, 0, kBoxFlags, 1);
    top->Add(2, 2, 0, 0, 0);
    top->Add(message, 0, kBoxFlags, 1);
    top->Add(2, 2, 0, 0, 0);

    top->ShowItems(true);
    // The panel takes ownership of the top sizer and, through it, of the nested ones; none may be
    // deleted here.
    m_panel->SetSizer(top, true);
    Layout(); // the frame's one child fills its client area
}

// Decodes the icons first, then fills the menus, and hangs them on the bar last.
void CtrlWin::CreateMenus()
{
    // One bitmap can serve several entries: this one marks both the message file and the reply
    // rules item, and the save icon marks both saves.
    const wxBitmap load = LoadResource(generalLoad16_png, generalLoad16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap save = LoadResource(generalSave16_png, generalSave16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap upload = LoadResource(upload16_png, upload16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap clear = LoadResource(generalClear16_png, generalClear16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap close = LoadResource(generalClose16_png, generalClose16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap info = LoadResource(generalInfo16_png, generalInfo16_png_len, wxBITMAP_TYPE_PNG);
    const wxBitmap lock = LoadResource(lock16_png, lock16_png_len, wxBITMAP_TYPE_PNG);

    auto* file = new wxMenu;
    auto* messages = new wxMenu;
    auto* connection = new wxMenu;
    auto* view = new wxMenu;
    auto* help = new wxMenu;
    auto* bar = new wxMenuBar;

    // Makes an ordinary entry with an icon. The icon is set before Append because wxGTK uses it
    // when it builds the native item there; afterwards the menu owns the entry.
    auto item = [](wxMenu* menu, int id, const char* label, const wxBitmap& icon) {
        auto* entry = new wxMenuItem(menu, id, label, "", wxITEM_NORMAL);
        entry->SetBitmap(icon);
        menu->Append(entry);
    };
    item(file, ID_MENU_LOAD, "Load messages...", load);
    item(file, ID_MENU_SAVE_RCV, "Save received messages", save);
    item(file, ID_MENU_SAVE_RCV_AS_MESSAGES, "Save received messages as message file...", save);
    item(file, ID_MENU_EXIT, "Exit", close);
    item(messages, ID_MENU_SEND_QUEUE, "Send loaded messages", upload);
    item(messages, ID_MENU_EMPTY_RCV, "Empty recevied messages", clear);
    messages->AppendSeparator();
    item(messages, ID_MENU_LOAD_REPLY_RULES, "Load reply rules...", load);
    // Greyed until rules are loaded, and checked by each load that brings some.
    messages->AppendCheckItem(ID_MENU_ANSWER_WITH_RULES, "Answer with reply rules");
    // Enable looks the item up by its id, so it can only follow the Append.
    messages->Enable(ID_MENU_ANSWER_WITH_RULES, false);
    messages->AppendSeparator();
    messages->AppendCheckItem(ID_MENU_MESSAGE_BOX_AS_LINE, "Send message box as message line");
    item(connection, ID_MENU_TLS_SETTINGS, "TLS settings...", lock);
    item(help, ID_MENU_ABOUT, "About...", info);
    // Radio and check items show their state where the others show an icon.
    view->AppendRadioItem(ID_MENU_SHOW_TEXT, "Show data as text");
    // Neighbouring radio items form one group whose first item starts checked, so data is shown as
    // text at first. An item of another kind put between the two would split the group.
    view->AppendRadioItem(ID_MENU_SHOW_HEX, "Show data as hex");
    view->AppendSeparator();
    view->AppendCheckItem(ID_MENU_SHOW_MILLISECONDS, "Show milliseconds");

    bar->Append(file, "File");
    bar->Append(messages, "Messages");
    bar->Append(connection, "Connection");
    bar->Append(view, "View");
    bar->Append(help, "Help");
    // The frame takes over the bar, which already owns the menus and their items, so nothing made
    // here is deleted by hand.
    SetMenuBar(bar);
}
