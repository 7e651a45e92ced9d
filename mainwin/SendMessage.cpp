// Sending the text of the message box, once or once a second.
#include "CtrlWin.h"

#include "../formats/MessageLine.h"
#include "../logwin/LogVerbatim.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace {

const int kTicksPerSend = 10;

// The bytes of the message box: the system's multibyte character set, which
// is UTF-8 on Linux and macOS and the ANSI code page on Windows.
std::string MessageBytes(const wxString& text)
{
#ifdef __WINDOWS__
    const wxCharBuffer bytes = text.mb_str(wxConvLibc);
    return std::string(bytes.data(), bytes.length());
#else
    return text.utf8_string();
#endif
}

} // namespace

void CtrlWin::SendMessageText(const SendTarget& target)
{
    const wxString text = m_messageText->GetValue();
    if (text.empty())
        return;
    const std::string bytes = MessageBytes(text);
    if (m_messageBoxAsLine && !bytes.empty()) {
        SendMessageLine(target, bytes);
        return;
    }
    wxLogMessage("%s", ">> " + (m_showHex && !bytes.empty() ? DataText(bytes) : text));
    if (bytes.empty()) {
        wxLogMessage("%s", wxString(target.writeErrorLine) +
                               ": the message cannot be written in this system's character set");
        return;
    }
    m_writer.Send(target, bytes);
}

// The box's text read as a line of a message file: cleaned, checked, and
// sent as the bytes it stands for, logged as a loaded message is.
void CtrlWin::SendMessageLine(const SendTarget& target, const std::string& text)
{
    const std::string line = CleanMessageLine(text);
    if (line.empty())
        return;
    if (!CheckValidMessage(line)) {
        wxLogMessage("%s", "Error in message: " + ReadableText(line.data(), line.size()));
        return;
    }
    const std::string bytes = ConvertMessage(line);
    if (bytes.empty())
        return; // "" stands for no bytes: nothing to log or write
    LogVerbatim(LoadedMessageLine(bytes));
    m_writer.Send(target, bytes);
}

void CtrlWin::OnSend(wxCommandEvent& /*event*/)
{
    const SendTarget target = GetSendSocket();
    if (target)
        SendMessageText(target);
    else
        wxMessageBox("Connection not established", "Connection not established", wxOK | wxICON_EXCLAMATION,
                     this);
}

void CtrlWin::OnSendPeriodic(wxCommandEvent& /*event*/)
{
    m_periodicSend = !m_periodicSend;
    m_periodicTicks = 0;
    UpdateTick();
}

void CtrlWin::PeriodicSendStep()
{
    if (m_periodicSend && m_periodicTicks == 0) {
        const SendTarget target = GetSendSocket();
        if (target)
            SendMessageText(target);
        else
            wxLogMessage("Connection not established");
    }
    m_periodicTicks = (m_periodicTicks + 1) % kTicksPerSend;
}

void CtrlWin::OnMessageBoxAsLine(wxCommandEvent& /*event*/)
{
    m_messageBoxAsLine = GetMenuBar()->IsChecked(ID_MENU_MESSAGE_BOX_AS_LINE);
}
