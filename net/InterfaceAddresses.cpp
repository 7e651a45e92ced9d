// Which interface addresses the "Server IP" choice offers, and in what order.
// A device on the bench reaches this host on a non-loopback address, most
// often over IPv4, so those come first and the first one is preselected.
#include "InterfaceAddresses.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Room for the bytes of either family.
using AddressBytes = unsigned char[16];

// The groups in the order offered; a group's number is its rank.
enum Rank
{
    kIpv4 = 0,
    kIpv4Loopback = 1,
    kIpv6 = 2,
    kIpv6Loopback = 3,
    kLeftOut = 4,
};

bool Parse(const InterfaceAddress& entry, AddressBytes& bytes)
{
    return (entry.family == AF_INET || entry.family == AF_INET6) &&
           inet_pton(entry.family, entry.address.c_str(), bytes) == 1;
}

std::string CanonicalText(int family, const AddressBytes& bytes)
{
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(family, bytes, text, sizeof text) ? std::string(text) : std::string();
}

bool IsLoopbackAddress(int family, const AddressBytes& bytes)
{
    if (family == AF_INET)
        return bytes[0] == 127;
    static const AddressBytes kIpv6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(bytes, kIpv6Loopback, sizeof kIpv6Loopback) == 0;
}

bool IsIpv6LinkLocal(const AddressBytes& bytes)
{
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

Rank RankOf(const InterfaceAddress& entry, const AddressBytes& bytes)
{
    if (!entry.up)
        return kLeftOut;
    const bool loopback = entry.loopback || IsLoopbackAddress(entry.family, bytes);
    if (entry.family == AF_INET)
        return loopback ? kIpv4Loopback : kIpv4;
    if (IsIpv6LinkLocal(bytes))
        return kLeftOut;
    return loopback ? kIpv6Loopback : kIpv6;
}

// The offered addresses with their ranks, in list order.
std::vector<std::pair<Rank, std::string>> RankedOffers(const std::vector<InterfaceAddress>& addresses)
{
    std::vector<std::pair<Rank, std::string>> offers;
    for (const InterfaceAddress& entry : addresses) {
        AddressBytes bytes;
        if (!Parse(entry, bytes))
            continue;
        const Rank rank = RankOf(entry, bytes);
        if (rank != kLeftOut)
            offers.emplace_back(rank, CanonicalText(entry.family, bytes));
    }
    return offers;
}

} // namespace

std::vector<std::string> OrderHostAddresses(const std::vector<InterfaceAddress>& addresses)
{
    std::vector<std::pair<Rank, std::string>> offers = RankedOffers(addresses);
    std::stable_sort(offers.begin(), offers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ordered;
    for (auto& offer : offers) {
        if (std::find(ordered.begin(), ordered.end(), offer.second) == ordered.end())
            ordered.push_back(std::move(offer.second));
    }
    return ordered;
}
