// The host's own addresses, offered in the "Server IP" choice: those of its
// network interfaces where the system lists them, else those its host name
// resolves to.
#include "CtrlWin.h"

#include <cstring>

#ifdef __WINDOWS__
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

namespace {

#ifdef __WINDOWS__
// Windows needs its socket layer started around the lookup.
struct SocketLayer
{
    bool started;
    SocketLayer()
    {
        WSADATA data;
        started = WSAStartup(0x0101, &data) == 0;
    }
    ~SocketLayer() { WSACleanup(); }
};
#else
struct SocketLayer
{
    bool started = true;
};
#endif

} // namespace

// Runs once, during start-up and before the event loop, and only when the
// interfaces cannot be read: the lookup may wait on the resolver.
bool CtrlWin::LookUpHostAddresses(wxArrayString& addresses)
{
    SocketLayer layer;
    if (!layer.started)
        return false;
    char name[80] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return false;
    const hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET)
        return false;
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        in_addr address;
        std::memcpy(&address, *entry, sizeof address);
        const char* dotted = inet_ntoa(address);
        addresses.Add(dotted ? wxString(dotted) : wxString());
    }
    return true;
}

bool CtrlWin::ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    return ReadInterfaceAddresses(addresses);
}

// The interfaces come first because the host name often maps to a loopback
// address only (127.0.1.1 on Debian), which no device on the bench reaches.
// Falls back to the dotted text of the host's full name when neither finds
// anything, so the list is never empty.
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
