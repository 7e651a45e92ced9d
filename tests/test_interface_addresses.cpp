// Which interface addresses the "Server IP" choice offers, and in what order,
// and how the system's own list becomes those entries. The addresses are
// documentation and private ranges; nothing here touches the network except
// reading this host's own list.
#include "net/InterfaceList.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Checks the two steps that lead from the system's list of interfaces to the addresses a server
// may be offered on. OrderHostAddresses is tested alone, with entries made by Up, Down and
// Loopback. For the step before it, NativeList builds the system's own linked structures from
// plain Nic descriptions and sends them through the program's conversion, with one half for
// Windows and one for the other systems. The last test joins both steps on the real list of this
// host.
InterfaceAddress Up(const char* name, int family, const char* address)
{
    return {name, family, address, true, false};
}

// The last two values are the up and loopback flags; this differs from Up in the first of them
// alone.
InterfaceAddress Down(const char* name, int family, const char* address)
{
    return {name, family, address, false, false};
}

InterfaceAddress Loopback(int family, const char* address)
{
    return {"lo", family, address, true, true};
}

} // namespace

TEST(InterfaceAddressOrder, Cases)
{
    // The order has four groups: IPv4, IPv4 loopback, IPv6, IPv6 loopback, and within a group the
    // list's order stays. Link-local IPv6 is fe80::/10, which reaches up to febf, so febf::1 is
    // dropped and fec0::1 is kept. An address whose text does not fit its family is dropped too.
    const struct
    {
        const char* what;
        std::vector<InterfaceAddress> interfaces;
        // In the spelling the program gives out, not the one put in: 2001:0DB8:0000:0000::0001
        // comes back as 2001:db8::1, which is also how the repeat is recognized.
        std::vector<std::string> offered;
    } cases[] = {
        {"loopback only", {Loopback(AF_INET, "127.0.0.1"), Loopback(AF_INET6, "::1")}, {"127.0.0.1", "::1"}},
        {"a loopback address counts as one on any interface",
         {Up("eth0", AF_INET6, "::1"), Up("eth0", AF_INET, "127.0.1.1"), Up("eth0", AF_INET, "192.0.2.10")},
         {"192.0.2.10", "127.0.1.1", "::1"}},
        {"IPv4 then IPv6, each non-loopback first, each in list order",
         {Loopback(AF_INET6, "::1"), Up("wlan0", AF_INET6, "2001:db8::20"), Loopback(AF_INET, "127.0.0.1"),
          Up("eth0", AF_INET6, "fd12:3456:789a::10"), Up("eth0", AF_INET, "192.0.2.10"),
          Up("wlan0", AF_INET, "198.51.100.7"), Up("tun0", AF_INET, "10.8.0.2")},
         {"192.0.2.10", "198.51.100.7", "10.8.0.2", "127.0.0.1", "2001:db8::20", "fd12:3456:789a::10",
          "::1"}},
        {"IPv6 link-local left out, IPv4 link-local kept",
         {Up("eth0", AF_INET6, "fe80::a00:27ff:fe4e:66a1"), Up("eth0", AF_INET6, "febf::1"),
          Up("eth0", AF_INET6, "fec0::1"), Loopback(AF_INET, "127.0.0.1"),
          Up("eth0", AF_INET, "169.254.10.20")},
         {"169.254.10.20", "127.0.0.1", "fec0::1"}},
        {"interfaces that are down left out",
         {Down("eth1", AF_INET, "192.0.2.30"), Up("eth0", AF_INET, "192.0.2.10"),
          Down("eth1", AF_INET6, "2001:db8::30"), Down("lo", AF_INET, "127.0.0.1")},
         {"192.0.2.10"}},
        {"repeats left out, in whatever spelling",
         {Up("eth0", AF_INET, "192.0.2.10"), Up("eth0", AF_INET6, "2001:0DB8:0000:0000::0001"),
          Up("eth1", AF_INET, "192.0.2.10"), Up("eth1", AF_INET6, "2001:db8::1"),
          Loopback(AF_INET, "192.0.2.10")},
         {"192.0.2.10", "2001:db8::1"}},
        {"nothing listed", {}, {}},
        {"nothing usable",
         {Down("eth0", AF_INET, "192.0.2.10"), Up("eth0", AF_INET6, "fe80::1"), Up("eth0", AF_INET, ""),
          Up("eth0", AF_INET, "2001:db8::1"), Up("eth0", AF_INET6, "192.0.2.10"),
          Up("eth0", AF_UNIX, "192.0.2.10")},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderHostAddresses(c.interfaces), c.offered) << c.what;
}

namespace {

// One interface (on Windows, one adapter) as a test describes it; a null
// address stands for an entry the system lists without one.
struct Nic
{
    const char* name;
    bool up;
    bool loopback;
    std::vector<const char*> addresses;
};

// Tries the text as IPv4 and then as IPv6, and sets the family only when it was read. Text that is
// neither leaves the family at zero, AF_UNSPEC.
sockaddr_storage SocketAddress(const char* text)
{
    sockaddr_storage storage{};
    // Two views of the same storage, which is large enough and aligned for both kinds of address.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1)
        v4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1)
        v6->sin6_family = AF_INET6;
    return storage;
}

// The list the system itself would give for `nics`, built by hand and put
// through the program's conversion.
class NativeList
{
public:
    // The entries hold pointers into this object's own deques and to the names in `nics`, so a
    // copy would still point into the original, and the names must outlive the list.
    explicit NativeList(const std::vector<Nic>& nics);
    std::vector<InterfaceAddress> Converted() const;

private:
    // Deques: the list's entries point at each other and at these.
    std::deque<sockaddr_storage> m_addresses;
#ifdef _WIN32
    // Adding at the end of a deque leaves references to its elements valid, so pointers taken
    // while the list grows stay good. A vector would move its elements.
    std::deque<IP_ADAPTER_ADDRESSES> m_adapters;
    std::deque<IP_ADAPTER_UNICAST_ADDRESS> m_unicasts;
    std::deque<std::wstring> m_names;
#else
    std::deque<ifaddrs> m_entries;
#endif
};

#ifdef _WIN32
NativeList::NativeList(const std::vector<Nic>& nics)
{
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const Nic& nic : nics) {
        IP_ADAPTER_ADDRESSES& adapter = m_adapters.emplace_back();
        // Zeroing also sets the Next and FirstUnicastAddress pointers to null, which ends both
        // lists wherever nothing is linked in later.
        std::memset(&adapter, 0, sizeof adapter);
        m_names.emplace_back(nic.name, nic.name + std::strlen(nic.name)); // ASCII names only
        adapter.FriendlyName = m_names.back().data();
        adapter.OperStatus = nic.up ? IfOperStatusUp : IfOperStatusDown;
        adapter.IfType = nic.loopback ? IF_TYPE_SOFTWARE_LOOPBACK : IF_TYPE_ETHERNET_CSMACD;
        // Null until the adapter has its first address. That one is hung on FirstUnicastAddress,
        // and each later one on the Next of the one before.
        IP_ADAPTER_UNICAST_ADDRESS* last = nullptr;
        for (const char* text : nic.addresses) {
            IP_ADAPTER_UNICAST_ADDRESS& unicast = m_unicasts.emplace_back();
            std::memset(&unicast, 0, sizeof unicast);
            // Without a text the entry stays in the chain with a null socket address, which the
            // conversion has to pass over.
            if (text) {
                m_addresses.push_back(SocketAddress(text));
                unicast.Address.lpSockaddr = reinterpret_cast<sockaddr*>(&m_addresses.back());
                unicast.Address.iSockaddrLength = sizeof(sockaddr_storage);
            }
            (last ? last->Next : adapter.FirstUnicastAddress) = &unicast;
            last = &unicast;
        }
        // The first adapter has no predecessor; Converted hands it out as the head of the list.
        if (previous)
            previous->Next = &adapter;
        previous = &adapter;
    }
}

