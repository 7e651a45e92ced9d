/*
 * Reads, writes and moves files through a small set of helpers that exists twice, for Windows and
 * for POSIX, with the same signatures; the functions after them are shared. The descriptor helpers
 * and Move report failure through errno, which the shared functions turn into words before another
 * call can change it. For a replacement that survives a crash, WriteNewFile first writes and syncs
 * under another name, then MoveIntoPlace gives the file its final one.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path NativePath(const std::string& utf8)
{
    // A plain std::string would be read in the active code page on Windows; u8path takes UTF-8 on
    // both systems.
    return std::filesystem::u8path(utf8);
}

std::string SystemReason(int error)
{
    // strerror(0) would describe a success, so a failure that left no errno gets words of its own.
    return error != 0 ? std::strerror(error) : "unknown error";
}

#ifdef _WIN32

int OpenForReading(const std::string& path)
{
    // Without _O_BINARY the runtime would turn CR LF into LF and take a Ctrl-Z byte as the end.
    return _wopen(NativePath(path).c_str(), _O_RDONLY | _O_BINARY);
}

int CreateNew(const std::string& path, bool /*privateFile*/)
{
    // The user's own profile folder admits nobody else; a new file there
    // inherits that.
    return _wopen(NativePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool IsRegularFile(int fd)
{
    struct _stat64 info;
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

long ReadSome(int fd, char* buffer, size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(size));
}

long WriteSome(int fd, const char* data, size_t size)
{
    return _write(fd, data, static_cast<unsigned>(size));
}

bool SyncAndClose(int fd)
{
    const bool synced = _commit(fd) == 0;
    // Closing may overwrite errno, so the value from the failed sync is kept and put back. The
    // file is closed even then, or the descriptor would leak.
    const int error = errno;
    const bool closed = _close(fd) == 0;
    if (!synced)
        errno = error;
    return synced && closed;
}

void CloseFile(int fd)
{
    _close(fd);
}

bool Move(const std::string& from, const std::string& to)
{
    if (MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExW reports through GetLastError and not errno, so each failure is given to the
    // caller as EACCES.
    errno = EACCES;
    return false;
}

void SyncFolderOf(const std::string& /*path*/)
{
    // MOVEFILE_WRITE_THROUGH has made the move durable.
}

#else

// Without waiting: a FIFO would otherwise hold the open until a writer came.
int OpenForReading(const std::string& path)
{
    return open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// O_EXCL: the file is this call's own, never one someone else made there
// with wider permissions or as a link.
int CreateNew(const std::string& path, bool privateFile)
{
    // The umask can only take bits away from the mode, so 0600 never comes out wider.
    return open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFile ? 0600 : 0644);
}

bool IsRegularFile(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

long ReadSome(int fd, char* buffer, size_t size)
{
    return static_cast<long>(read(fd, buffer, size));
}

long WriteSome(int fd, const char* data, size_t size)
{
    return static_cast<long>(write(fd, data, size));
}

bool SyncAndClose(int fd)
{
    const bool synced = fsync(fd) == 0;
    // As on Windows, the sync's errno must outlast the close.
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!synced)
        errno = error;
    return synced && closed;
}

void CloseFile(int fd)
{
    close(fd);
}

bool Move(const std::string& from, const std::string& to)
{
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

// A rename is on the disk once its folder is.
void SyncFolderOf(const std::string& path)
{
    std::filesystem::path folder = NativePath(path).parent_path();
    // A bare name such as "key.pem" has an empty parent path and lies in the current folder.
    if (folder.empty())
        folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures are passed over here: the move has already happened, and MoveIntoPlace reports it
    // as done.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

#endif

} // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason)
{
    bytes.clear();
    // Cleared so that a value left by an earlier call can't be reported as the reason.
    errno = 0;
    const int fd = OpenForReading(path);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    // Asked of the open descriptor and not of the path, so the file checked is the file read.
    if (!IsRegularFile(fd)) {
        CloseFile(fd);
        reason = "not a file";
        return false;
    }
    char buffer[65536];
    for (;;) {
        const long n = ReadSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            reason = SystemReason(errno);
            CloseFile(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Checked after each block, so `bytes` passes the limit by at most 65536 bytes. A file of
        // exactly 16777216 bytes is accepted.
        if (bytes.size() > kMaxCredentialFileSize) {
            CloseFile(fd);
            bytes.clear();
            reason = "larger than 16 MB, too large for certificates or keys";
            return false;
        }
    }
    CloseFile(fd);
    return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, bool privateFile, std::string& reason)
{
    // CreateNew refuses a name that is taken. If the removal fails, that refusal reports it.
    RemoveFile(path);
    errno = 0;
    const int fd = CreateNew(path, privateFile);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    // A write may take only part: if 4096 of 10000 bytes go out, the next call starts at 4096 with
    // 5904 left. Empty `bytes` skip the loop and give an empty file.
    for (size_t done = 0; done < bytes.size();) {
        const long n = WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            // A write of 0 bytes sets no errno and is reported as a full disk; retrying it could
            // loop forever.
            reason = SystemReason(n < 0 ? errno : ENOSPC);
            CloseFile(fd);
            RemoveFile(path);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Delayed write errors may first show up here, so the file isn't kept unless both steps
    // succeed.
    if (!SyncAndClose(fd)) {
        reason = SystemReason(errno);
        RemoveFile(path);
        return false;
    }
    return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& reason)
{
    errno = 0;
    if (!Move(from, to)) {
        reason = SystemReason(errno);
        return false;
    }
    SyncFolderOf(to);
    return true;
}

bool FileExists(const std::string& path)
{
    // With an error_code nothing is thrown for a failed lookup, and the answer is then false.
    std::error_code error;
    return std::filesystem::exists(NativePath(path), error);
}

void RemoveFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(NativePath(path), error);
}

bool MakeFolder(const std::string& path, std::string& reason)
{
    std::error_code error;
    std::filesystem::create_directories(NativePath(path), error);
    // The return value is also false for a folder that already exists, so only `error` tells a
    // failure.
    if (error) {
        reason = error.message();
        return false;
    }
    return true;
}

std::string PathIn(const std::string& folder, const std::string& name)
{
    // If `name` is an absolute path, operator/ drops `folder`.
    return (NativePath(folder) / NativePath(name)).u8string();
}
