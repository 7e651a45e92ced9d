// The program's entry point: the command line (and on GTK the desktop) is
// checked first, then the toolkit runs our application class.
#include "Main.h"

#ifdef __WXGTK__
#include "CommandLine.h"
#include "DesktopCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    const CommandLineOutcome command = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    if (command.action == CommandLineAction::Exit)
        return command.exitStatus;

    const std::string missing = MissingDesktop();
    if (!missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return EXIT_FAILURE;
    }

    // Quillon draws nothing with OpenGL. Without this, the first GTK program
    // on an X server sets up OpenGL just to choose its visual, which loads a
    // software renderer and doubles the memory in use. A user's own setting wins.
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
#elif defined(__WXMSW__)
#include "../console/WindowsConsole.h"
#include "CommandLine.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

// The toolkit reads the command line again itself, from the system.
extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR /*commandLine*/, int show)
{
    const CommandLineOutcome command = ReadCommandLine(CommandLineArguments());
    PrintToStarter(command.out, command.err);
    if (command.action == CommandLineAction::Exit)
        return command.exitStatus;
    return wxEntry(instance, previous, nullptr, show);
}
#else
wxIMPLEMENT_APP(MainApp);
#endif
