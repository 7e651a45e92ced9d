// The file a save writes: a new file beside the target, put in the target's
// place only once every byte is written and synced, so that a save cut short
// (Exit, a crash, a power cut, SIGKILL) leaves the previous file as it was.
// A target that cannot be replaced that way is written in place instead: a
// device such as /dev/null, or a file in a folder where no new file can be
// made.
#ifndef QUILLON_FILES_SAVEFILE_H
#define QUILLON_FILES_SAVEFILE_H

#include <wx/string.h>

#include <functional>
#include <string>

class SaveFile
{
public:
    SaveFile() = default;
    ~SaveFile() { Abandon(); }
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    // Moved to the thread that writes it.
    SaveFile(SaveFile&& other) noexcept;
    SaveFile& operator=(SaveFile&& other) noexcept;

    // Opens for writing without ever waiting on the target; the GUI thread
    // may call it. False for what cannot be saved to (a FIFO, a socket, a
    // folder, a target that cannot be opened); then nothing was changed.
    bool Open(const wxString& path);
    // Whether a new file is being written beside the target.
    bool ReplacesTarget() const { return !m_part.empty(); }
    // The new file being written, or empty when writing in place.
    const wxString& PartPath() const { return m_part; }

    // The system's write call on the file: write() (_write() on Windows),
    // or a stand-in that counts the calls or fails them. The result is the
    // number of bytes written, or -1 with errno set.
    using WriteCall = std::function<long(int fd, const char* data, size_t size)>;
    void SetWriteCall(WriteCall call) { m_writeCall = std::move(call); }
    // The same for the call that syncs the file to the disk: fsync()
    // (_commit() on Windows), 0 or -1 with errno set. A disk that fails
    // late, such as a stick pulled out, says so only here.
    using SyncCall = std::function<int(int fd)>;
    void SetSyncCall(SyncCall call) { m_syncCall = std::move(call); }

    // The rest may run on any one thread, such as a worker's.
    // Every byte, however many writes it takes; false with errno set.
    bool Write(const std::string& bytes);
    // Syncs and closes the file and puts a new file in the target's place,
    // keeping the target's permissions. False with errno set: the target
    // is then as it was before the save (unless written in place).
    bool Commit();
    // Closes the file and removes a new one; the target stays as it was.
    void Abandon();

private:
    bool OpenBeside(const wxString& target);

    int m_fd = -1;
    wxString m_target; // where the new file goes once complete
    wxString m_part;   // the new file, empty when writing in place
    WriteCall m_writeCall;
    SyncCall m_syncCall;
};

#endif
