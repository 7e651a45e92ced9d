// Reading the addresses of this host's network interfaces from the system.
#include "InterfaceList.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace {

// Copied out rather than cast, since both systems' lists only promise a
// sockaddr.
std::string NumericText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const char* written = nullptr;
    // The callers pass only addresses that IsInternetAddress let through, so whatever is not IPv4
    // here is IPv6. The one text buffer is long enough for both.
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

// Null counts as no, since getifaddrs lists an interface without an address with a null pointer.
// Entries of other families, which it also lists, are passed over too.
bool IsInternetAddress(const sockaddr* address)
{
    return address && (address->sa_family == AF_INET || address->sa_family == AF_INET6);
}

} // namespace

#ifdef _WIN32

namespace {

// The adapter's name as the user knows it ("Ethernet", "Wi-Fi"), in UTF-8.
std::string FriendlyName(const IP_ADAPTER_ADDRESSES& adapter)
{
    if (!adapter.FriendlyName)
        return adapter.AdapterName ? adapter.AdapterName : "";
    // This first call only measures, counting the terminating zero: "Wi-Fi" gives 6, an empty name
    // 1 and a failure 0. So 1 or less means there is no name to convert.
    const int size = WideCharToMultiByte(CP_UTF8, 0, adapter.FriendlyName, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return "";
    std::string name(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, adapter.FriendlyName, -1, name.data(), size, nullptr, nullptr);
    name.pop_back(); // the terminating zero
    return name;
}

// Asks for the list until the buffer is large enough: an adapter can come
// up between asking for the size and reading.
bool ReadAdapterList(std::vector<unsigned char>& buffer)
{
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size);
        auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
        // When the buffer is too small, the call writes the size it needs into `size`, and the
        // next turn resizes to that. The four attempts keep a list that goes on growing from
        // holding the loop forever.
        const ULONG result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, adapters, &size);
        if (result == ERROR_SUCCESS)
            return true;
        // Having no addresses is a success: ReadInterfaceAddresses turns the cleared buffer into a
        // null list, which gives no entries.
        if (result == ERROR_NO_DATA) {
            buffer.clear();
            return true;
        }
        if (result != ERROR_BUFFER_OVERFLOW)
            return false;
    }
    return false;
}

} // namespace

// Makes one entry per unicast address, so an adapter with an IPv4 and an IPv6 address gives two
// entries with the same name. Adapters that are down are kept and marked, as OrderHostAddresses
// does the leaving out.
std::vector<InterfaceAddress> AdapterEntries(const IP_ADAPTER_ADDRESSES* adapters)
{
    std::vector<InterfaceAddress> entries;
    for (const IP_ADAPTER_ADDRESSES* adapter = adapters; adapter; adapter = adapter->Next) {
        const std::string name = FriendlyName(*adapter);
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (!IsInternetAddress(address))
                continue;
            entries.push_back({name, address->sa_family, NumericText(address),
                               adapter->OperStatus == IfOperStatusUp,
                               adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK});
        }
    }
    return entries;
}

bool ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    // Kept as bytes: the list's entries point into the same buffer.
    std::vector<unsigned char> buffer;
    if (!ReadAdapterList(buffer))
        return false;
    // Reached only after a successful read, so a failure leaves the caller's list as it was.
    addresses =
        AdapterEntries(buffer.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()));
    return true;
}

#else

// The system's list already has one element per address, so an interface's name and flags repeat
// in it and a single loop is enough. A null list gives no entries.
std::vector<InterfaceAddress> InterfaceEntries(const ifaddrs* list)
{
    std::vector<InterfaceAddress> entries;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!IsInternetAddress(entry->ifa_addr))
            continue;
        entries.push_back({entry->ifa_name ? entry->ifa_name : "", entry->ifa_addr->sa_family,
                           NumericText(entry->ifa_addr), (entry->ifa_flags & IFF_UP) != 0,
                           (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    return entries;
}

bool ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    addresses = InterfaceEntries(list);
    // The entries hold their own copies of the names and address texts, so nothing points into the
    // list any more.
    freeifaddrs(list);
    return true;
}

#endif
