// The received messages as tests and benchmarks see them: a list of
// entries, read back from the store's file as well as from memory.
#ifndef QUILLON_TESTS_RECEIVEDCONTENTS_H
#define QUILLON_TESTS_RECEIVEDCONTENTS_H

#include "messages/MessageQueue.h"
#include "messages/ReceivedStore.h"

#include <string>

// Every entry, oldest first. Reads the file on this thread.
inline MessageQueue ContentsOf(const std::shared_ptr<const ReceivedEntries>& entries)
{
    MessageQueue contents;
    ReceivedEntries::Reader reader(entries);
    std::string entry;
    while (reader.Next(entry))
        contents.push_back(entry);
    return contents;
}

inline MessageQueue ContentsOf(ReceivedStore& store)
{
    return ContentsOf(store.Share());
}

// The store holds `entries` and nothing else, as if they had been received.
inline void Fill(ReceivedStore& store, const MessageQueue& entries)
{
    store.Clear();
    for (const std::string& entry : entries)
        store.Append(entry);
}

#endif