std::vector<InterfaceAddress> NativeList::Converted() const
{
    // Calling front() on an empty deque is undefined, so an empty list is passed as null.
    return AdapterEntries(m_adapters.empty() ? nullptr : &m_adapters.front());
}
#else
NativeList::NativeList(const std::vector<Nic>& nics)
{
    ifaddrs* previous = nullptr;
    for (const Nic& nic : nics) {
        // Here the system's list has one entry per address, with the name and flags repeated: an
        // interface with three addresses gives three entries in a row. One without addresses gives
        // none.
        for (const char* text : nic.addresses) {
            ifaddrs& entry = m_entries.emplace_back();
            entry = {};
            // ifa_name is a pointer to non-const char, hence the cast. It points at the test's own
            // text and is not a copy.
            entry.ifa_name = const_cast<char*>(nic.name);
            entry.ifa_flags = 0;
            if (nic.up)
                entry.ifa_flags |= IFF_UP;
            if (nic.loopback)
                entry.ifa_flags |= IFF_LOOPBACK;
            // A null text leaves ifa_addr null, as getifaddrs does for an interface without an
            // address.
            if (text) {
                m_addresses.push_back(SocketAddress(text));
                entry.ifa_addr = reinterpret_cast<sockaddr*>(&m_addresses.back());
            }
            if (previous)
                previous->ifa_next = &entry;
            previous = &entry;
        }
    }
}

