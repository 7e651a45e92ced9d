#include "DesktopCheck.h"

#include <cstdlib>

#ifdef QUILLON_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef QUILLON_HAVE_WAYLAND
#include <wayland-client.h>
#endif

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Each connection is closed again at once: GTK opens its own, after it has
// read its settings (GDK_GL among them).
bool X11DisplayOpens(const std::string& name)
{
#ifdef QUILLON_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
#else
    (void)name;
    return true; // cannot tell; GTK will say
#endif
}

bool WaylandDisplayConnects(const std::string& name)
{
#ifdef QUILLON_HAVE_WAYLAND
    // A relative name lives in XDG_RUNTIME_DIR; without it the Wayland
    // library would print an error of its own, so the answer is given here.
    if (name[0] != '/' && Variable("XDG_RUNTIME_DIR").empty())
        return false;
    wl_display* display = wl_display_connect(name.c_str());
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
#else
    (void)name;
    return true; // cannot tell; GTK will say
#endif
}

std::string Unreachable(const std::string& x11, const std::string& wayland)
{
    std::string reasons;
    if (!x11.empty())
        reasons = "cannot open display '" + x11 + "'";
    if (!wayland.empty())
        reasons += (reasons.empty() ? "" : ", ") + ("cannot connect to Wayland display '" + wayland + "'");
    return reasons;
}

} // namespace

std::string MissingDesktop()
{
    // A compositor that hands over its connection ready-made may be asked
    // only once, and that is GTK's turn.
    if (!Variable("WAYLAND_SOCKET").empty())
        return "";
    const std::string x11 = Variable("DISPLAY");
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    // Unset, it is the Wayland library's default display that GTK tries, as
    // a desktop session may leave both variables unset.
    const std::string waylandTried = wayland.empty() ? "wayland-0" : wayland;
    if (WaylandDisplayConnects(waylandTried) || (!x11.empty() && X11DisplayOpens(x11)))
        return "";
    const std::string reason =
        x11.empty() && wayland.empty() ? "DISPLAY is not set" : Unreachable(x11, wayland);
    return "quillon: no graphical desktop found (" + reason + "); Quillon needs one to start\n";
}
