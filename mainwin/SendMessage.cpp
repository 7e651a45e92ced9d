// Sending the text of the message box, once or once a second.
#include "CtrlWin.h"

#include <wx/log.h>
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
    wxLogMessage("%s", ">> " + (m_showHex && !bytes.empty() ? DataText(bytes) : text));
    if (bytes.empty()) {
        wxLogMessage("%s", wxString(target.writeErrorLine) +
                               ": the message cannot be written in this system's character set");
        return;
    }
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
