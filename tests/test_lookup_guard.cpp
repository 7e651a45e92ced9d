// The look-up guard every test process runs under: it answers what needs no
// name server, ends the process on anything else, and stands in for a slow
// name server where a test asks for one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The guard is in when its marker is found; the address sanitizer's own
// interceptors come first in a sanitized run and pass the calls on to it.
bool GuardLoaded()
{
    return dlsym(RTLD_DEFAULT, "quillon_lookup_guard_loaded") != nullptr;
}

class LookupGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("LD_PRELOAD"))
            GTEST_SKIP() << "run by hand: CTest preloads the guard";
        ASSERT_TRUE(GuardLoaded()) << "LD_PRELOAD is set, but without the look-up guard";
    }
};

int Forward(const char* name, int flags = 0)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, "80", &hints, &found);
    if (found)
        freeaddrinfo(found);
    return result;
}

sockaddr_in Ipv4(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

std::string NameOf(const char* ipv4, int flags = 0)
{
    const sockaddr_in address = Ipv4(ipv4);
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr,
                    0, flags) != 0)
        return "(failed)";
    return host;
}

// Sets an environment variable while it lives.
struct ScopedVariable
{
    std::string name;
    ScopedVariable(const char* variable, const char* value)
        : name(variable)
    {
        setenv(variable, value, 1);
    }
    ~ScopedVariable() { unsetenv(name.c_str()); }
};

} // namespace

TEST_F(LookupGuard, AnswersWhatNeedsNoNameServerAsTheSystemDoes)
{
    for (const char* name : {"localhost", "127.0.0.2", "::1", "fe80::1%1"}) {
        const int result = Forward(name);
        EXPECT_EQ(result, 0) << name << ": " << gai_strerror(result);
    }
    EXPECT_NE(Forward("fe80::1%no-such-zone"), 0) << "refused by the system, asking nobody";
    EXPECT_EQ(Forward("any.name.invalid", AI_NUMERICHOST), EAI_NONAME) << "numeric-only asks nobody";
    EXPECT_EQ(NameOf("127.0.0.1"), "localhost");
    EXPECT_EQ(NameOf("192.0.2.7", NI_NUMERICHOST), "192.0.2.7");
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    EXPECT_NE(gethostbyaddr(&loopback, sizeof loopback, AF_INET), nullptr);
    EXPECT_NE(gethostbyname("127.0.0.3"), nullptr);
}

// Each call that would reach the name server ends the process and names
// itself and its argument.
TEST_F(LookupGuard, EndsTheProcessOnAnyOtherLookup)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    in_addr other{};
    inet_pton(AF_INET, "127.0.0.2", &other);
    const struct
    {
        std::function<void()> call;
        const char* said;
    } cases[] = {
        {[] { Forward("name.invalid"); }, "getaddrinfo\\(\"name.invalid\"\\)"},
        {[] { gethostbyname("name.invalid"); }, "gethostbyname\\(\"name.invalid\"\\)"},
        // cppcheck-suppress gethostbyname2Called ; the guard's own form of it is under test
        {[] { gethostbyname2("name.invalid", AF_INET6); }, "gethostbyname2\\(\"name.invalid\"\\)"},
        {[&] { gethostbyaddr(&other, sizeof other, AF_INET); }, "gethostbyaddr\\(\"127.0.0.2\"\\)"},
        {[] { NameOf("127.0.0.2"); }, "getnameinfo\\(\"127.0.0.2\"\\)"},
        {[] {
             hostent entry;
             hostent* result = nullptr;
             char buffer[1024];
             int error = 0;
             gethostbyname_r("name.invalid", &entry, buffer, sizeof buffer, &result, &error);
         },
         "gethostbyname_r\\(\"name.invalid\"\\)"},
        {[&] {
             hostent entry;
             hostent* result = nullptr;
             char buffer[1024];
             int error = 0;
             gethostbyaddr_r(&other, sizeof other, AF_INET, &entry, buffer, sizeof buffer, &result, &error);
         },
         "gethostbyaddr_r\\(\"127.0.0.2\"\\)"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(c.call(), std::string("lookup guard: ") + c.said) << c.said;
}

TEST_F(LookupGuard, ASlowStandInWaitsAndThenFails)
{
    ScopedVariable slow("QUILLON_SLOW_LOOKUP", "127.0.0.3,slow.invalid");
    ScopedVariable wait("QUILLON_SLOW_LOOKUP_MS", "200");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NameOf("127.0.0.3"), "127.0.0.3") << "the numeric form, as when no name server answers";
    EXPECT_NE(Forward("slow.invalid"), 0);
    EXPECT_EQ(Forward("127.0.0.3"), 0) << "numeric text is never slow";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}
