#include "ReceivedStore.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

const size_t kLengthBytes = 4;
// The largest piece of writing and of reading back: few calls even on a
// disk that writes each call through, little memory.
const size_t kLargestPiece = 1u << 20;
const size_t kSmallestPiece = 4096;

void Encode(const std::string& entry, std::string& out)
{
    const auto size = static_cast<uint32_t>(entry.size());
    for (size_t i = 0; i < kLengthBytes; ++i)
        out += static_cast<char>((size >> (8 * i)) & 0xFF);
    out += entry;
}

uint32_t DecodeLength(const char* at)
{
    uint32_t size = 0;
    for (size_t i = 0; i < kLengthBytes; ++i)
        size |= static_cast<uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return size;
}

std::filesystem::path SystemTemporaryFolder()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path(".") : folder;
}

} // namespace

ReceivedEntries::Reader::Reader(std::shared_ptr<const ReceivedEntries> entries)
    : m_entries(std::move(entries))
{
    SkipEmptySegments();
}

void ReceivedEntries::Reader::SkipEmptySegments()
{
    const auto& segments = m_entries->m_segments;
    while (m_segment < segments.size() && m_at >= segments[m_segment].length) {
        ++m_segment;
        m_at = 0;
        m_buffer.clear();
        m_bufferAt = 0;
    }
}

bool ReceivedEntries::Reader::Buffered(uint64_t size) const
{
    return m_at >= m_bufferAt && m_at + size <= m_bufferAt + m_buffer.size();
}

bool ReceivedEntries::Reader::Buffer(uint64_t size)
{
    if (Buffered(size))
        return true;
    const Segment& segment = m_entries->m_segments[m_segment];
    if (m_at + size > segment.length) {
        m_error = EIO; // a length that runs past the segment: not what was written
        return false;
    }
    const uint64_t piece = std::min<uint64_t>(std::max<uint64_t>(size, kLargestPiece), segment.length - m_at);
    m_buffer.resize(static_cast<size_t>(piece));
    m_bufferAt = m_at;
    if (!segment.file->ReadAt(segment.offset + m_at, m_buffer.data(), m_buffer.size())) {
        m_error = errno != 0 ? errno : EIO;
        m_buffer.clear();
        return false;
    }
    return true;
}

bool ReceivedEntries::Reader::NextInMemory() const
{
    if (AtEnd())
        return false;
    if (m_entries->m_segments[m_segment].memory)
        return true;
    return Buffered(kLengthBytes) &&
           Buffered(kLengthBytes + DecodeLength(m_buffer.data() + (m_at - m_bufferAt)));
}

bool ReceivedEntries::Reader::Next(std::string& entry)
{
    if (AtEnd())
        return false;
    const Segment& segment = m_entries->m_segments[m_segment];
    const char* bytes = nullptr;
    if (segment.memory) {
        bytes = segment.memory->data() + m_at;
    } else {
        if (!Buffer(kLengthBytes))
            return false;
        if (!Buffer(kLengthBytes + DecodeLength(m_buffer.data() + (m_at - m_bufferAt))))
            return false;
        bytes = m_buffer.data() + (m_at - m_bufferAt);
    }
    const uint32_t size = DecodeLength(bytes);
    entry.assign(bytes + kLengthBytes, size);
    m_at += kLengthBytes + size;
    SkipEmptySegments();
    return true;
}

ReceivedStore::ReceivedStore()
    : m_folder(SystemTemporaryFolder())
{}

void ReceivedStore::SetMemoryBound(size_t bytes)
{
    m_bound = bytes;
}

// A quarter of the bound, so that memory fills in a few pieces, and the
// file is written in pieces as large as memory allows, up to a megabyte.
size_t ReceivedStore::PieceSize() const
{
    return std::clamp(m_bound / 4, kSmallestPiece, kLargestPiece);
}

void ReceivedStore::Append(const std::string& entry)
{
    if (m_failing) {
        // The file is tried again after every piece's worth not kept: a
        // disk that has room again is used again, at little cost meanwhile.
        m_sinceAttempt += kLengthBytes + entry.size();
        if (m_sinceAttempt < PieceSize()) {
            NotKept(1, entry.size(), std::chrono::system_clock::now());
            return;
        }
        m_sinceAttempt = 0;
        std::string encoded;
        Encode(entry, encoded);
        if (!ToFile(encoded, 1)) {
            NotKept(1, entry.size(), std::chrono::system_clock::now());
            return;
        }
        m_failing = false;
        ++m_count;
        m_bytes += entry.size();
        return;
    }
    if (m_openCount == 0)
        m_openSince = std::chrono::system_clock::now();
    Encode(entry, m_open);
    ++m_openCount;
    ++m_count;
    m_bytes += entry.size();
    if (m_open.size() >= PieceSize())
        SealOpen();
}

