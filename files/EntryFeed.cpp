#include "EntryFeed.h"

namespace {

// How much one worker reads ahead at a time; the next batch is asked for
// when less than half of it is left, so that the window seldom waits.
const size_t kBatchBytes = 1u << 20;

} // namespace

EntryFeed::EntryFeed(std::shared_ptr<const ReceivedEntries> entries, std::function<void()> more)
    : m_reader(std::make_shared<ReceivedEntries::Reader>(std::move(entries))),
      m_more(std::move(more))
{}

EntryFeed::Next EntryFeed::Take(std::string& entry)
{
    if (!m_ready.empty()) {
        entry = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyBytes -= entry.size();
        if (m_reader && !m_reader->AtEnd() && !m_reader->NextInMemory() && m_readyBytes < kBatchBytes / 2)
            ReadAhead();
        return Next::entry;
    }
    if (m_ended)
        return Next::end;
    if (!m_reader)
        return Next::later;
    if (m_reader->AtEnd()) {
        // Let go of the entries: a file they were kept in may go now.
        m_error = m_reader->Error();
        m_reader.reset();
        m_ended = true;
        return Next::end;
    }
    if (m_reader->NextInMemory()) {
        m_reader->Next(entry);
        return Next::entry;
    }
    ReadAhead();
    return Next::later;
}

// The reader goes to the worker and comes back with the batch: only one
// thread uses it at a time.
void EntryFeed::ReadAhead()
{
    auto batch = std::make_shared<Batch>();
    batch->reader = std::move(m_reader);
    m_work.Run<std::shared_ptr<Batch>>(
        [batch] {
            while (batch->bytes < kBatchBytes) {
                std::string entry;
                if (!batch->reader->Next(entry))
                    break;
                batch->bytes += entry.size();
                batch->entries.push_back(std::move(entry));
            }
            return batch;
        },
        [this](const std::shared_ptr<Batch>& done) { OnBatch(done); });
}

void EntryFeed::OnBatch(const std::shared_ptr<Batch>& batch)
{
    m_reader = batch->reader;
    for (std::string& entry : batch->entries)
        m_ready.push_back(std::move(entry));
    m_readyBytes += batch->bytes;
    m_more();
}
