// The host's own addresses, offered in the "Server IP" choice: those of its
// network interfaces where the system lists them, else those its host name
// resolves to.
#include "CtrlWin.h"

#include "../net/HostNameLookup.h"

// Runs once, during start-up and before the event loop, and only when the
// interfaces cannot be read: the lookup may wait on the resolver.
bool CtrlWin::LookUpHostAddresses(wxArrayString& addresses)
{
    std::vector<std::string> found;
    if (!LookUpHostNameAddresses(found))
        return false;
    for (const std::string& address : found)
        addresses.Add(wxString::FromUTF8(address));
    return true;
}

bool CtrlWin::ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    return ReadInterfaceAddresses(addresses);
}

// The interfaces come first because the host name often maps to a loopback
// address only (127.0.1.1 on Debian), which no device on the bench reaches.
// Falls back to the loopback address when neither finds anything, so the
// list is never empty.
wxArrayString CtrlWin::GetNetworkAddresses()
{
    wxArrayString addresses;
    std::vector<InterfaceAddress> interfaces;
    if (ListInterfaceAddresses(interfaces)) {
        for (const std::string& address : OrderHostAddresses(interfaces))
            addresses.Add(wxString::FromUTF8(address));
    }
    if (addresses.IsEmpty())
        LookUpHostAddresses(addresses);
    if (addresses.IsEmpty())
        addresses.Add(m_hostIp);
    return addresses;
}

bool CtrlWin::SetAddressHost(wxIPV4address& address, const wxString& host)
{
    return !host.empty() && address.Hostname(host);
}
