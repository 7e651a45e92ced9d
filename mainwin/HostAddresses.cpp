// The host's own addresses, offered in the "Server IP" choice: those of its
// network interfaces where the system lists them, else those its host name
// resolves to.
#include "CtrlWin.h"

#include "../net/HostNameLookup.h"

#include <wx/log.h>

// Only asked when the interfaces cannot be read or offer nothing. The name
// server may take its whole time-out to answer, so the lookup runs on a
// worker thread while the window starts and runs with the loopback address.
CtrlWin::HostLookUp CtrlWin::HostAddressLookUp() const
{
    return [] {
        std::vector<std::string> found;
        if (!LookUpHostNameAddresses(found))
            found.clear();
        return found;
    };
}

bool CtrlWin::ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    return ReadInterfaceAddresses(addresses);
}

// The interfaces come first because the host name often maps to a loopback
// address only (127.0.1.1 on Debian), which no device on the bench reaches.
wxArrayString CtrlWin::GetNetworkAddresses()
{
    wxArrayString addresses;
    std::vector<InterfaceAddress> interfaces;
    if (ListInterfaceAddresses(interfaces)) {
        for (const std::string& address : OrderHostAddresses(interfaces))
            addresses.Add(wxString::FromUTF8(address));
    }
    return addresses;
}

void CtrlWin::LogHostAddresses() const
{
    wxLogMessage("IPs in host:");
    for (const wxString& ip : m_hostIps)
        wxLogMessage("%s", ip);
}

void CtrlWin::TakeFirstHostAddress()
{
    IpAddress first;
    if (IpAddress::FromText(m_hostIps[0].utf8_string(), first))
        m_hostIp = wxString::FromUTF8(first.Text());
    else
        wxLogMessage("%s", "Error in setting server ip address: " + m_hostIps[0]);
}

void CtrlWin::StartHostLookUp()
{
    m_lookingUpHost = true;
    m_hostLookUp.Run<std::vector<std::string>>(
        HostAddressLookUp(), [this](const std::vector<std::string>& found) { OnHostAddressesFound(found); });
}

// A failed lookup leaves the loopback address offered, as if none had been
// made. Found addresses replace it, but nothing the user chose since: Client
// IP moves only while it still holds the loopback address and no role runs,
// and a running role's Server IP stays selected where the list has it, so
// that listening again after a client leaves keeps its address.
void CtrlWin::OnHostAddressesFound(const std::vector<std::string>& found)
{
    m_lookingUpHost = false;
    if (found.empty())
        return;
    const bool idle = m_connectButton->IsEnabled();
    const wxString selected = m_serverIpChoice->GetStringSelection();
    m_hostIps.Clear();
    for (const std::string& address : found)
        m_hostIps.Add(wxString::FromUTF8(address));
    m_serverIpChoice->Set(m_hostIps);
    const int kept = idle ? wxNOT_FOUND : m_serverIpChoice->FindString(selected, true);
    m_serverIpChoice->SetSelection(kept == wxNOT_FOUND ? 0 : kept);
    LogHostAddresses();
    if (idle && m_clientIpText->GetValue() == m_hostIp) {
        TakeFirstHostAddress();
        m_clientIpText->SetValue(m_hostIp);
    }
}

bool CtrlWin::SetAddressHost(wxIPV4address& address, const wxString& host)
{
    return !host.empty() && address.Hostname(host);
}
