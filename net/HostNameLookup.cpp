/*
 * Resolves a name to IPv4 addresses and appends them as dotted text. LookUpHostNameAddresses reads
 * the host's own name and passes it to LookUpNameAddresses, which can also be called directly and
 * so starts the socket layer for itself.
 */
#include "HostNameLookup.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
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

bool LookUpHostNameAddresses(std::vector<std::string>& addresses)
{
    SocketLayer layer;
    if (!layer.started)
        return false;
    char name[80] = {};
    // Offering one byte less than the buffer keeps its last byte zero, which ends even a name that
    // fills the rest.
    if (gethostname(name, sizeof name - 1) != 0)
        return false;
    return LookUpNameAddresses(name, addresses);
}

bool LookUpNameAddresses(const char* name, std::vector<std::string>& addresses)
{
    SocketLayer layer;
    if (!layer.started)
        return false;
    const hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET)
        return false;
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        in_addr address;
        std::memcpy(&address, *entry, sizeof address);
        // inet_ntoa reuses its storage, so the text is copied before the next turn.
        const char* dotted = inet_ntoa(address);
        addresses.emplace_back(dotted ? dotted : "");
    }
    return true;
}
