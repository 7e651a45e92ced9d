// The program's entry point: the toolkit's own, with our application class.
#include "Main.h"

#ifdef __WXGTK__
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // Quillon draws nothing with OpenGL. Without this, the first GTK program
    // on an X server sets up OpenGL just to choose its visual, which loads a
    // software renderer and doubles the memory in use. A user's own setting wins.
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
#else
wxIMPLEMENT_APP(MainApp);
#endif
