// The 100 ms tick, from the real timer: it runs only while it has work (the
// client role, periodic sending), and when it starts its rhythm is the one
// the window always had: periodic sending's first line on the next tick
// after the toggle, the client role's attempts once a second.
#include "Harness.h"
#include "Peers.h"

#include <wx/tglbtn.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

// Counts the ticks the window handles while it lives, and when each came.
class TickCount : public wxEventFilter
{
public:
    TickCount() { wxEvtHandler::AddFilter(this); }
    ~TickCount() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MESSAGE) {
            ++count;
            times.push_back(std::chrono::steady_clock::now());
        }
        return Event_Skip;
    }
    int count = 0;
    std::vector<std::chrono::steady_clock::time_point> times;
};

class TickTest : public CtrlWinTest
{
protected:
    void TogglePeriodic()
    {
        auto* toggle = dynamic_cast<wxToggleButton*>(win->FindWindow(ID_TOGGLE_PERIODIC));
        toggle->SetValue(!toggle->GetValue());
        Command(wxEVT_TOGGLEBUTTON, ID_TOGGLE_PERIODIC);
    }
    // No tick comes for a while: nothing in the window wakes up for one.
    void ExpectNoTicks(const char* state)
    {
        EXPECT_FALSE(win->TickRunning()) << state;
        TickCount ticks;
        PumpFor(400);
        EXPECT_EQ(ticks.count, 0) << state;
    }
    void ExpectTicking(const char* state)
    {
        EXPECT_TRUE(win->TickRunning()) << state;
        EXPECT_EQ(win->TickInterval(), 100) << state;
        TickCount ticks;
        EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 2; }, 5000)) << state;
    }
};

} // namespace

TEST_F(TickTest, TheTickRunsOnlyWhileTheClientRoleOrPeriodicSendingHasWorkForIt)
{
    ExpectNoTicks("idle after start-up");

    // The server role is driven by its sockets alone.
    Peer client = ServeClient();
    ASSERT_TRUE(client.connected());
    ExpectNoTicks("serving a client");
    Click(ID_BUTTON_DISCONNECT);

    TogglePeriodic();
    ExpectTicking("periodic sending");
    Listener server;
    StartClientRole("127.0.0.1", server.port());
    ExpectTicking("periodic sending and the client role");
    TogglePeriodic();
    ExpectTicking("the client role");
    Click(ID_BUTTON_DISCONNECT);
    ExpectNoTicks("after Disconnect");

    StartClientRole("127.0.0.1", server.port());
    TogglePeriodic();
    Click(ID_BUTTON_DISCONNECT);
    ExpectTicking("periodic sending left on after Disconnect");
    TogglePeriodic();
    ExpectNoTicks("periodic sending switched off again");
}

// The first line comes with the first tick, then one every tenth tick; the
// toggle starts the tick, whose first one comes a period later.
TEST_F(TickTest, PeriodicSendingsFirstLineComesOnTheNextTickAfterTheToggle)
{
    TickCount ticks;
    TogglePeriodic();
    EXPECT_EQ(LogCount("Connection not established"), 0) << "not before the tick";
    ASSERT_TRUE(PumpUntil([&] { return ticks.count >= 1; }));
    EXPECT_EQ(ticks.count, 1);
    EXPECT_EQ(LogCount("Connection not established"), 1) << "on the first tick";
    ASSERT_TRUE(PumpUntil([&] { return ticks.count >= 10; }));
    EXPECT_EQ(LogCount("Connection not established"), 1);
    ASSERT_TRUE(PumpUntil([&] { return ticks.count >= 11; }));
    EXPECT_EQ(LogCount("Connection not established"), 2) << "then on every tenth";
}

// Attempts on the 10th, 20th and 30th tick after Listen/Connect: a second
// after it (no sooner: the tick starts with the role), then once a second.
TEST_F(TickTest, TheClientRolesAttemptsComeOnceASecond)
{
    const int refusingPort = FreeLoopbackPort();
    TickCount ticks;
    std::vector<int> attemptTicks;
    std::vector<double> attemptSeconds;
    const auto start = std::chrono::steady_clock::now();
    StartClientRole("127.0.0.1", refusingPort);
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (win->ClientAttempts() > attemptTicks.size()) {
                attemptTicks.push_back(ticks.count);
                attemptSeconds.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            return attemptTicks.size() >= 3;
        },
        15000));
    EXPECT_EQ(attemptTicks, (std::vector<int>{10, 20, 30}));
    EXPECT_GE(attemptSeconds[0], 0.95) << "the first attempt a second after Listen/Connect";
    EXPECT_GE(attemptSeconds[2] - attemptSeconds[0], 1.9) << "then once a second";
    Click(ID_BUTTON_DISCONNECT);
}

// Ticks keep their rhythm while GTK lays out a large text in the log window,
// which it does before it handles queued events: ticks queued meanwhile
// would wait for all of it, many seconds, and then come all at once.
TEST_F(TickTest, TicksKeepTheirRhythmWhileTheLogWindowLaysOutALargeText)
{
    // Some 20 MB of long lines, as a run of large loaded messages logs them.
    for (int i = 0; i < 400; ++i)
        wxLogMessage("%s", wxString::Format(">> m%04d ", i) + wxString('x', size_t{50} * 1024));
    ASSERT_TRUE(RunToolkitLoopUntil([&] { return !win->m_logWin->Busy(); }, 120000));

    TickCount ticks;
    const auto start = std::chrono::steady_clock::now();
    TogglePeriodic();
    RunToolkitLoopUntil([] { return false; }, 3000);
    ASSERT_GE(ticks.count, 2) << "ticks in 3 s";
    const auto ms = [](std::chrono::steady_clock::duration span) {
        return std::chrono::duration<double, std::milli>(span).count();
    };
    double longestGap = ms(ticks.times.front() - start);
    for (size_t i = 1; i < ticks.times.size(); ++i)
        longestGap = std::max(longestGap, ms(ticks.times[i] - ticks.times[i - 1]));
    EXPECT_LT(longestGap, 1000) << ticks.count << " ticks in 3 s";
    EXPECT_GE(LogCount("Connection not established"), 2) << "once a second";
}
