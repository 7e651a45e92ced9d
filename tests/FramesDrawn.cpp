/*
 * Hooks a counter to the after-paint signal of the window's frame clock and unhooks it on
 * destruction.
 */
#include "FramesDrawn.h"

#include <wx/window.h>

#include <gtk/gtk.h>

FramesDrawn::FramesDrawn(wxWindow* topLevel)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(topLevel->GetHandle());
    if (!clock)
        return; // not shown: nothing is drawn
    m_clock = g_object_ref(clock);
    m_handler =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](long* count) { ++*count; }), &m_count);
}

FramesDrawn::~FramesDrawn()
{
    if (!m_clock)
        return;
    // The handler writes into m_count, so it must not outlive this object.
    g_signal_handler_disconnect(m_clock, m_handler);
    g_object_unref(m_clock);
}
