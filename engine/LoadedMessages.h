// The messages of the last message file loaded, and their run to the peer:
// one per pace step, the first at once, while the window goes on. Messages
// sent again while a run is going follow the ones before.
#ifndef QUILLON_ENGINE_LOADEDMESSAGES_H
#define QUILLON_ENGINE_LOADEDMESSAGES_H

#include "../background/SlicedLog.h"
#include "../messages/MessageQueue.h"
#include "../net/PacedSender.h"

#include <string>
#include <vector>

class LoadedMessages
{
public:
    // `handOver` offers one message to the peer; `listing` logs the list of
    // a file loaded, a slice at a time.
    LoadedMessages(PacedSender::HandOver handOver, SlicedLog& listing);

    // Replaces the messages with those of a message file's bytes, and
    // lists what it held: its invalid lines, then the messages.
    void Load(const std::string& content);
    // The messages loaded and not sent yet.
    MessageQueue& Queue() { return m_queue; }
    bool Empty() const { return m_queue.empty(); }
    // Hands every message loaded to the run; none are left loaded.
    void SendAll();
    // The connection went away: the run ends, and what it had left is said.
    void Stop() { m_run.Stop(); }
    PacedSender& Run() { return m_run; }

private:
    // The list of a large file takes long to show, so it is logged a slice
    // at a time; it shows what was loaded, even if sending takes the
    // messages meanwhile.
    void List(const std::vector<std::string>& invalid, MessageQueue messages);

    MessageQueue m_queue;
    PacedSender m_run;
    SlicedLog& m_listing;
};

#endif
