// Records of the received-data log file, built without a window.
#include "formats/LogRecord.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The date and time as the C library's "%c" gives them for that moment.
std::string CTimeText(time_t when)
{
    char text[128];
    // cppcheck-suppress localtimeCalled ; the test has one thread, and localtime_r is not everywhere
    std::tm local = *std::localtime(&when);
    std::strftime(text, sizeof text, "%c", &local);
    return text;
}

} // namespace

TEST(LogRecord, DateTimeSeparatorThenEveryByteOfTheBlock)
{
    const time_t when = 1516025007; // 15 January 2018
    const std::string stamp = CTimeText(when);
    const wxDateTime moment(when);

    const struct
    {
        const char* name;
        std::string data; // may hold zero bytes
        std::string record;
    } cases[] = {
        {"plain text", "hello", stamp + " ; hello"},
        {"line feed spans two lines", "one\ntwo", stamp + " ; one\ntwo"},
        {"zero bytes kept", std::string("\0ab\0cd\0", 7), stamp + " ; " + std::string("\0ab\0cd\0", 7)},
        {"empty block", "", stamp + " ; "},
        {"control and 8-bit bytes unchanged", "\r\t\x01\xff\x80", stamp + " ; \r\t\x01\xff\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogRecord(moment, c.data), c.record) << c.name;
}
