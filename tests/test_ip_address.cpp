// Numeric addresses of both families, and the "address:port" form shown in
// the log and the status bar.
#include "net/IpAddress.h"

#include <gtest/gtest.h>

TEST(IpAddress, NumericTextOnlyNeverANameAndBracketsOnlyForIpv6)
{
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
        {"", false, IpAddress::Family::none, ""},
    };
    for (const auto& c : cases) {
        IpAddress address;
        EXPECT_EQ(IpAddress::FromText(c.text, address), c.numeric) << c.text;
        EXPECT_EQ(address.family(), c.family) << c.text;
        EXPECT_EQ(address.Text(), c.canonical) << c.text;
    }
}

TEST(IpAddress, HostAndPortPutsIpv6InBrackets)
{
    EXPECT_EQ(HostAndPort("127.0.0.1", "3000"), "127.0.0.1:3000");
    EXPECT_EQ(HostAndPort("::1", "3000"), "[::1]:3000");
    EXPECT_EQ(HostAndPort("[::1]", "3000"), "[::1]:3000");
    EXPECT_EQ(HostAndPort("localhost", "http"), "localhost:http");
    EXPECT_EQ(HostAndPort("", "port?"), ":port?") << "texts the user typed stay as typed";
}

TEST(IpAddress, ToolkitAddressesCarryTheAddressAndPort)
{
    for (const char* text : {"127.0.0.2", "::1"}) {
        IpAddress address;
        ASSERT_TRUE(IpAddress::FromText(text, address));
        const std::unique_ptr<wxIPaddress> wx = address.ToWx(4321);
        ASSERT_NE(wx, nullptr);
        IpAddress back;
        unsigned short port = 0;
        ASSERT_TRUE(IpAddress::FromWx(*wx, back, port)) << text;
        EXPECT_TRUE(back == address) << text;
        EXPECT_EQ(port, 4321) << text;
    }
}
