// Reply rules: loading a file of them, and switching answering on and off.
// The engine answers with them (engine/Answering).
#include "CtrlWin.h"

#include <wx/filedlg.h>
#include <wx/menu.h>

namespace {

const wxString kRulesWildcard =
    wxString("text files (*.txt)|*.txt|all files|") + wxFileSelectorDefaultWildcardStr;

} // namespace

void CtrlWin::OnLoadReplyRules(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, "Load reply rules", "", "", kRulesWildcard, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        LoadReplyRulesFile(dialog.GetPath());
}

// The menu item follows: usable and checked exactly while rules are loaded
// and answering is on.
void CtrlWin::LoadReplyRulesFile(const wxString& path)
{
    std::string content;
    if (!ReadLoadedFile(path, content))
        return;
    m_engine.LoadReplyRules(content);
    const bool answering = m_engine.Answers().On();
    wxMenuBar* bar = GetMenuBar();
    bar->Enable(ID_MENU_ANSWER_WITH_RULES, answering);
    bar->Check(ID_MENU_ANSWER_WITH_RULES, answering);
}

void CtrlWin::OnAnswerWithReplyRules(wxCommandEvent& /*event*/)
{
    m_engine.SetAnswering(GetMenuBar()->IsChecked(ID_MENU_ANSWER_WITH_RULES));
}
