/*
 * Registers the image handlers first, then shows the main window before initializing it and
 * loading its images.
 */
#include "Main.h"

#include "../mainwin/CtrlWin.h"

#include <wx/image.h>

bool MainApp::OnInit()
{
    wxInitAllImageHandlers();
    auto* frame = new CtrlWin("Quillon", wxDefaultPosition, wxSize(352, 304));
    frame->Show(true);
    frame->Initialize();
    SetTopWindow(frame);
    frame->LoadDemoImages();
    frame->Refresh(true);
    return true;
}
