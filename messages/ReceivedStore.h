// The blocks the client role receives, kept until they are saved or
// emptied, in a bounded amount of memory however many arrive: what does not
// fit goes to a temporary file (SpillFile) that is read back when saving.
#ifndef QUILLON_MESSAGES_RECEIVEDSTORE_H
#define QUILLON_MESSAGES_RECEIVEDSTORE_H

#include "SpillFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A fixed list of entries, oldest first, some in memory, some in files.
// Nothing changes it once made, so threads may read it at the same time.
class ReceivedEntries
{
public:
    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The entries' own bytes, all together.
    uint64_t Bytes() const { return m_bytes; }

    // Reads the entries in order, those in a file in large pieces. Any one
    // thread may use a reader; one that the GUI thread uses must not go
    // past NextInMemory(), since reading the file may wait on the disk.
    class Reader
    {
    public:
        explicit Reader(std::shared_ptr<const ReceivedEntries> entries);
        // The next entry; false at the end, or when the file cannot be read
        // (Error() then says why).
        bool Next(std::string& entry);
        bool AtEnd() const { return m_error != 0 || m_segment == m_entries->m_segments.size(); }
        // The next entry is at hand without reading the disk.
        bool NextInMemory() const;
        // The errno value of a failed read; 0 if none failed.
        int Error() const { return m_error; }

    private:
        // Makes the bytes [m_at, m_at + size) of the current file segment
        // readable from m_buffer.
        bool Buffer(uint64_t size);
        bool Buffered(uint64_t size) const;
        void SkipEmptySegments();

        std::shared_ptr<const ReceivedEntries> m_entries;
        size_t m_segment = 0;
        uint64_t m_at = 0; // in the current segment
        std::string m_buffer;
        uint64_t m_bufferAt = 0; // where in the segment m_buffer begins
        int m_error = 0;
    };

private:
    friend class ReceivedStore;

    // Entries one after another, each as four bytes of length (least
    // significant first) and its bytes: in memory, or at `offset` in `file`.
    struct Segment
    {
        std::shared_ptr<const std::string> memory;
        std::shared_ptr<const SpillFile> file;
        uint64_t offset = 0;
        uint64_t length = 0;
        size_t count = 0;
    };
    std::vector<Segment> m_segments;
    size_t m_count = 0;
    uint64_t m_bytes = 0;
};

class ReceivedStore
{
public:
    // What stays in memory, by default, before entries go to the file.
    static constexpr size_t kDefaultMemoryBound = 32u << 20;

    // Entries that could not be kept because the file could not be written.
    struct Lapse
    {
        size_t count = 0;
        uint64_t bytes = 0;
        std::chrono::system_clock::time_point first, last; // when they came
    };

    ReceivedStore();

    // At most `bytes` of entries stay in memory (or one piece of writing,
    // when that is more); for what is appended from now on.
    void SetMemoryBound(size_t bytes);
    // Where the file goes: the system's temporary folder unless set.
    void SetFolder(const std::filesystem::path& folder) { m_folder = folder; }
    const std::filesystem::path& Folder() const { return m_folder; }

    // Adds an entry at the end; on the GUI thread. Goes to the file (a
    // plain append, no sync) only once memory holds its bound.
    void Append(const std::string& entry);
    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The entries' own bytes, and how much of them memory holds now.
    uint64_t Bytes() const { return m_bytes; }
    size_t MemoryBytes() const { return m_memory + m_open.size(); }
    // Whether the store has a file for its entries now.
    bool HasFile() const { return m_file != nullptr; }

    // Drops every entry; a file no one else reads is gone with them.
    void Clear();
    // Every entry, for one who takes them all: the store is empty after it,
    // and begins a new file when it needs one.
    std::shared_ptr<const ReceivedEntries> TakeAll();
    // Every entry, while the store keeps them too. No data is copied.
    std::shared_ptr<const ReceivedEntries> Share();
    // Puts `entries` back at the front, ahead of those appended since.
    void PutBack(const ReceivedEntries& entries);

    // Once, when the file first fails to take entries: the errno value.
    // Entries that come after that are not kept until it takes them again;
    // it is tried again after every piece's worth. A piece it fails to take
    // while memory holds its bound is not kept either. Said once until the
    // store is emptied or taken, also should the file fail again.
    bool TakeFileFailure(int& error);
    // The entries not kept so far; then counting starts anew. False when
    // there are none.
    bool TakeNotKept(Lapse& lapse);

private:
    // The piece in which memory fills, and the file is written.
    size_t PieceSize() const;
    void SealOpen();
    void KeepOpenInMemory();
    bool ToFile(const std::string& encoded, size_t count);
    // `count` entries of `bytes` bytes, the first of which came at `since`.
    void NotKept(size_t count, uint64_t bytes, std::chrono::system_clock::time_point since);
    void Reset();

    size_t m_bound = kDefaultMemoryBound;
    std::filesystem::path m_folder;
    std::vector<ReceivedEntries::Segment> m_segments;
    std::string m_open; // entries appended last, not in a segment yet
    size_t m_openCount = 0;
    std::chrono::system_clock::time_point m_openSince; // when the first of them came
    size_t m_memory = 0;                               // bytes of the segments in memory
    size_t m_count = 0;
    uint64_t m_bytes = 0;
    std::shared_ptr<SpillFile> m_file;

    bool m_failing = false;     // the file does not take entries
    bool m_failureSaid = false; // TakeFileFailure told it
    int m_failure = 0;
    size_t m_sinceAttempt = 0; // bytes not kept since the file was last tried
    Lapse m_notKept;
};

#endif
