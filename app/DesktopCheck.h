// Whether the graphical desktop that GTK would use can be reached, asked
// before the toolkit starts: when it cannot, GTK's own failure is a burst of
// repeated errors that do not say what is missing.
#ifndef QUILLON_APP_DESKTOPCHECK_H
#define QUILLON_APP_DESKTOPCHECK_H

#include <string>

// Empty when a display can be opened; otherwise the line, ending in a line
// feed, that tells the user why Quillon cannot start.
std::string MissingDesktop();

#endif
