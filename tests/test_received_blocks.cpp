// Every byte of a received block, in both roles: shown in the "<< " line,
// recorded in log_messages.txt and, in the client role, saved as received.
#include "ByteValues.h"
#include "Harness.h"
#include "Peers.h"

#include <filesystem>

namespace {

// One block to send and the text it must produce in the log. The bytes sit in a std::string
// because several blocks hold zeros, and those are built with an explicit length, since a plain
// literal would end at its first zero.
struct Block
{
    const char* name;
    std::string bytes;
    std::string shown; // the "<< " line's text, UTF-8
};

std::string Escaped(int from, int to)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    // Both ends are included, and the int counter can pass 0xFF and stop. 0x80 gives the digits 8
    // and 0, so the text \x80.
    for (int b = from; b <= to; ++b)
        text += std::string("\\x") + hex[b >> 4] + hex[b & 15];
    return text;
}

const std::vector<Block>& Blocks()
{
    // In ascending order no lead byte is followed by a continuation byte (0xC2 is followed by
    // 0xC3), so nothing from 0x80 up forms valid UTF-8 and each such byte is shown escaped.
    static const std::vector<Block> blocks = {
        {"zero byte first", std::string("\0AB", 3), "\\x00AB"},
        {"zero byte in the middle", std::string("AB\0CD\xfe", 6), "AB\\x00CD\\xFE"},
        {"zero byte last", std::string("AB\0", 3), "AB\\x00"},
        {"only zero bytes", std::string(4, '\0'), "\\x00\\x00\\x00\\x00"},
        {"bytes 0x80 to 0xFF", ByteValues(0x80, 0xff), Escaped(0x80, 0xff)},
        {"a line feed", "one\ntwo", "one\ntwo"},
        {"all 256 byte values", ByteValues(0, 255), "\\x00" + ByteValues(1, 0x7f) + Escaped(0x80, 0xff)},
    };
    return blocks;
}

class ReceivedBlocksTest : public CtrlWinTest
{
protected:
    std::string LogFilePath() const { return dir->path() + "/log_messages.txt"; }

    // Sends each block on its own and checks its "<< " line and its record,
    // which must be the only record written meanwhile. `afterSend` lets the
    // client role tick.
    void SendEachAndCheck(Peer& peer, const std::function<void()>& afterSend)
    {
        for (const Block& block : Blocks()) {
            SCOPED_TRACE(block.name);
            // Starting from an empty file leaves this block's record alone in it, which the size
            // test and the search below rely on.
            ASSERT_NO_THROW(std::filesystem::resize_file(LogFilePath(), 0));
            // Waiting for the record before the next send keeps two blocks from arriving in one
            // read, so the client role queues one entry per block.
            ASSERT_TRUE(peer.Send(block.bytes));
            std::string file;
            ASSERT_TRUE(PumpUntil([&] {
                afterSend();
                file = ReadFileBytes(LogFilePath());
                // Only a lower bound: a 3-byte block needs at least 7 bytes in the file.
                return file.size() > block.bytes.size() + 3;
            }));
            const size_t separator = file.find(" ; ");
            ASSERT_NE(separator, std::string::npos);
            // Comparing through to the end of the file also fails if a second record follows.
            EXPECT_TRUE(file.substr(separator + 3) == block.bytes + kTextLineEnd)
                << "the record holds every byte";
            EXPECT_TRUE(LogHas("<< " + wxString::FromUTF8(block.shown) + "\n")) << block.shown;
        }
    }
};

} // namespace

TEST_F(ReceivedBlocksTest, ServerRoleShowsAndRecordsEveryByte)
{
    Peer client = ServeClient();
    SendEachAndCheck(client, [] {});
}

TEST_F(ReceivedBlocksTest, ClientRoleShowsRecordsQueuesAndSavesEveryByte)
{
    Listener server;
    win->TickByHand();
    StartClientRole("127.0.0.1", server.port());
    Peer peer = AcceptClientRole(server);
    ASSERT_TRUE(peer.connected());
    SendEachAndCheck(peer, [&] { Tick(); });

    std::string expected;
    MessageQueue blocks;
    for (const Block& block : Blocks()) {
        expected += block.bytes + kTextLineEnd;
        blocks.push_back(block.bytes);
    }
    // Checked before the save, which empties the queue.
    EXPECT_TRUE(Received() == blocks);
    const std::string saved = dir->path() + "/saved.txt";
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(saved));
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    EXPECT_TRUE(ReadFileBytes(saved) == expected) << "each entry whole, then a line end";
    EXPECT_EQ(LogCount("saving:  \\x00AB"), 1);
}
