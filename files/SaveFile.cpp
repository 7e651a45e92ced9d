#include "SaveFile.h"

#include "FileOpening.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>

#ifdef __WINDOWS__
#include <io.h>
#include <wx/msw/wrapwin.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#endif

namespace {

// How much of the target's name the new file's name repeats: enough to see
// what it belongs to, short enough for the system's limit on a name.
const size_t kNameKept = 100;

// ".saved.txt.quillon-": hidden beside the target, and named after it, so
// that one left by a save cut short is easy to recognise.
wxString PartPrefix(const wxString& target)
{
    const wxFileName name(target);
    return name.GetPathWithSep() + "." + name.GetFullName().Left(kNameKept) + ".quillon-";
}

wxString FolderOf(const wxString& target)
{
    const wxString folder = wxFileName(target).GetPath();
    return folder.empty() ? wxString(".") : folder;
}

#ifdef __WINDOWS__

// Any regular file, or none yet, is replaced; devices are written in place.
bool Replaceable(const wxString& path, wxString& target)
{
    target = path;
    return wxFileName::FileExists(path) || !wxFileName::Exists(path);
}

bool SyncAndClose(int fd, const SaveFile::SyncCall& sync)
{
    const bool synced = (sync ? sync(fd) : _commit(fd)) == 0;
    return (_close(fd) == 0) && synced;
}

// ReplaceFileW keeps the target's attributes and security settings; where
// there is no target (or it went meanwhile), the new file is moved there.
bool PutInPlace(const wxString& part, const wxString& target)
{
    if (ReplaceFileW(target.wc_str(), part.wc_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr) ||
        MoveFileExW(part.wc_str(), target.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}

void SyncFolder(const wxString& /*folder*/)
{
    // MOVEFILE_WRITE_THROUGH and ReplaceFileW have made the move durable.
}

void Remove(const wxString& path)
{
    _wunlink(path.wc_str());
}

#else

// The file a save replaces: the target, or the regular file a symbolic link
// names (the link stays). False for a target that is written in place.
bool Replaceable(const wxString& path, wxString& target)
{
    target = path;
    struct stat info;
    if (lstat(path.fn_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.fn_str(), nullptr);
        if (!resolved)
            return false; // a link to nowhere: written in place, through the link
        target = wxString(resolved, *wxConvFileName);
        std::free(resolved);
        if (stat(target.fn_str(), &info) != 0)
            return false;
    }
    return S_ISREG(info.st_mode);
}

// Only files on a disk can be synced; a device such as /dev/null cannot.
bool SyncAndClose(int fd, const SaveFile::SyncCall& sync)
{
    const bool synced = (sync ? sync(fd) : fsync(fd)) == 0 || errno == EINVAL || errno == EROFS;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    if (!synced)
        errno = syncError;
    return synced && closed;
}

bool PutInPlace(const wxString& part, const wxString& target)
{
    return rename(part.fn_str(), target.fn_str()) == 0;
}

// The rename is on the disk only once its folder is: until then a power cut
// may still bring back the previous file (whole, which is all that counts).
void SyncFolder(const wxString& folder)
{
    const int fd = open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void Remove(const wxString& path)
{
    unlink(path.fn_str());
}

// The new file gets the target's permissions and owner before a byte is
// written, or, for a new target, what any new file gets (the umask applies).
// False where they cannot be kept: the target is then written in place.
bool KeepPermissions(int fd, const wxString& target)
{
    struct stat wanted;
    if (stat(target.fn_str(), &wanted) != 0)
        return errno == ENOENT;
    struct stat made;
    if (fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) &&
        fchown(fd, wanted.st_uid, wanted.st_gid) != 0)
        return false;
    return fchmod(fd, wanted.st_mode & 07777) == 0;
}

int CreateBeside(const wxString& target, wxString& part)
{
    static std::mt19937 random{std::random_device{}()};
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        part = PartPrefix(target);
        for (int i = 0; i < 6; ++i)
            part += letters[pick(random)];
        const int fd = open(part.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

#endif

} // namespace

SaveFile::SaveFile(SaveFile&& other) noexcept
{
    *this = std::move(other);
}

SaveFile& SaveFile::operator=(SaveFile&& other) noexcept
{
    if (this != &other) {
        Abandon();
        m_fd = other.m_fd;
        m_target = other.m_target;
        m_part = other.m_part;
        m_writeCall = std::move(other.m_writeCall);
        m_syncCall = std::move(other.m_syncCall);
        other.m_fd = -1;
        other.m_part.clear();
    }
    return *this;
}

bool SaveFile::Open(const wxString& path)
{
    Abandon();
    wxString target;
    if (Replaceable(path, target) && OpenBeside(target))
        return true;
    wxFile file;
    if (!CreateSaveFile(path, file))
        return false;
    m_fd = file.fd();
    file.Detach();
    return true;
}

bool SaveFile::OpenBeside(const wxString& target)
{
#ifdef __WINDOWS__
    wxLogNull quiet; // a folder where no file can be made is not an error here
    wxFile file;
    const wxString part = wxFileName::CreateTempFileName(PartPrefix(target), &file);
    if (part.empty())
        return false;
    m_fd = file.fd();
    file.Detach();
#else
    wxString part;
    m_fd = CreateBeside(target, part);
    if (m_fd < 0)
        return false;
#endif
    m_part = part;
    m_target = target;
#ifndef __WINDOWS__
    if (!KeepPermissions(m_fd, target)) {
        Abandon();
        return false;
    }
#endif
    return true;
}

bool SaveFile::Write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const char* data = bytes.data() + done;
        const size_t size = bytes.size() - done;
#ifdef __WINDOWS__
        const long n =
            m_writeCall ? m_writeCall(m_fd, data, size) : _write(m_fd, data, static_cast<unsigned>(size));
#else
        const long n =
            m_writeCall ? m_writeCall(m_fd, data, size) : static_cast<long>(write(m_fd, data, size));
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SaveFile::Commit()
{
    const bool closed = SyncAndClose(m_fd, m_syncCall);
    m_fd = -1;
    if (closed && (m_part.empty() || PutInPlace(m_part, m_target))) {
        if (!m_part.empty())
            SyncFolder(FolderOf(m_target));
        m_part.clear();
        return true;
    }
    const int error = errno;
    Abandon();
    errno = error;
    return false;
}

void SaveFile::Abandon()
{
    if (m_fd >= 0) {
#ifdef __WINDOWS__
        _close(m_fd);
#else
        close(m_fd);
#endif
        m_fd = -1;
    }
    if (!m_part.empty()) {
        Remove(m_part);
        m_part.clear();
    }
}
