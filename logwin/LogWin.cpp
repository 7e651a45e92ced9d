#include "LogWin.h"

#include "LogFeed.h"

#include "../resources/ResourceLoader.h"
#include "../resources/Resources.h"

#include <wx/menu.h>

#include <algorithm>

const wxEventType wxEVT_CLOSE_LOG = wxNewEventType();

namespace {

// The toolkit's log menu labels its items differently from one version to
// the next (its save item reads "Save As..." in some), so an item is looked
// up by our label first and by the toolkit's stock identifier after that.
struct LogMenuItem
{
    const char* label;
    int stockId;
    const unsigned char* icon;
    int iconLength;
};

int FindLogMenuItem(wxMenu* menu, const LogMenuItem& item)
{
    int id = menu->FindItem(item.label);
    if (id == wxNOT_FOUND && menu->FindItem(item.stockId))
        id = item.stockId;
    return id;
}

} // namespace

LogWin::LogWin(wxFrame* parent, const wxString& title)
    : wxLogWindow(parent, title, false, false),
      m_parentFrame(parent),
      m_text(nullptr),
      m_trimReported(false),
      m_receivedDataRecorded(true)
{
    wxFrame* frame = GetFrame();
    for (wxWindow* child : frame->GetChildren()) {
        if (!m_text)
            m_text = dynamic_cast<wxTextCtrl*>(child);
    }
    if (m_text) {
        // Its lines run off to the right, as in the toolkit's window: on GTK
        // a wrapped paragraph is shaped again at each of its breaks, which
        // halves the rate at which a flood is shown. The feed's rows keep
        // long lines short.
#ifdef __WXMSW__
        // The Windows edit control holds about 30,000 characters until told
        // otherwise and cuts an insertion at that limit; the toolkit raises
        // the limit only once the text already in has reached it, so the
        // line that crossed it lost its end. No limit here: the feed keeps
        // the text bounded itself.
        m_text->SetMaxLength(0);
#endif
        m_feed = std::make_unique<LogFeed>(m_text, kDefaultTextLimit, [this] { NoteTrimming(); });
        // Bound here, these come before the toolkit's own handlers.
        frame->Bind(wxEVT_MENU, &LogWin::OnSave, this, wxID_SAVE);
        frame->Bind(wxEVT_MENU, &LogWin::OnClear, this, wxID_CLEAR);
    }
    frame->SetWindowStyle(wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    frame->SetSize(600, 400);
    frame->Move(550, 500);
    frame->SetStatusText("", 0);
    RebuildMenu();
}

LogWin::~LogWin() = default;

wxBitmap LogWin::LoadResource(const unsigned char* data, int length, long type)
{
    return DecodeImageResource(data, length, type);
}

// Replaces the toolkit's "Save", "Clear" and "Close" items by items of the
// same identifiers (so the toolkit's handlers still serve them) that carry
// our icons and no mnemonics.
void LogWin::RebuildMenu()
{
    wxMenuBar* bar = GetFrame()->GetMenuBar();
    if (!bar || bar->GetMenuCount() == 0)
        return;
    wxMenu* menu = bar->GetMenu(0);

    const LogMenuItem wanted[] = {
        {"Save...", wxID_SAVE, generalSave16_png, generalSave16_png_len},
        {"Clear", wxID_CLEAR, generalClear16_png, generalClear16_png_len},
        {"Close", wxID_CLOSE, generalClose16_png, generalClose16_png_len},
    };
    wxMenuItem* fresh[3] = {};
    for (int i = 0; i < 3; ++i) {
        int id = FindLogMenuItem(menu, wanted[i]);
        if (id == wxNOT_FOUND)
            continue; // a toolkit without this command: leave it out
        fresh[i] = new wxMenuItem(menu, id, wanted[i].label, "", wxITEM_NORMAL);
        fresh[i]->SetBitmap(LoadResource(wanted[i].icon, wanted[i].iconLength, wxBITMAP_TYPE_PNG));
        menu->Destroy(id);
    }
    if (fresh[0])
        menu->Append(fresh[0]);
    if (fresh[1])
        menu->Append(fresh[1]);
    menu->AppendSeparator();
    if (fresh[2])
        menu->Append(fresh[2]);
}

bool LogWin::OnFrameClose(wxFrame* /*frame*/)
{
    wxCommandEvent refused(wxEVT_CLOSE_LOG, 0);
    if (m_parentFrame)
        m_parentFrame->GetEventHandler()->AddPendingEvent(refused);
    return false;
}

// The toolkit's log puts the time stamp before the message, which copies a
// long message whole; here the two go to the feed apart. The stamp and the
// level's prefix are the toolkit's own formatter's, in the format chosen with
// wxLog::SetTimestamp.
void LogWin::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (!m_feed || level == wxLOG_Trace || IsPassingMessages()) {
        wxLogWindow::DoLogRecord(level, msg, info);
        return;
    }
    m_feed->Add(m_stamp.Format(level, wxString(), info), msg);
}

// What the toolkit's log window does, with the line going in through the
// feed: trace lines are not shown.
void LogWin::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    if (!m_feed) {
        wxLogWindow::DoLogTextAtLevel(level, msg);
        return;
    }
    if (level != wxLOG_Trace)
        m_feed->Add(msg);
}

void LogWin::SetTextLimit(long maxChars)
{
    if (m_feed)
        m_feed->SetLimit(maxChars);
}

bool LogWin::Busy() const
{
    return m_feed && m_feed->Busy();
}

wxString LogWin::Lines() const
{
    return m_feed ? m_feed->Lines() : m_text ? m_text->GetValue() : wxString();
}

void LogWin::OnClear(wxCommandEvent& /*event*/)
{
    m_feed->Clear();
}

// A peer that keeps sending would otherwise grow the text, and the memory
// behind it, without end; the feed drops the oldest lines, and the user is
// told once where they can still be found.
void LogWin::NoteTrimming()
{
    if (m_trimReported)
        return;
    m_trimReported = true;
    if (m_receivedDataRecorded)
        wxLogMessage("Older lines are being dropped from the top of this window to keep its "
                     "memory bounded; log_messages.txt keeps every received block");
    else
        wxLogMessage("Older lines are being dropped from the top of this window to keep its "
                     "memory bounded; received data is not being recorded in log_messages.txt, "
                     "so dropped lines are not kept anywhere");
}
