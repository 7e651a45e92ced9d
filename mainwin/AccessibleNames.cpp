// Names that screen readers announce for controls that show no text of
// their own (the role radio buttons, whose words are separate labels).
#include "CtrlWin.h"

#if defined(__WXGTK__) && defined(QUILLON_HAVE_GTK)
#include <gtk/gtk.h>
#endif

void CtrlWin::SetAccessibleName(wxWindow* control, const wxString& name)
{
    control->SetToolTip(name);
#if defined(__WXGTK__) && defined(QUILLON_HAVE_GTK)
    // The toolkit has no accessibility interface on GTK; the widget's own
    // accessible object is what the desktop's assistive technologies read.
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle()))
        atk_object_set_name(accessible, name.utf8_str());
#endif
}
