// What the connection engine tells the front end it runs under: the window,
// or the console program. Event lines are not among them: they go to the
// toolkit's log (wxLog), as every layer's lines do, and each front end
// points the log where it shows it (the log window, or standard output).
#ifndef QUILLON_ENGINE_ENGINEREPORTS_H
#define QUILLON_ENGINE_ENGINEREPORTS_H

#include <wx/string.h>

#include <string>

class EngineReports
{
public:
    // What a box says: that there is nothing to do, or that something failed.
    enum class BoxKind
    {
        notice,
        error
    };

    virtual ~EngineReports() = default;

    // The connection state in a few words; empty when no role runs.
    virtual void Status(const wxString& text) = 0;
    // What cannot be done now ("Connection not established"): the window
    // shows it in a box whose message and caption are both `text`.
    virtual void Box(const wxString& text, BoxKind kind) = 0;
    // Whether the tick has work changed; the front end asks TickHasWork()
    // and runs or stops the 100 ms tick that calls Tick().
    virtual void TickWorkChanged() = 0;

    // There is a peer to send to: a connection came up, a UDP client's
    // socket is open, or a new sender reached the UDP server.
    virtual void PeerReady() {}
    // A block received, after it was logged, recorded and answered; a
    // datagram is a whole block on its own, a stream's blocks follow each
    // other until ConnectionEnded.
    virtual void Received(const std::string& /*block*/, bool /*datagram*/) {}
    // The connection that blocks came on has ended.
    virtual void ConnectionEnded() {}
    // A role that was being prepared (TLS reads its files first) could not
    // start after all; the log said why.
    virtual void RoleFailed() {}
    // Whether log_messages.txt still records what is received.
    virtual void RecordingReceivedData(bool /*recorded*/) {}
};

#endif
