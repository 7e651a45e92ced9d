// The entries of a received list handed to the GUI thread one at a time,
// for as long as showing them takes: those in memory at once, those in a
// file read a batch ahead on a worker thread, so that the window never
// waits on the disk and never holds more than a batch of them meanwhile.
#ifndef QUILLON_FILES_ENTRYFEED_H
#define QUILLON_FILES_ENTRYFEED_H

#include "../background/BackgroundWork.h"
#include "../messages/ReceivedStore.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

class EntryFeed
{
public:
    enum class Next
    {
        entry, // here it is
        later, // being read: `more` is told when it has come
        end,   // there is none left, or the rest cannot be read (Error())
    };

    // `more` runs on the GUI thread whenever entries that were not at hand
    // have come.
    EntryFeed(std::shared_ptr<const ReceivedEntries> entries, std::function<void()> more);
    EntryFeed(const EntryFeed&) = delete;
    EntryFeed& operator=(const EntryFeed&) = delete;

    Next Take(std::string& entry);
    // The errno value of a read that failed; 0 if none did.
    int Error() const { return m_error; }

private:
    struct Batch
    {
        std::shared_ptr<ReceivedEntries::Reader> reader;
        std::deque<std::string> entries;
        size_t bytes = 0;
    };
    void ReadAhead();
    void OnBatch(const std::shared_ptr<Batch>& batch);

    std::shared_ptr<ReceivedEntries::Reader> m_reader; // null while a worker reads with it
    std::deque<std::string> m_ready;                   // read ahead, oldest first
    size_t m_readyBytes = 0;
    bool m_ended = false;
    int m_error = 0;
    std::function<void()> m_more;
    BackgroundWork m_work; // last, so it closes first
};

#endif
