// The program's entry point: the toolkit's own, with our application class.
#include "Main.h"

wxIMPLEMENT_APP(MainApp);
