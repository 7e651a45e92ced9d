#include "SpillFile.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

// What the file is called while it can be seen at all: on POSIX only for
// the moment between making and unlinking it; on Windows while it is open.
const char kNamePrefix[] = "quillon-received-";

} // namespace

#ifdef _WIN32

namespace {

int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return ENOENT;
    default:
        return EIO;
    }
}

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Windows calls move at most 4 GB less a byte at a time.
const size_t kMostPerCall = 1u << 30;

} // namespace

// Deleted on close, by the system, whenever the last handle goes: also
// when the process is ended. Other programs may not open it meanwhile.
std::shared_ptr<SpillFile> SpillFile::Create(const std::filesystem::path& folder, int& error)
{
    static unsigned made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = std::wstring(kNamePrefix, kNamePrefix + sizeof kNamePrefix - 1) +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made) +
                                  L"-" + std::to_wstring(GetTickCount64() % 100000) + L".tmp";
        const std::filesystem::path path = folder / name;
        HANDLE handle =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            std::shared_ptr<SpillFile> file(new SpillFile);
            file->m_handle = handle;
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            error = ErrnoOf(GetLastError());
            return nullptr;
        }
    }
    error = EEXIST;
    return nullptr;
}

SpillFile::~SpillFile()
{
    CloseHandle(m_handle);
}

bool SpillFile::Append(const char* data, size_t size)
{
    uint64_t at = m_size;
    while (size > 0) {
        OVERLAPPED where = At(at);
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
        if (!WriteFile(static_cast<HANDLE>(m_handle), data, part, &written, &where) || written == 0) {
            errno = ErrnoOf(GetLastError());
            return false;
        }
        data += written;
        size -= written;
        at += written;
    }
    m_size = at;
    return true;
}

bool SpillFile::ReadAt(uint64_t offset, char* data, size_t size) const
{
    while (size > 0) {
        OVERLAPPED where = At(offset);
        DWORD read = 0;
        const DWORD part = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
        if (!ReadFile(static_cast<HANDLE>(m_handle), data, part, &read, &where)) {
            errno = ErrnoOf(GetLastError());
            return false;
        }
        if (read == 0) {
            errno = EIO; // shorter than what was appended
            return false;
        }
        data += read;
        size -= read;
        offset += read;
    }
    return true;
}

#else

// Unlinked at once: the data stays reachable through the descriptor alone,
// and the system frees it when that closes, also after a crash or SIGKILL.
std::shared_ptr<SpillFile> SpillFile::Create(const std::filesystem::path& folder, int& error)
{
    std::string path = (folder / (std::string(kNamePrefix) + "XXXXXX")).string();
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    unlink(path.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::shared_ptr<SpillFile> file(new SpillFile);
    file->m_fd = fd;
    return file;
}

SpillFile::~SpillFile()
{
    close(m_fd);
}

bool SpillFile::Append(const char* data, size_t size)
{
    uint64_t at = m_size;
    while (size > 0) {
        const ssize_t n = pwrite(m_fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    m_size = at;
    return true;
}

bool SpillFile::ReadAt(uint64_t offset, char* data, size_t size) const
{
    while (size > 0) {
        const ssize_t n = pread(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // shorter than what was appended
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

#endif
