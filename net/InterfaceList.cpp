// Reading the addresses of this host's network interfaces from the system.
#include "InterfaceAddresses.h"

#ifdef _WIN32

// Windows has no getifaddrs; there the host-name lookup, which the caller
// falls back to, already lists every adapter's addresses.
bool ReadInterfaceAddresses(std::vector<InterfaceAddress>& /*addresses*/)
{
    return false;
}

#else

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// Copied out rather than cast, since the list only promises a sockaddr.
std::string NumericText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const char* written = nullptr;
    if (address->sa_family == AF_INET) {
        sockaddr_in ipv4;
        std::memcpy(&ipv4, address, sizeof ipv4);
        written = inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
    } else {
        sockaddr_in6 ipv6;
        std::memcpy(&ipv6, address, sizeof ipv6);
        written = inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
    }
    return written ? std::string(written) : std::string();
}

bool IsInternetAddress(const sockaddr* address)
{
    return address && (address->sa_family == AF_INET || address->sa_family == AF_INET6);
}

} // namespace

std::vector<InterfaceAddress> InterfaceAddressesFrom(const ifaddrs* list)
{
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!IsInternetAddress(entry->ifa_addr))
            continue;
        addresses.push_back({entry->ifa_name ? entry->ifa_name : "", entry->ifa_addr->sa_family,
                             NumericText(entry->ifa_addr), (entry->ifa_flags & IFF_UP) != 0,
                             (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    return addresses;
}

bool ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    addresses = InterfaceAddressesFrom(list);
    freeifaddrs(list);
    return true;
}

#endif
