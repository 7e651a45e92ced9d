// The received messages in bounded memory: what does not fit goes to a
// temporary file and comes back byte for byte; a file that cannot be
// written loses nothing silently.
#include "ReceivedContents.h"
#include "messages/ReceivedStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Entries as the client role makes them, 1 to 2047 bytes of every value,
// zero bytes and line feeds included, each different from the others.
MessageQueue Blocks(size_t count, unsigned seed = 1)
{
    std::mt19937 random(seed);
    MessageQueue blocks;
    for (size_t i = 0; i < count; ++i) {
        std::string block(1 + random() % 2047, '\0');
        for (char& byte : block)
            byte = static_cast<char>(random());
        block.replace(0, std::min<size_t>(block.size(), 8), std::to_string(i).substr(0, block.size()));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

size_t BytesOf(const MessageQueue& entries)
{
    size_t bytes = 0;
    for (const std::string& entry : entries)
        bytes += entry.size();
    return bytes;
}

class ReceivedStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        folder = fs::temp_directory_path() / ("quillon-store-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(folder));
        store.SetFolder(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The store's temporary files that still take room on the disk: on
    // Linux those still open (they have no name), on Windows those still
    // in the folder (they go with their last handle).
    int FilesInUse() const
    {
        int files = 0;
#ifdef __linux__
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = fs::read_symlink(fd.path(), error).string();
            if (!error && target.rfind((folder / "quillon-received-").string(), 0) == 0)
                ++files;
        }
#else
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("quillon-received-", 0) == 0)
                ++files;
#endif
        return files;
    }

    fs::path folder;
    ReceivedStore store;
};

} // namespace

// A bound of 0 keeps only the piece being filled in memory; the others send
// nearly everything to the file, the largest keeps it all in memory.
TEST_F(ReceivedStoreTest, EveryEntryComesBackInOrderWhateverTheBound)
{
    const MessageQueue blocks = Blocks(3000); // some 3 MB
    MessageQueue entries = blocks;
    entries.push_back(std::string());                  // nothing at all
    entries.push_back(std::string(3 << 20, '\n'));     // larger than any piece
    entries.push_back(std::string("\0\0\0\0\x05", 5)); // reads like a length
    const size_t bytes = BytesOf(entries);
    for (const size_t bound : {size_t(0), size_t(64) << 10, size_t(1) << 20, size_t(64) << 20}) {
        SCOPED_TRACE(bound);
        store.Clear();
        store.SetMemoryBound(bound);
        size_t mostInMemory = 0;
        for (const std::string& entry : entries) {
            store.Append(entry);
            mostInMemory = std::max(mostInMemory, store.MemoryBytes());
        }
        EXPECT_EQ(store.Count(), entries.size());
        EXPECT_EQ(store.Bytes(), bytes);
        EXPECT_EQ(store.HasFile(), bound < bytes);
        // The bound, or one piece of writing (4 kB to 1 MB) with the entry
        // that filled it, where that is more.
        EXPECT_LE(mostInMemory, std::max<size_t>(bound, 4096) + 4 + (3 << 20));
        if (bound == (size_t(1) << 20)) {
            EXPECT_LE(mostInMemory, bound + 4 + 2047) << "before the large entry came";
        }
        EXPECT_TRUE(ContentsOf(store) == entries);
        int error = 0;
        EXPECT_FALSE(store.TakeFileFailure(error));
    }
}

TEST_F(ReceivedStoreTest, MemoryStaysFlatWhileTheFileGrows)
{
    store.SetMemoryBound(256 << 10);
    const MessageQueue blocks = Blocks(1000);
    for (int round = 0; round < 20; ++round) // some 20 MB
        for (const std::string& block : blocks)
            store.Append(block);
    EXPECT_EQ(store.Count(), 20000u);
    EXPECT_LE(store.MemoryBytes(), (256u << 10) + 4 + 2047);
    EXPECT_EQ(FilesInUse(), 1);
}

