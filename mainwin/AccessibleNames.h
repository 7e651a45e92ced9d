// Names that screen readers announce for controls whose words are not their
// own, shared by the main window and its dialogs.
#ifndef QUILLON_MAINWIN_ACCESSIBLENAMES_H
#define QUILLON_MAINWIN_ACCESSIBLENAMES_H

#include <wx/string.h>
#include <wx/window.h>

// Gives a control without visible text of its own a tooltip and, where
// the platform allows, the name that screen readers announce.
void SetAccessibleName(wxWindow* control, const wxString& name);

// Only the name that screen readers announce, for a control whose label is
// a separate static text beside it (the address, port and path boxes). On
// Windows the static text must be made just before the control: Windows
// names a box after it.
void NameForScreenReaders(wxWindow* control, const wxString& name);

#endif
