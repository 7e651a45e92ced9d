#include "SocketWatch.h"

#ifdef __WINDOWS__
#include <windows.h>
#else
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#endif

#ifdef __WINDOWS__

namespace {

const UINT kSocketMessage = WM_APP + 0x51;
const wchar_t kWindowClass[] = L"QuillonSocketWatch";

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace

// The system posts the socket's events to a message-only window of ours;
// the toolkit's event loop dispatches them with every other message.
struct SocketWatch::Impl
{
    Impl(SOCKET socket, Ready readable, Ready writable, Ready refused)
        : handle(socket),
          onReadable(std::move(readable)),
          onWritable(std::move(writable)),
          onRefused(std::move(refused))
    {
        static const ATOM registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = WatchWindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kWindowClass;
            return RegisterClassW(&windowClass);
        }();
        (void)registered;
        window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Impl()
    {
        if (!window)
            return;
        WSAAsyncSelect(handle, window, 0, 0);
        // Messages still queued for it go with the window.
        DestroyWindow(window);
    }
    void Watch(bool read, bool write)
    {
        reading = read;
        writing = write;
        // A closed peer port ends a read on Windows like a closed connection.
        const long events = (read ? FD_READ | FD_CLOSE : 0) | (write ? FD_WRITE : 0);
        if (window)
            WSAAsyncSelect(handle, window, events ? kSocketMessage : 0, events);
    }
    void Dispatch(WPARAM socket, long event, int error)
    {
        if (static_cast<SOCKET>(socket) != handle)
            return; // posted before the socket was replaced
        if ((event & (FD_READ | FD_CLOSE)) && reading) {
            if (error == WSAECONNRESET || error == WSAECONNREFUSED)
                onRefused();
            onReadable();
        } else if ((event & FD_WRITE) && writing) {
            onWritable();
        }
    }

    SOCKET handle;
    Ready onReadable;
    Ready onWritable;
    Ready onRefused;
    HWND window = nullptr;
    bool reading = false;
    bool writing = false;
};

namespace {

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kSocketMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* watch = reinterpret_cast<SocketWatch::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watch)
        watch->Dispatch(wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
    return 0;
}

} // namespace

#else

// The toolkit watches the descriptor in its own event loop (a GLib source
// on GTK). An error the system holds for the socket (a peer's port
// unreachable) wakes the loop as an exception, and is read like data.
struct SocketWatch::Impl : wxEventLoopSourceHandler
{
    Impl(int socket, Ready readable, Ready writable, Ready&& /*refused: read like data here*/)
        : handle(socket),
          onReadable(std::move(readable)),
          onWritable(std::move(writable))
    {}
    void Watch(bool read, bool write)
    {
        const int flags = (read ? wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION : 0) |
                          (write ? wxEVENT_SOURCE_OUTPUT : 0);
        if (flags == this->flags)
            return;
        this->flags = flags;
        source.reset();
        if (flags)
            source.reset(wxEventLoopBase::AddSourceForFD(handle, this, flags));
    }
    void OnReadWaiting() override
    {
        if (flags & wxEVENT_SOURCE_INPUT)
            onReadable();
    }
    void OnWriteWaiting() override
    {
        if (flags & wxEVENT_SOURCE_OUTPUT)
            onWritable();
    }
    void OnExceptionWaiting() override { OnReadWaiting(); }

    int handle;
    Ready onReadable;
    Ready onWritable;
    int flags = 0;
    std::unique_ptr<wxEventLoopSource> source;
};

#endif

SocketWatch::SocketWatch(DatagramSocket::Handle handle, Ready readable, Ready writable, Ready refused)
    : m_impl(std::make_unique<Impl>(handle, std::move(readable), std::move(writable), std::move(refused)))
{}

SocketWatch::~SocketWatch() = default;

void SocketWatch::Watch(bool reading, bool writing)
{
    m_impl->Watch(reading, writing);
}
