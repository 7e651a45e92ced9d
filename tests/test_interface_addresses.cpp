// Which interface addresses the "Server IP" choice offers, and in what order.
// The addresses are documentation and private ranges; nothing here touches
// the network.
#include "net/InterfaceAddresses.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

InterfaceAddress Up(const char* name, int family, const char* address)
{
    return {name, family, address, true, false};
}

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
    const struct
    {
        const char* what;
        std::vector<InterfaceAddress> interfaces;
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

#ifndef _WIN32
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

// The system's list as getifaddrs gives it, built by hand: every IPv4 and
// IPv6 entry comes out, with its name and flags, and nothing else does.
TEST(InterfaceList, ConversionKeepsBothFamiliesInTheSystemsOrder)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.10", &v4.sin_addr);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::7", &v6.sin6_addr);
    sockaddr other{};
    other.sa_family = AF_UNIX;

    char eth0[] = "eth0";
    char lo[] = "lo";
    ifaddrs entries[4] = {};
    entries[0] = {&entries[1], eth0, IFF_UP, reinterpret_cast<sockaddr*>(&v6), nullptr, {nullptr}, nullptr};
    entries[1] = {&entries[2], eth0, 0, &other, nullptr, {nullptr}, nullptr};
    entries[2] = {&entries[3], lo,     IFF_UP | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4), nullptr,
                  {nullptr},   nullptr};
    entries[3] = {nullptr, eth0, IFF_UP, nullptr, nullptr, {nullptr}, nullptr}; // no address at all

    const std::vector<InterfaceAddress> got = InterfaceAddressesFrom(entries);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].interfaceName, "eth0");
    EXPECT_EQ(got[0].family, AF_INET6);
    EXPECT_EQ(got[0].address, "2001:db8::7");
    EXPECT_TRUE(got[0].up);
    EXPECT_FALSE(got[0].loopback);
    EXPECT_EQ(got[1].interfaceName, "lo");
    EXPECT_EQ(got[1].family, AF_INET);
    EXPECT_EQ(got[1].address, "192.0.2.10");
    EXPECT_TRUE(got[1].loopback);
}
#endif
