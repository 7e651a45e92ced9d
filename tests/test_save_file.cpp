// Where a save writes: a new file beside the target that takes the target's
// place only when complete, or the target itself where that cannot be.
#include "files/SaveFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class SaveFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        const fs::path folder = fs::temp_directory_path() / ("quillon-save-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(folder)) << folder;
        dir = folder.generic_string();
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
#ifndef _WIN32
    unsigned Mode(const std::string& name) const
    {
        struct stat info
        {};
        stat(Path(name).c_str(), &info);
        return info.st_mode & 07777;
    }
#endif

    std::string dir;
};

} // namespace

TEST_F(SaveFileTest, AnExistingFileIsReplacedOnlyOnceCompleteKeepingItsPermissions)
{
    Put("saved.txt", "previous content");
#ifndef _WIN32
    ASSERT_EQ(chmod(Path("saved.txt").c_str(), 0640), 0);
#endif
    SaveFile file;
    ASSERT_TRUE(file.Open(Path("saved.txt")));
    EXPECT_TRUE(file.ReplacesTarget());
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("content"));
    EXPECT_EQ(Read("saved.txt"), "previous content") << "untouched until the save is complete";
    EXPECT_EQ(Names().size(), 2u) << "the new file is written beside it";
    EXPECT_EQ(fs::path(file.PartPath().ToStdString()).parent_path(), fs::path(dir));

    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read("saved.txt"), "new content");
#ifndef _WIN32
    EXPECT_EQ(Mode("saved.txt"), 0640u);
#endif
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"}) << "nothing left beside it";
}

#ifndef _WIN32
TEST_F(SaveFileTest, ANewFileGetsWhatAnyNewFileGets)
{
    const mode_t previous = umask(022);
    SaveFile file;
    const bool opened = file.Open(Path("new.txt"));
    umask(previous);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(fs::exists(Path("new.txt"))) << "there only once complete";
    ASSERT_TRUE(file.Write("bytes"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read("new.txt"), "bytes");
    EXPECT_EQ(Mode("new.txt"), 0644u);
    EXPECT_EQ(Names(), std::set<std::string>{"new.txt"});
}
#endif

TEST_F(SaveFileTest, ASaveThatFailsOrIsAbandonedLeavesThePreviousFileAsItWas)
{
    Put("saved.txt", "previous content");

    {
        SaveFile abandoned;
        ASSERT_TRUE(abandoned.Open(Path("saved.txt")));
        ASSERT_TRUE(abandoned.Write("half of it"));
    } // as when the window goes while saving
    EXPECT_EQ(Read("saved.txt"), "previous content");
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"});

#ifndef _WIN32
    // A write that fails part-way: the file size limit stands in for a full
    // disk (ignoring the signal makes the write fail with EFBIG instead).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveFile failing;
    const bool opened = failing.Open(Path("saved.txt"));
    const bool written = opened && failing.Write(std::string(10000, 'x'));
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    failing.Abandon();
    EXPECT_EQ(Read("saved.txt"), "previous content");
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"});
#endif
}

// The last step fails. The save is not complete, and says so; nothing of it
// stays behind, and what is there is left alone.
#ifndef _WIN32
// Something that is not a file took the target's place meanwhile. (Not
// under Windows: there ReplaceFileW refuses a folder, but Wine's does not
// check, and the folder and its contents are gone. Windows has its own
// everyday refusal below, which Wine honours too.)
TEST_F(SaveFileTest, ASaveWhoseNewFileCannotTakeTheTargetsPlaceFails)
{
    Put("saved.txt", "previous content");
    SaveFile file;
    ASSERT_TRUE(file.Open(Path("saved.txt")));
    ASSERT_TRUE(file.Write("new content"));
    fs::remove(Path("saved.txt"));
    fs::create_directory(Path("saved.txt"));
    Put("saved.txt/inside.txt", "kept");
    EXPECT_FALSE(file.Commit());
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(fs::is_directory(Path("saved.txt")));
    EXPECT_EQ(Read("saved.txt/inside.txt"), "kept");
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"}) << "the new file is gone";
}
#else
// Another program holds the target open without letting it be deleted, as
// an editor or a spreadsheet does: no file can take its place.
TEST_F(SaveFileTest, ASaveWhoseNewFileCannotTakeTheTargetsPlaceFails)
{
    Put("saved.txt", "previous content");
    SaveFile file;
    ASSERT_TRUE(file.Open(Path("saved.txt")));
    ASSERT_TRUE(file.Write("new content"));
    const HANDLE held = CreateFileW(fs::path(Path("saved.txt")).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool committed = file.Commit();
    const int error = errno;
    CloseHandle(held);
    EXPECT_FALSE(committed);
    EXPECT_NE(error, 0);
    EXPECT_EQ(Read("saved.txt"), "previous content");
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"}) << "the new file is gone";
}
#endif

// Written, but the disk fails at the end (a stick pulled out shows only
// here): not saved, and nothing of it stays.
TEST_F(SaveFileTest, ASaveWhoseSyncFailsFails)
{
    Put("saved.txt", "previous content");
    SaveFile file;
    ASSERT_TRUE(file.Open(Path("saved.txt")));
    file.SetSyncCall([](int) {
        errno = EIO;
        return -1;
    });
    ASSERT_TRUE(file.Write("new content"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Read("saved.txt"), "previous content");
    EXPECT_EQ(Names(), std::set<std::string>{"saved.txt"});
}

// Links, devices, long names, permissions of folders and a save made by
// another user: POSIX only.
#ifndef _WIN32
TEST_F(SaveFileTest, ALinkStaysALinkAndTheFileItNamesIsReplaced)
{
    fs::create_directory(Path("real"));
    Put("real/data.txt", "previous");
    fs::create_symlink("real/data.txt", Path("link.txt"));
    SaveFile file;
    ASSERT_TRUE(file.Open(Path("link.txt")));
    ASSERT_TRUE(file.Write("replaced"));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(Read("real/data.txt"), "replaced");
    EXPECT_EQ(Names(), (std::set<std::string>{"link.txt", "real"}));
}

TEST_F(SaveFileTest, ALongNameStillGetsItsNewFileBeside)
{
    const std::string name = std::string(250, 'n') + ".txt";
    Put(name, "previous");
    SaveFile file;
    ASSERT_TRUE(file.Open(Path(name)));
    EXPECT_TRUE(file.ReplacesTarget());
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(name), "new");
}

TEST_F(SaveFileTest, ADeviceIsWrittenInPlace)
{
    SaveFile file;
    ASSERT_TRUE(file.Open("/dev/null"));
    EXPECT_FALSE(file.ReplacesTarget());
    EXPECT_TRUE(file.Write("gone"));
    EXPECT_TRUE(file.Commit());
}

// The folder is not writable, the file is: no new file can be made beside
// it, so the file itself is written. Root may write anywhere, so a child
// process that is not root makes the save.
TEST_F(SaveFileTest, AFileInAFolderWhereNoNewFileCanBeMadeIsWrittenInPlace)
{
    Put("saved.txt", "previous content");
    ASSERT_EQ(chmod(Path("saved.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(10);
        SaveFile file;
        if (!file.Open(Path("saved.txt")))
            _exit(11);
        if (file.ReplacesTarget())
            _exit(12);
        _exit(file.Write("written in place") && file.Commit() ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user to switch to, 11: not opened, 12: not in place, "
                                         "13: not written";
    EXPECT_EQ(Read("saved.txt"), "written in place");
}
#endif
