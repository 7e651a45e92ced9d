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
