#include "FileOpening.h"

#include <wx/log.h>

#ifndef __WINDOWS__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef __WINDOWS__
// Opens without waiting (O_NONBLOCK), keeps the descriptor only if `accept`
// likes what it is, and makes later reads and writes blocking again: they
// run where waiting is harmless or on regular files, where it never happens.
bool OpenAtOnce(const wxString& path, int flags, bool (*accept)(mode_t), wxFile& file)
{
    const int fd = open(path.fn_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !accept(info.st_mode)) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.Attach(fd);
    return true;
}

bool IsReadableKind(mode_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode);
}

bool IsWritableKind(mode_t mode)
{
    return S_ISREG(mode) || S_ISCHR(mode);
}
#endif

} // namespace

bool OpenMessageFile(const wxString& path, wxFile& file)
{
    wxLogNull quiet; // the caller's message box says what went wrong
#ifdef __WINDOWS__
    return file.Open(path, wxFile::read);
#else
    return OpenAtOnce(path, O_RDONLY, IsReadableKind, file);
#endif
}

bool CreateSaveFile(const wxString& path, wxFile& file)
{
    wxLogNull quiet;
#ifdef __WINDOWS__
    return file.Create(path, true);
#else
    return OpenAtOnce(path, O_WRONLY | O_CREAT | O_TRUNC, IsWritableKind, file);
#endif
}

ReadResult ReadWholeFile(const wxString& path, std::string& content)
{
    wxLogNull quiet; // the caller says what went wrong
    wxFile file;
    if (!OpenMessageFile(path, file))
        return ReadResult::cannotOpen;
    char buffer[65536];
    for (;;) {
        const ssize_t n = file.Read(buffer, sizeof buffer);
        if (n == wxInvalidOffset || file.Error())
            return ReadResult::cannotRead;
        if (n == 0)
            return ReadResult::ok;
        content.append(buffer, static_cast<size_t>(n));
    }
}
