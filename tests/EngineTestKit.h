// What the engine tests share: the engine with stand-ins for what it
// reports, and every line it logs, kept for the test to read.
#ifndef QUILLON_TESTS_ENGINETESTKIT_H
#define QUILLON_TESTS_ENGINETESTKIT_H

#include "ConsoleLoop.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <functional>
#include <string>
#include <vector>

// What the engine tells its front end, kept for the test to read.
class Reports : public EngineReports
{
public:
    void Status(const wxString& text) override { status = text; }
    void Box(const wxString& text, BoxKind /*kind*/) override { boxes.push_back(text); }
    void TickWorkChanged() override {}
    void PeerReady() override { ++peers; }
    void Received(const std::string& block, bool datagram) override
    {
        received += block;
        datagrams += datagram ? 1 : 0;
    }
    void ConnectionEnded() override { ++ended; }
    void RoleFailed() override { ++failed; }

    wxString status;
    std::vector<wxString> boxes;
    int peers = 0;
    std::string received;
    int datagrams = 0;
    int ended = 0;
    int failed = 0;
};

// Every line logged while it lives, without its time stamp.
class LogLines : public wxLog
{
public:
    LogLines()
        : m_previous(wxLog::SetActiveTarget(this))
    {}
    ~LogLines() override { wxLog::SetActiveTarget(m_previous); }
    bool Has(const wxString& line) const
    {
        for (const wxString& logged : lines) {
            if (logged == line)
                return true;
        }
        return false;
    }
    // Every line, one under the other, for a failure's message.
    std::string Text() const
    {
        std::string text;
        for (const wxString& line : lines)
            text += line.utf8_string() + "\n";
        return text;
    }
    std::vector<wxString> lines;

protected:
    void DoLogRecord(wxLogLevel /*level*/, const wxString& msg, const wxLogRecordInfo& /*info*/) override
    {
        lines.push_back(msg);
    }

private:
    wxLog* m_previous;
};

class EngineTest : public ::testing::Test
{
protected:
    bool Listen(int port)
    {
        return engine.Listen([] { return wxString("127.0.0.1"); }, wxString::Format("%d", port),
                             Engine::Transport::tcp);
    }
    // Ticks as the front end's timer would, until `done` or the deadline.
    bool TickUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return LoopUntil(
            [&] {
                engine.Tick();
                return done();
            },
            timeoutMs);
    }

    LogLines log;
    Reports reports;
    Engine engine{reports};
};

#endif
