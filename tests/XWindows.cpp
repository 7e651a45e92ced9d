/*
 * Walks the window tree of an X display to find titled windows, and sends windows close requests
 * and key presses. TitledWindows takes a new snapshot at each call, and FindViewable searches one
 * such snapshot. ok() must hold before the other methods are called, since they hand the stored
 * display straight to Xlib.
 */
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace {

Display* D(void* p)
{
    return static_cast<Display*>(p);
}

std::string TitleOf(Display* display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so up to 4096 bytes are read. A window without this property
    // still gives Success but null data, and the older WM_NAME is tried next.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Goes depth first, listing a window before those inside it; the starting window itself is not
// listed. Untitled windows are searched too, because a window manager may put a program's window
// inside a frame of its own. Positions are relative to the parent window.
void Collect(Display* display, Window window, std::vector<XWindowInfo>& out)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        const std::string title = TitleOf(display, children[i]);
        XWindowAttributes attributes;
        if (!title.empty() && XGetWindowAttributes(display, children[i], &attributes)) {
            out.push_back({children[i], title, attributes.map_state == IsViewable, attributes.x, attributes.y,
                           attributes.width, attributes.height});
        }
        Collect(display, children[i], out);
    }
    if (children)
        XFree(children);
}

// Windows of the program under test come and go while we look at them; a
// request about one that has just gone is not an error for the test.
int IgnoreVanishedWindows(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XDisplay::XDisplay()
    : m_display(XOpenDisplay(nullptr))
{
    // Xlib's default handler ends the process on a protocol error. This setting holds for the
    // whole process, not just for this display.
    XSetErrorHandler(IgnoreVanishedWindows);
}

XDisplay::~XDisplay()
{
    if (m_display)
        XCloseDisplay(D(m_display));
}

std::vector<XWindowInfo> XDisplay::TitledWindows()
{
    std::vector<XWindowInfo> windows;
    Display* display = D(m_display);
    // Waits until the server has handled the requests already made on this connection, so the
    // snapshot comes after them.
    XSync(display, False);
    Collect(display, DefaultRootWindow(display), windows);
    return windows;
}

bool XDisplay::FindViewable(const std::string& title, XWindowInfo& found)
{
    for (const XWindowInfo& window : TitledWindows()) {
        if (window.viewable && window.title == title) {
            found = window;
            return true;
        }
    }
    return false;
}

void XDisplay::RequestClose(unsigned long window)
{
    Display* display = D(m_display);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window. That program closes
    // the window itself, so it may still exist when this returns.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void XDisplay::PressKey(unsigned long window, const char* keysymName)
{
    Display* display = D(m_display);
    if (window)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // Only the key itself is pressed, without modifiers: "A" gives the same key press as "a" on a
    // usual layout.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}
