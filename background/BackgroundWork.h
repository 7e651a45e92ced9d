// Runs work that may take long (a name lookup, writing and syncing a file)
// on a thread of its own and hands the result back on the GUI thread. If the
// owner is gone by then, the result is dropped: the thread may outlive it.
#ifndef QUILLON_BACKGROUND_BACKGROUNDWORK_H
#define QUILLON_BACKGROUND_BACKGROUNDWORK_H

#include <wx/event.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class BackgroundWork
{
public:
    BackgroundWork()
        : m_mailbox(std::make_shared<Mailbox>())
    {
        m_mailbox->handler = &m_handler;
    }
    // Results still on their way are never delivered; those already queued
    // go with the handler.
    ~BackgroundWork()
    {
        std::lock_guard<std::mutex> closing(m_mailbox->lock);
        m_mailbox->handler = nullptr;
    }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // `work` runs on a new thread and must not touch the window; `deliver`
    // gets its result later, on the GUI thread.
    template <class Result>
    void Run(std::function<Result()> work, std::function<void(Result)> deliver)
    {
        std::thread([work = std::move(work), deliver = std::move(deliver), mailbox = m_mailbox]() mutable {
            Result result = work();
            std::lock_guard<std::mutex> posting(mailbox->lock);
            if (mailbox->handler)
                mailbox->handler->CallAfter(
                    [deliver = std::move(deliver), result = std::move(result)] { deliver(result); });
        }).detach();
    }

private:
    struct Mailbox
    {
        std::mutex lock;
        wxEvtHandler* handler = nullptr;
    };
    wxEvtHandler m_handler;
    std::shared_ptr<Mailbox> m_mailbox;
};

#endif
