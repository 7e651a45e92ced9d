#include "LogWin.h"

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
      m_textLimit(kDefaultTextLimit),
      m_trimReported(false),
      m_receivedDataRecorded(true)
{
    wxFrame* frame = GetFrame();
    for (wxWindow* child : frame->GetChildren()) {
        if (!m_text)
            m_text = dynamic_cast<wxTextCtrl*>(child);
    }
    frame->SetWindowStyle(wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    frame->SetSize(600, 400);
    frame->Move(550, 500);
    frame->SetStatusText("", 0);
    RebuildMenu();
}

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

void LogWin::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    wxLogWindow::DoLogTextAtLevel(level, msg);
    TrimText();
}

// A peer that keeps sending would otherwise grow the text, and the memory
// behind it, without end. The oldest lines go in large steps, so trimming is
// rare and cheap; the received-data log file keeps everything.
void LogWin::TrimText()
{
    if (!m_text)
        return;
    const long length = m_text->GetLastPosition();
    if (length <= m_textLimit)
        return;
    // Cut at the start of the line holding the three-quarter mark. Line
    // numbers, unlike the text itself, are cheap to ask of a large control.
    long cut = length - m_textLimit * 3 / 4;
    long column = 0, line = 0;
    if (m_text->PositionToXY(cut, &column, &line)) {
        const long nextLine = m_text->XYToPosition(0, line + 1);
        if (nextLine > 0)
            cut = nextLine;
    }
    m_text->Remove(0, cut);
    m_text->SetInsertionPointEnd();
    if (!m_trimReported) {
        m_trimReported = true;
        if (m_receivedDataRecorded)
            wxLogMessage("Older lines are being dropped from the top of this window to keep its "
                         "memory bounded; log_messages.txt keeps every received block");
        else
            wxLogMessage("Older lines are being dropped from the top of this window to keep its "
                         "memory bounded; received data is not being recorded in log_messages.txt, "
                         "so dropped lines are not kept anywhere");
    }
}
