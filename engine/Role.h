// A role the engine can run: a TCP or UDP server, a TCP or UDP client. One
// runs at a time. The engine starts and stops it and asks it where messages
// go; the role tells the engine what happens through RoleEvents.
#ifndef QUILLON_ENGINE_ROLE_H
#define QUILLON_ENGINE_ROLE_H

#include "../net/IpAddress.h"
#include "../net/PeerWriter.h"

#include <wx/event.h>

#include <optional>
#include <string>

// What a role tells the engine it runs in.
class RoleEvents
{
public:
    virtual ~RoleEvents() = default;

    virtual void Status(const wxString& text) = 0;
    // There is a peer to send to now (see EngineReports::PeerReady).
    virtual void PeerReady() = 0;
    // The next block read from the connection's stream.
    virtual void StreamReceived(const std::string& block) = 0;
    // One datagram, whole; `answerTo` is its sender where answers go back
    // to whoever sent (the server role).
    virtual void DatagramReceived(const std::string& bytes, const std::optional<Endpoint>& answerTo) = 0;
    // A connection's socket is about to close: nothing may watch it from
    // now on. ConnectionEnded follows.
    virtual void ConnectionClosing() = 0;
    // The connection went away, or the role stopped.
    virtual void ConnectionEnded() = 0;
    // The connection has room for bytes that wait for it.
    virtual void RoomForMore() = 0;
    // What writes to the peer: a role's TLS session hands it its own records.
    virtual PeerWriter& Writer() = 0;
    virtual void TickWorkChanged() = 0;
};

class Role : public wxEvtHandler
{
public:
    // What the log says when writing to the peer fails.
    static constexpr const char* kWriteToClientError = "Error writing to client";
    static constexpr const char* kWriteToServerError = "Error writing to server";

    ~Role() override = default;

    // False when the role cannot start (said in the log); it is then
    // dropped without Stop.
    virtual bool Start() = 0;
    // Disconnect: closes whatever is open and says what ended.
    virtual void Stop() = 0;
    // Where a message goes now; none while there is no peer.
    virtual SendTarget Target() = 0;
    // The 100 ms tick, while TickHasWork().
    virtual void Tick() {}
    virtual bool TickHasWork() const { return false; }
    // The client roles keep what they receive for "Save received messages".
    virtual bool KeepsReceived() const = 0;
};

#endif