std::vector<InterfaceAddress> NativeList::Converted() const
{
    return InterfaceEntries(m_entries.empty() ? nullptr : &m_entries.front());
}
#endif

std::vector<std::string> Texts(const std::vector<InterfaceAddress>& entries)
{
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const InterfaceAddress& entry : entries)
        texts.push_back(entry.interfaceName + " " + (entry.family == AF_INET ? "v4 " : "v6 ") +
                        entry.address + (entry.up ? " up" : " down") + (entry.loopback ? " loopback" : ""));
    return texts;
}

} // namespace

// The same interfaces give the same entries whichever system lists them.
TEST(InterfaceList, SystemListBecomesEntries)
{
    const struct
    {
        const char* what;
        std::vector<Nic> nics;
        // One table serves both builds of NativeList. The interface "idle" has only a null address
        // and so leaves no line at all.
        std::vector<std::string> entries;
    } cases[] = {
        {"nothing listed", {}, {}},
        {"a loopback interface with both families",
         {{"lo", true, true, {"127.0.0.1", "::1"}}},
         {"lo v4 127.0.0.1 up loopback", "lo v6 ::1 up loopback"}},
        {"interfaces in list order, their state kept, entries without an address left out",
         {{"eth0", true, false, {"192.0.2.10", nullptr, "2001:db8::10"}},
          {"wlan0", false, false, {"198.51.100.7"}},
          {"idle", true, false, {nullptr}},
          {"lo", true, true, {"127.0.0.1"}}},
         {"eth0 v4 192.0.2.10 up", "eth0 v6 2001:db8::10 up", "wlan0 v4 198.51.100.7 down",
          "lo v4 127.0.0.1 up loopback"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(NativeList(c.nics).Converted()), c.entries) << c.what;
}

// This host's own list, read for real, offers the IPv4 loopback address, so
// a server on this machine is always possible.
TEST(InterfaceList, ThisHostOffersLoopback)
{
    std::vector<InterfaceAddress> interfaces;
    ASSERT_TRUE(ReadInterfaceAddresses(interfaces));
    const std::vector<std::string> offered = OrderHostAddresses(interfaces);
    // Needs a host whose loopback interface is up with its IPv4 address; the message lists what
    // was offered instead.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "127.0.0.1"), offered.end())
        << ::testing::PrintToString(offered);
}
