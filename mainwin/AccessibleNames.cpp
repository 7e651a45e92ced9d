// Names that screen readers announce for controls whose words are not
// their own: the role radio buttons show none, and the address, port,
// message and path boxes sit beside separate labels that GTK does not tie
// to them.
#include "AccessibleNames.h"

#if defined(__WXGTK__) && defined(QUILLON_HAVE_GTK)
#include <gtk/gtk.h>
#endif

void SetAccessibleName(wxWindow* control, const wxString& name)
{
    control->SetToolTip(name);
    NameForScreenReaders(control, name);
}

void NameForScreenReaders(wxWindow* control, const wxString& name)
{
#if defined(__WXGTK__) && defined(QUILLON_HAVE_GTK)
    // The toolkit has no accessibility interface on GTK; the widget's own
    // accessible object is what the desktop's assistive technologies read.
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle()))
        atk_object_set_name(accessible, name.utf8_str());
#else
    // Left to the platform elsewhere; Windows, for one, names a box after
    // the static text just before it.
    (void)control;
    (void)name;
#endif
}
