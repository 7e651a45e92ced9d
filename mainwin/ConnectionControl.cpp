// Starting and stopping the engine's roles from the Mode controls, and the
// TLS settings they start with.
#include "CtrlWin.h"

#include "TlsSettingsDialog.h"

// While a role runs, only Disconnect, the Server IP choice and the sending
// controls stay usable; the role, its transport, address and ports are fixed.
void CtrlWin::EnableIdleControls(bool idle)
{
    m_connectButton->Enable(idle);
    m_disconnectButton->Enable(!idle);
    m_serverRadio->Enable(idle);
    m_clientRadio->Enable(idle);
    m_tcpRadio->Enable(idle);
    m_udpRadio->Enable(idle);
    m_tlsRadio->Enable(idle);
    m_clientIpText->Enable(idle);
    m_serverPortText->Enable(idle);
    m_clientPortText->Enable(idle);
}

Engine::Transport CtrlWin::SelectedTransport() const
{
    if (m_udpRadio && m_udpRadio->GetValue())
        return Engine::Transport::udp;
    if (m_tlsRadio && m_tlsRadio->GetValue())
        return Engine::Transport::tls;
    return Engine::Transport::tcp;
}

// A role that cannot start leaves the controls as they are for a running
// one, with the reason in the log: Disconnect brings them back.
void CtrlWin::OnConnect(wxCommandEvent& /*event*/)
{
    EnableIdleControls(false);
    if (m_serverRadio->GetValue()) {
        // The Server IP choice stays usable: a server that listens again
        // after its client left takes the address chosen then.
        m_engine.Listen([this] { return m_hostIps[m_serverIpChoice->GetSelection()]; },
                        m_serverPortText->GetValue(), SelectedTransport());
        return;
    }
    m_engine.Connect(m_clientIpText->GetValue(), m_clientPortText->GetValue(), SelectedTransport());
}

void CtrlWin::OnDisconnect(wxCommandEvent& /*event*/)
{
    m_engine.Disconnect();
    EnableIdleControls(true);
}

// The engine keeps the settings for the rest of the run and reads them when
// a role over TLS starts, so a role running now goes on as it began.
void CtrlWin::OnTlsSettings(wxCommandEvent& /*event*/)
{
    TlsSettingsDialog dialog(this, m_engine.GetTlsSettings());
    if (dialog.ShowModal() == wxID_OK)
        m_engine.SetTlsSettings(dialog.Settings());
}