// A save takes every entry with it, and the file with them once it is done
// with them; a save that fails puts them back ahead of newer ones. A save
// that only shares them leaves the list as it was.
TEST_F(ReceivedStoreTest, TakingSharingAndPuttingBack)
{
    store.SetMemoryBound(64 << 10);
    const MessageQueue first = Blocks(500, 1);
    const MessageQueue later = Blocks(300, 2);
    for (const std::string& entry : first)
        store.Append(entry);

    const auto shared = store.Share();
    for (const std::string& entry : later)
        store.Append(entry);
    EXPECT_TRUE(ContentsOf(shared) == first) << "what was there when it was shared";
    MessageQueue all = first;
    all.insert(all.end(), later.begin(), later.end());
    EXPECT_TRUE(ContentsOf(store) == all);

    auto taken = store.TakeAll();
    EXPECT_TRUE(store.Empty());
    EXPECT_EQ(store.Bytes(), 0u);
    EXPECT_EQ(store.MemoryBytes(), 0u);
    EXPECT_FALSE(store.HasFile()) << "a new list begins a new file";
    EXPECT_EQ(taken->Count(), all.size());
    EXPECT_EQ(taken->Bytes(), BytesOf(all));
    EXPECT_TRUE(ContentsOf(taken) == all);

    const MessageQueue meanwhile = Blocks(200, 3);
    for (const std::string& entry : meanwhile)
        store.Append(entry);
    store.PutBack(*taken);
    MessageQueue back = all;
    back.insert(back.end(), meanwhile.begin(), meanwhile.end());
    EXPECT_EQ(store.Count(), back.size());
    EXPECT_EQ(store.Bytes(), BytesOf(back));
    EXPECT_TRUE(ContentsOf(store) == back);
}

// Nothing is left in the folder, however the program ends: on Linux the
// file never has a name there, on Windows it goes with its last handle.
TEST_F(ReceivedStoreTest, TheFileGoesWithTheLastWhoNeedsIt)
{
    store.SetMemoryBound(16 << 10);
    for (const std::string& entry : Blocks(200))
        store.Append(entry);
    ASSERT_TRUE(store.HasFile());
    EXPECT_EQ(FilesInUse(), 1);
#ifdef __linux__
    EXPECT_TRUE(fs::is_empty(folder)) << "no other program sees it";
#endif
    store.Clear();
    EXPECT_EQ(FilesInUse(), 0) << "emptied";
    EXPECT_TRUE(fs::is_empty(folder));

    for (const std::string& entry : Blocks(200))
        store.Append(entry);
    auto taken = store.TakeAll();
    auto reading = std::make_unique<ReceivedEntries::Reader>(taken);
    taken.reset();
    EXPECT_EQ(FilesInUse(), 1) << "still read";
    reading.reset();
    EXPECT_EQ(FilesInUse(), 0) << "taken, and done with";
    EXPECT_TRUE(fs::is_empty(folder));
}

// No file can be made where the store is told to put it: what memory holds
// stays, and what comes after is counted, never dropped without a word.
TEST_F(ReceivedStoreTest, AFileThatCannotBeMadeIsSaidOnceAndWhatIsNotKeptIsCounted)
{
    std::ofstream(folder / "not a folder") << "a file";
    store.SetFolder(folder / "not a folder");
    store.SetMemoryBound(16 << 10);
    const MessageQueue blocks = Blocks(100);
    for (const std::string& block : blocks)
        store.Append(block);

    int error = 0;
    EXPECT_TRUE(store.TakeFileFailure(error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(store.TakeFileFailure(error)) << "once";
    ReceivedStore::Lapse lapse;
    ASSERT_TRUE(store.TakeNotKept(lapse));
    EXPECT_FALSE(store.HasFile());
    const MessageQueue kept = ContentsOf(store);
    ASSERT_LT(kept.size(), blocks.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), blocks.begin())) << "the oldest, whole";
    EXPECT_EQ(lapse.count, blocks.size() - kept.size());
    EXPECT_EQ(lapse.bytes, BytesOf(blocks) - BytesOf(kept));
    EXPECT_LE(lapse.first, lapse.last);
    EXPECT_FALSE(store.TakeNotKept(lapse)) << "said, and counting starts anew";

    store.Clear();
    for (const std::string& block : blocks)
        store.Append(block);
    EXPECT_TRUE(store.TakeFileFailure(error)) << "said again for a new list";
    EXPECT_TRUE(store.TakeNotKept(lapse));

    // A new list in a folder that works keeps everything.
    store.Clear();
    store.SetFolder(folder);
    for (const std::string& block : blocks)
        store.Append(block);
    EXPECT_FALSE(store.TakeFileFailure(error));
    EXPECT_TRUE(ContentsOf(store) == blocks);
    EXPECT_FALSE(store.TakeNotKept(lapse));
}

