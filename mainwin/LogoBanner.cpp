// The maker's logo at the top of the main window, and its web link.
#include "CtrlWin.h"

#include "../resources/Resources.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

// A reserved domain: it can never lead to a real third party.
const char kMakerWebAddress[] = "https://www.varnock.example/";

namespace {

const int kLogoLeft = 61;
const int kLogoTop = 4;

} // namespace

bool CtrlWin::LoadDemoImages()
{
    LoadLogo(LogoVarnock_png, LogoVarnock_png_len);
    return true;
}

// A logo that cannot be decoded leaves an empty hot area: no hand, no link.
void CtrlWin::LoadLogo(const unsigned char* png, int length)
{
    m_logo = LoadResource(png, length, wxBITMAP_TYPE_PNG);
    const int width = m_logo.IsOk() ? m_logo.GetWidth() : 0;
    const int height = m_logo.IsOk() ? m_logo.GetHeight() : 0;
    m_logoRect = {kLogoLeft, kLogoTop, kLogoLeft + width, kLogoTop + height};
}

// The panel covers the frame's client area, so the banner is the panel's:
// its paint and mouse events, in its coordinates (the same as the client
// area's, as the panel sits at its origin).
void CtrlWin::BindLogoBanner()
{
    m_panel->Bind(wxEVT_PAINT, &CtrlWin::OnPaint, this);
    m_panel->Bind(wxEVT_MOTION, &CtrlWin::OnMouseMove, this);
    m_panel->Bind(wxEVT_LEFT_DOWN, &CtrlWin::OnMouseClick, this);
}

void CtrlWin::OnPaint(wxPaintEvent& /*event*/)
{
    wxPaintDC dc(m_panel);
    if (m_logo.IsOk())
        dc.DrawBitmap(m_logo, kLogoLeft, kLogoTop, false);
}

// The cursor changes only when the pointer crosses the logo's border.
void CtrlWin::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    const bool inside =
        m_logoRect.left <= x && x < m_logoRect.right && m_logoRect.top <= y && y < m_logoRect.bottom;
    m_mouseOverLogo = inside;
    if (m_handCursor && !inside) {
        m_handCursor = false;
        m_panel->SetCursor(wxCursor(wxCURSOR_ARROW));
    } else if (!m_handCursor && inside) {
        m_handCursor = true;
        m_panel->SetCursor(wxCursor(wxCURSOR_HAND));
    }
}

void CtrlWin::OnMouseClick(wxMouseEvent& /*event*/)
{
    if (m_mouseOverLogo)
        OpenWebSite(kMakerWebAddress);
}

void CtrlWin::OpenWebSite(const wxString& address)
{
    wxLaunchDefaultBrowser(address);
}
