// Numeric addresses of both families, and the "address:port" form shown in
// the log and the status bar.
#include "net/IpAddress.h"

#include <gtest/gtest.h>

// FromText's result, the family and the text are checked together for each row, so a refused text
// must also leave the address at Family::none with an empty Text().
TEST(IpAddress, NumericTextOnlyNeverANameAndBracketsOnlyForIpv6)
{
    // Accepted text comes back in one canonical form: "2001:DB8:0:0::1" turns into "2001:db8::1",
    // lower case with the run of zeros shortened. Brackets must come as a pair around an IPv6
    // address, and a zone needs at least one character after the "%" and an IPv6 address before
    // it.
    const struct
    {
        const char* text;
        bool numeric;
        IpAddress::Family family;
        const char* canonical;
    } cases[] = {
        {"127.0.0.1", true, IpAddress::Family::v4, "127.0.0.1"},
        {"192.0.2.255", true, IpAddress::Family::v4, "192.0.2.255"},
        {"::1", true, IpAddress::Family::v6, "::1"},
        {"[::1]", true, IpAddress::Family::v6, "::1"},
        {"2001:DB8:0:0::1", true, IpAddress::Family::v6, "2001:db8::1"},
        {"[127.0.0.1]", false, IpAddress::Family::none, ""},
        {"localhost", false, IpAddress::Family::none, ""},
        {"256.0.0.1", false, IpAddress::Family::none, ""},
        {"[::1", false, IpAddress::Family::none, ""},
        {"fe80::1%eth0", true, IpAddress::Family::v6, "fe80::1%eth0"},
        {"[fe80::0:1%2]", true, IpAddress::Family::v6, "fe80::1%2"},
        {"fe80::1%", false, IpAddress::Family::none, ""},
        {"127.0.0.1%lo", false, IpAddress::Family::none, ""},
        {"", false, IpAddress::Family::none, ""},
    };
    for (const auto& c : cases) {
        // A fresh object per row, so that a refused row cannot pass or fail on what the row before
        // it left behind.
        IpAddress address;
        EXPECT_EQ(IpAddress::FromText(c.text, address), c.numeric) << c.text;
        EXPECT_EQ(address.family(), c.family) << c.text;
        EXPECT_EQ(address.Text(), c.canonical) << c.text;
    }
}

// HostAndPort takes both parts as text, so a service name such as "http" passes through unchanged.
// The brackets keep the port's colon apart from those of the address, and a host that already has
// them gets no second pair.
TEST(IpAddress, HostAndPortPutsIpv6InBrackets)
{
    EXPECT_EQ(HostAndPort("127.0.0.1", "3000"), "127.0.0.1:3000");
    EXPECT_EQ(HostAndPort("::1", "3000"), "[::1]:3000");
    EXPECT_EQ(HostAndPort("[::1]", "3000"), "[::1]:3000");
    EXPECT_EQ(HostAndPort("fe80::1%eth0", "3000"), "[fe80::1%eth0]:3000");
    EXPECT_EQ(HostAndPort("[fe80::1%2]", "3000"), "[fe80::1%2]:3000");
    EXPECT_EQ(HostAndPort("localhost", "http"), "localhost:http");
    EXPECT_EQ(HostAndPort("", "port?"), ":port?") << "texts the user typed stay as typed";
}

TEST(IpAddress, ToolkitAddressesCarryTheAddressAndPort)
{
    for (const char* text : {"127.0.0.2", "::1"}) {
        IpAddress address;
        ASSERT_TRUE(IpAddress::FromText(text, address));
        // The caller owns the returned object; a null pointer means that no address could be made,
        // hence the check before it is dereferenced.
        const std::unique_ptr<wxIPaddress> wx = address.ToWx(4321);
        ASSERT_NE(wx, nullptr);
        IpAddress back;
        unsigned short port = 0;
        ASSERT_TRUE(IpAddress::FromWx(*wx, back, port)) << text;
        EXPECT_TRUE(back == address) << text;
        EXPECT_EQ(port, 4321) << text;
    }
}

#ifndef _WIN32
#include "net/Resolver.h"

#include <net/if.h>
#include <netinet/in.h>

// A zone, by name or by index, reaches the toolkit's address as the
// interface's index, and comes back as the interface's name; the system's
// resolver keeps it too. The loopback interface stands for any other.
TEST(IpAddress, ZonesAreKeptThroughTheLookupAndIntoTheToolkitAddress)
{
    const unsigned index = if_nametoindex("lo");
    // if_nametoindex gives 0 when there is no such interface, so 0 can never pass for a real index
    // below.
    if (index == 0)
        GTEST_SKIP() << "no interface named lo";
    // With index 1 the second text is "[fe80::1%1]"; both spellings must lead to the same scope id
    // and the same final text.
    for (const std::string& typed : {std::string("fe80::1%lo"), "[fe80::1%" + std::to_string(index) + "]"}) {
        SCOPED_TRACE(typed);
        IpAddress address;
        ASSERT_TRUE(IpAddress::FromText(typed, address));
        const std::unique_ptr<wxIPaddress> wx = address.ToWx(3000);
        ASSERT_NE(wx, nullptr);
        const auto* raw = reinterpret_cast<const sockaddr_in6*>(wx->GetAddressData());
        ASSERT_EQ(raw->sin6_family, AF_INET6);
        EXPECT_EQ(raw->sin6_scope_id, index);
        sockaddr_storage system;
        // The return value is the length of the structure filled in, and 0 when the address cannot
        // be converted, as with the unknown zone below.
        ASSERT_EQ(address.ToSockaddr(3000, system), static_cast<int>(sizeof(sockaddr_in6)));
        EXPECT_EQ(reinterpret_cast<const sockaddr_in6*>(&system)->sin6_scope_id, index)
            << "the UDP sockets' form";
        IpAddress back;
        unsigned short port = 0;
        ASSERT_TRUE(IpAddress::FromWx(*wx, back, port));
        EXPECT_EQ(back.Text(), "fe80::1%lo");
        EXPECT_EQ(BracketedAddress(back, port), "[fe80::1%lo]:3000");
    }
    const std::vector<IpAddress> resolved = Resolver::SystemLookUp("fe80::1%lo");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].zone(), "lo");

    IpAddress unknown;
    // Parsing does not ask the system about the zone, so this succeeds; the refusal comes at
    // conversion.
    ASSERT_TRUE(IpAddress::FromText("fe80::1%no-such-zone", unknown));
    EXPECT_EQ(unknown.ToWx(3000), nullptr) << "a zone the system does not know makes no address";
    sockaddr_storage none;
    EXPECT_EQ(unknown.ToSockaddr(3000, none), 0);
}
#endif
