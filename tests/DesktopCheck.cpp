#include "DesktopCheck.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

void EndUnlessAWindowCanBeMade()
{
    // Never shown: a hidden window still needs the desktop, and draws nothing
    // that a test could meet.
    HWND probe =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe) {
        ::DestroyWindow(probe);
        return;
    }
    std::fprintf(stderr, "no window can be made (error %lu): the session has no desktop\n", ::GetLastError());
    std::fflush(stderr);
    std::exit(kNoDesktopStatus);
}
