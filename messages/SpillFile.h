// A temporary file for data that does not fit in memory: in a folder of the
// caller's choice (the system's temporary folder by default), seen by no
// other program, and gone from the disk once it is closed, however the
// process ends, even when it is killed.
#ifndef QUILLON_MESSAGES_SPILLFILE_H
#define QUILLON_MESSAGES_SPILLFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

class SpillFile
{
public:
    // A new, empty file in `folder`; null with `error` (an errno value) set
    // when none can be made there.
    static std::shared_ptr<SpillFile> Create(const std::filesystem::path& folder, int& error);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Adds `size` bytes after those appended so far: all of them, or false
    // with errno set, and then none count (the next append writes over what
    // part of them reached the disk). One thread appends.
    bool Append(const char* data, size_t size);
    // The bytes appended so far; read by the thread that appends.
    uint64_t Size() const { return m_size; }
    // Reads `size` bytes at `offset`, which must have been appended; any
    // thread, also while another appends. False with errno set.
    bool ReadAt(uint64_t offset, char* data, size_t size) const;

private:
    SpillFile() = default;

#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    uint64_t m_size = 0;
};

#endif