#ifndef _WIN32
namespace {

// What the store kept and what it counted as not kept make up `entries`:
// in order, each whole, what is kept is the entries less those counted.
// Returns what is kept.
MessageQueue KeptOrCounted(ReceivedStore& store, const MessageQueue& entries)
{
    ReceivedStore::Lapse lapse;
    EXPECT_TRUE(store.TakeNotKept(lapse));
    MessageQueue kept = ContentsOf(store);
    EXPECT_EQ(kept.size(), store.Count());
    EXPECT_EQ(store.Bytes(), BytesOf(kept));
    EXPECT_EQ(kept.size() + lapse.count, entries.size());
    EXPECT_EQ(BytesOf(kept) + lapse.bytes, BytesOf(entries));
    auto next = entries.begin();
    for (const std::string& entry : kept) {
        next = std::find(next, entries.end(), entry);
        if (next == entries.end()) {
            ADD_FAILURE() << "kept out of order, or not as it came";
            break;
        }
        ++next;
    }
    return kept;
}

} // namespace

// A disk that fills up part-way, then has room again: the file size limit
// stands in for it (ignoring the signal makes the write fail with EFBIG).
// Every entry is kept, in order, or counted; the file is used again.
TEST_F(ReceivedStoreTest, AFullDiskLosesNothingSilentlyAndIsUsedAgainOnceThereIsRoom)
{
    store.SetMemoryBound(16 << 10);
    const MessageQueue blocks = Blocks(2000);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 256 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (size_t i = 0; i < 1000; ++i)
        store.Append(blocks[i]);
    int error = 0;
    const bool failed = store.TakeFileFailure(error);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_GT(store.Count(), 100u) << "what the file took before it filled stays";
    EXPECT_LT(store.Count(), 500u);

    // Room again: the file is tried again after a piece's worth (4 kB here).
    for (size_t i = 1000; i < blocks.size(); ++i)
        store.Append(blocks[i]);
    EXPECT_FALSE(store.TakeFileFailure(error)) << "said once";
    const MessageQueue kept = KeptOrCounted(store, blocks);
    ASSERT_GE(kept.size(), 900u);
    EXPECT_TRUE(std::equal(blocks.end() - 900, blocks.end(), kept.end() - 900)) << "all, once there is room";
}
#endif

#ifndef _WIN32
// A disk with room for a few entries but not for a piece (a file size limit
// stands in for it): each retry writes an entry, the next piece fails again.
// Memory stays within its bound and the piece being filled, and what is not
// kept is counted, entry for entry.
TEST_F(ReceivedStoreTest, ADiskWithRoomForEntriesButNotForAPieceKeepsMemoryBounded)
{
    const size_t bound = 16 << 10; // pieces of 4 kB
    store.SetMemoryBound(bound);
    MessageQueue entries;
    for (size_t i = 0; i < 200000; ++i) // some 4 MB of small datagrams
        entries.push_back(std::to_string(i) + std::string(i % 23, static_cast<char>('a' + i % 26)));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64 << 10; // not a whole number of pieces
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        signal(SIGXFSZ, oldHandler);
        GTEST_SKIP() << "no file size limit can be set here";
    }
    size_t mostInMemory = 0;
    for (const std::string& entry : entries) {
        store.Append(entry);
        mostInMemory = std::max(mostInMemory, store.MemoryBytes());
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);

    int error = 0;
    EXPECT_TRUE(store.TakeFileFailure(error));
    const size_t largest = 4 + 6 + 22; // one entry, encoded
    EXPECT_LE(mostInMemory, bound + 4096 + largest);
    EXPECT_LE(store.MemoryBytes(), bound + 4096 + largest);
    KeptOrCounted(store, entries);
}
#endif
