#include "DatagramChannel.h"

constexpr std::chrono::milliseconds DatagramChannel::kReadSlice;

wxString PortUnreachable(const Endpoint& peer)
{
    return "port unreachable: nothing receives UDP at " + BracketedAddress(peer);
}

DatagramChannel::DatagramChannel(Handlers handlers, size_t limit)
    : m_handlers(std::move(handlers)),
      m_waiting(limit),
      m_readAgain(this)
{
    wxEvtHandler::Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { ReadSlice(); }, m_readAgain.GetId());
}

DatagramChannel::~DatagramChannel() = default;

bool DatagramChannel::Bind(const Endpoint& local, int receiveBuffer)
{
    return Started(m_socket.Bind(local), receiveBuffer);
}

bool DatagramChannel::Connect(const Endpoint& peer, int receiveBuffer)
{
    m_peer = peer;
    return Started(m_socket.Connect(peer), receiveBuffer);
}

bool DatagramChannel::Started(bool opened, int receiveBuffer)
{
    if (!opened)
        return false;
    m_receiveBuffer = m_socket.SetReceiveBuffer(receiveBuffer);
    m_watch = std::make_unique<SocketWatch>(
        m_socket.handle(), [this] { OnReadable(); }, [this] { OnWritable(); },
        [this] { m_handlers.refused(); });
    UpdateWatch();
    return true;
}

void DatagramChannel::UpdateWatch()
{
    if (m_watch)
        m_watch->Watch(m_reading, !m_waiting.Empty());
}

// The watch only says that something waits; the reading comes after the
// window's own pending work, so that a flood never keeps it from drawing
// or handling the user.
void DatagramChannel::OnReadable()
{
    m_reading = false;
    UpdateWatch();
    if (m_sliceQueued)
        return;
    m_sliceQueued = true;
    CallAfter([this] { ReadSlice(); });
}

// A slice that the time ran out on leaves datagrams waiting: the next one
// comes on a timer, after the window's own drawing and timers (Windows
// would otherwise tell of the waiting datagrams at once, ahead of them).
// A slice that took all there was watches for more.
void DatagramChannel::ReadSlice()
{
    m_sliceQueued = false;
    const auto until = std::chrono::steady_clock::now() + kReadSlice;
    std::string bytes;
    Endpoint from;
    for (;;) {
        if (std::chrono::steady_clock::now() >= until) {
            m_readAgain.StartOnce(kReadAgainMilliseconds);
            return;
        }
        const DatagramSocket::Result result = m_socket.Receive(bytes, from);
        if (result == DatagramSocket::Result::wouldBlock)
            break;
        if (result == DatagramSocket::Result::done) {
            m_handlers.received(bytes, from);
        } else if (result == DatagramSocket::Result::refused) {
            m_handlers.refused();
        } else {
            m_handlers.failed(0, m_socket.Error());
            break; // said once a slice, should the system go on failing
        }
    }
    m_reading = true;
    UpdateWatch();
}

DatagramChannel::Sent DatagramChannel::Send(const std::string& bytes, const Endpoint* to)
{
    if (bytes.size() > LargestPayload())
        return Sent::tooLarge;
    const DatagramQueue::Outcome outcome = m_waiting.Send(bytes, to, Sender());
    switch (outcome) {
    case DatagramQueue::Outcome::sent:
        return Sent::sent;
    case DatagramQueue::Outcome::queued:
        UpdateWatch();
        return Sent::queued;
    case DatagramQueue::Outcome::tooMuch:
        return Sent::tooMuch;
    case DatagramQueue::Outcome::refused:
        return Sent::unreachable;
    case DatagramQueue::Outcome::failed:
        break;
    }
    return Sent::failed;
}

DatagramQueue::Sender DatagramChannel::Sender()
{
    return [this](const std::string& bytes, const Endpoint* to) { return m_socket.Send(bytes, to); };
}

void DatagramChannel::OnWritable()
{
    m_waiting.Flush(Sender(), [this](size_t bytes, DatagramSocket::Result why) {
        m_handlers.failed(bytes,
                          why == DatagramSocket::Result::refused ? "port unreachable" : m_socket.Error());
    });
    UpdateWatch();
}