// The piece just filled stays in memory while the bound leaves room for
// another; otherwise it goes to the file. Where the file fails, it may take
// the room kept for the piece being filled: memory holds the bound and that
// piece at most, however often a file that takes a few entries again fails
// at the next piece. Beyond, the piece's entries are not kept.
void ReceivedStore::SealOpen()
{
    const bool roomForAnother = m_memory + m_open.size() + PieceSize() <= m_bound;
    if (!roomForAnother && ToFile(m_open, m_openCount)) {
        m_open.clear();
        m_openCount = 0;
        return;
    }
    if (roomForAnother || m_memory + m_open.size() <= m_bound) {
        KeepOpenInMemory();
        return;
    }
    const size_t count = m_openCount;
    const uint64_t bytes = m_open.size() - kLengthBytes * count;
    m_count -= count;
    m_bytes -= bytes;
    m_open.clear();
    m_openCount = 0;
    NotKept(count, bytes, m_openSince);
}

void ReceivedStore::KeepOpenInMemory()
{
    if (m_open.empty())
        return;
    ReceivedEntries::Segment segment;
    segment.length = m_open.size();
    segment.count = m_openCount;
    m_memory += m_open.size();
    segment.memory = std::make_shared<const std::string>(std::move(m_open));
    m_segments.push_back(std::move(segment));
    m_open = std::string();
    m_openCount = 0;
}

bool ReceivedStore::ToFile(const std::string& encoded, size_t count)
{
    if (!m_file)
        m_file = SpillFile::Create(m_folder, m_failure);
    const uint64_t at = m_file ? m_file->Size() : 0;
    if (!m_file || !m_file->Append(encoded.data(), encoded.size())) {
        if (m_file)
            m_failure = errno;
        m_failing = true;
        m_sinceAttempt = 0;
        return false;
    }
    ReceivedEntries::Segment* last = m_segments.empty() ? nullptr : &m_segments.back();
    if (last && last->file == m_file && last->offset + last->length == at) {
        last->length += encoded.size();
        last->count += count;
        return true;
    }
    ReceivedEntries::Segment segment;
    segment.file = m_file;
    segment.offset = at;
    segment.length = encoded.size();
    segment.count = count;
    m_segments.push_back(std::move(segment));
    return true;
}

void ReceivedStore::NotKept(size_t count, uint64_t bytes, std::chrono::system_clock::time_point since)
{
    if (m_notKept.count == 0 || since < m_notKept.first)
        m_notKept.first = since;
    m_notKept.last = std::chrono::system_clock::now();
    m_notKept.count += count;
    m_notKept.bytes += bytes;
}

bool ReceivedStore::TakeFileFailure(int& error)
{
    if (!m_failing || m_failureSaid)
        return false;
    m_failureSaid = true;
    error = m_failure;
    return true;
}

bool ReceivedStore::TakeNotKept(Lapse& lapse)
{
    if (m_notKept.count == 0)
        return false;
    lapse = m_notKept;
    m_notKept = Lapse();
    return true;
}

// What was not kept is still to be told; a new file is tried anew.
void ReceivedStore::Reset()
{
    m_segments.clear();
    m_open = std::string();
    m_openCount = 0;
    m_memory = 0;
    m_count = 0;
    m_bytes = 0;
    m_file.reset();
    m_failing = false;
    m_failureSaid = false;
    m_sinceAttempt = 0;
}

void ReceivedStore::Clear()
{
    Reset();
}

std::shared_ptr<const ReceivedEntries> ReceivedStore::TakeAll()
{
    KeepOpenInMemory();
    auto entries = std::make_shared<ReceivedEntries>();
    entries->m_segments = std::move(m_segments);
    entries->m_count = m_count;
    entries->m_bytes = m_bytes;
    Reset();
    return entries;
}

// The entries appended last stay in memory, as the piece they are: sharing
// writes nothing.
std::shared_ptr<const ReceivedEntries> ReceivedStore::Share()
{
    KeepOpenInMemory();
    auto entries = std::make_shared<ReceivedEntries>();
    entries->m_segments = m_segments;
    entries->m_count = m_count;
    entries->m_bytes = m_bytes;
    return entries;
}

void ReceivedStore::PutBack(const ReceivedEntries& entries)
{
    m_segments.insert(m_segments.begin(), entries.m_segments.begin(), entries.m_segments.end());
    for (const ReceivedEntries::Segment& segment : entries.m_segments)
        if (segment.memory)
            m_memory += segment.memory->size();
    m_count += entries.m_count;
    m_bytes += entries.m_bytes;
}
