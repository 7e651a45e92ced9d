// What the benchmarks share: the toolkit started as the program starts it,
// the real main window on loopback, clocks and the process's peak memory.
#ifndef QUILLON_BENCH_BENCHCOMMON_H
#define QUILLON_BENCH_BENCHCOMMON_H

#include "mainwin/CtrlWin.h"
#include "tests/EngineParts.h"
#include "tests/FramesDrawn.h"
#include "tests/StallProbe.h"
#include "tests/ToolkitLoop.h"

#include <wx/timer.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/socket.h>

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to);
// The processor time this process has used so far (user and system, all
// threads), in seconds: what a run costs, whatever else the machine does.
double CpuSeconds();
// How long this thread has waited so far for a processor while it was
// ready to run (the system's run-queue delay), in seconds: on a busy
// machine, time in which no design could have served the window.
double WaitingForProcessorSeconds();
// Peak resident memory of this process so far, in MB.
double PeakMemoryMb();
// Resident memory of this process now, in MB.
double MemoryMb();
// Printable bytes without line feeds.
std::string Payload(size_t size);
// `count` reply rules that a flood of Payload bytes never matches, each a
// 12-byte pattern: bytes of the payload's own alphabet with three ?? at
// random places. Framed, each starts with STX, as the requests of a framed
// binary protocol do, a byte the flood lacks; otherwise every fixed byte is
// one the flood is full of, the matcher's hardest case.
std::string FloodRules(size_t count, bool framed);
// A free TCP port on 127.0.0.1.
int FreePort();
// A socket listening on 127.0.0.1 at a free port, which goes to `port`.
int ListenOnLoopback(int& port);
// A socket connected to 127.0.0.1:port; ends the benchmark if that fails,
// since the window would otherwise wait for this client for ever.
int ConnectToLoopback(int port);
// One pass of the event loop: sockets, timers, queued events, idle work.
void RunLoopOnce();

// The main window with the state a benchmark drives opened up; the
// interface read and the host lookup report 127.0.0.1 only, so a benchmark
// never listens on one of this machine's real interfaces.
class BenchWin : public CtrlWin, public EngineParts
{
public:
    BenchWin()
        : CtrlWin("Quillon", wxDefaultPosition, wxSize(352, 304)),
          EngineParts(GetEngine())
    {}
    bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses) override
    {
        addresses = {{"lo", AF_INET, "127.0.0.1", true, true}};
        return true;
    }
    HostLookUp HostAddressLookUp() const override
    {
        return [] { return std::vector<std::string>{"127.0.0.1"}; };
    }
    // Built and started as the program does it.
    static BenchWin* Start();
    // Loads reply rules from this text, as "Load reply rules..." does, and
    // waits until they are listed.
    void LoadRules(const std::string& rules);
    void Click(int id);
    // Selects the client role towards 127.0.0.1:port and presses Listen/Connect.
    void ConnectAsClient(int port);
    // A menu item chosen as a click chooses it; a radio or check item is
    // checked first.
    void Choose(int id);

    using CtrlWin::LoadMessageFile;
    using CtrlWin::m_clientIpText;
    using CtrlWin::m_clientPortText;
    using CtrlWin::m_clientRadio;
    using CtrlWin::m_logFrame;
    using CtrlWin::m_logWin;
    using CtrlWin::m_messageText;
    using CtrlWin::m_serverPortText;
    using CtrlWin::m_serverRadio;
    using CtrlWin::m_udpRadio;
    using CtrlWin::SaveStillWriting;
    using CtrlWin::SavingReceivedMessages;
    using CtrlWin::StartSaving;
};

// Runs `body(argc, argv)` in a fresh temporary working directory with the
// toolkit started and an event loop active; returns its result.
int RunBenchmark(int argc, char** argv, int (*body)(int, char**));

#endif
