// The client role's host-name lookups on their own: an answer that comes
// after a newer lookup was started is dropped, never taken for the newer
// one's, whatever order the answers come in.
#include "Harness.h"
#include "net/Resolver.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>

TEST(ClientRoleLookups, AnAnswerOvertakenByANewerLookupIsDropped)
{
    // Each name's answer waits until the test lets it go.
    struct Held
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> answered{false};
        std::string address;
    };
    auto names = std::make_shared<std::map<std::string, Held>>();
    (*names)["old-name.invalid"].address = "127.0.0.1";
    (*names)["new-name.invalid"].address = "127.0.0.2";
    Resolver resolver;
    resolver.SetLookUp([names](const std::string& host) {
        Held& held = names->at(host);
        held.released.wait();
        IpAddress address;
        IpAddress::FromText(held.address, address);
        held.answered = true;
        return std::vector<IpAddress>{address};
    });

    std::vector<std::string> told; // "name: address", as each done saw it
    const auto done = [&told](const char* name) {
        return [&told, name](const std::vector<IpAddress>& addresses) {
            told.push_back(std::string(name) + ": " + (addresses.empty() ? "" : addresses[0].Text()));
        };
    };
    resolver.Start("old-name.invalid", done("old"));
    resolver.Start("new-name.invalid", done("new"));
    EXPECT_TRUE(resolver.Busy());

    (*names)["old-name.invalid"].release.set_value();
    ASSERT_TRUE(PumpUntil([&] { return (*names)["old-name.invalid"].answered.load(); }));
    PumpFor(200); // its answer arrives meanwhile, and must change nothing
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(resolver.Busy()) << "the newer lookup is still under way";

    (*names)["new-name.invalid"].release.set_value();
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"new: 127.0.0.2"});
    EXPECT_FALSE(resolver.Busy());
}
