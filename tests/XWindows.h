// Finding, closing and typing into top-level windows of the X display, as a
// window manager or a user would.
#ifndef QUILLON_TESTS_XWINDOWS_H
#define QUILLON_TESTS_XWINDOWS_H

#include <string>
#include <vector>

struct XWindowInfo
{
    unsigned long id;
    std::string title;
    bool viewable;
    int x, y, width, height;
};

class XDisplay
{
public:
    XDisplay(); // opens $DISPLAY
    ~XDisplay();
    bool ok() const { return m_display != nullptr; }

    // Every window of the display that has a title.
    std::vector<XWindowInfo> TitledWindows();
    // The first viewable window with exactly this title, if any.
    bool FindViewable(const std::string& title, XWindowInfo& found);
    // The window manager's close request (the title bar's close button).
    void RequestClose(unsigned long window);
    // Types one key (an X keysym name such as "F10", "Up", "Return") through
    // the X test extension, after giving `window` the focus unless it is 0.
    void PressKey(unsigned long window, const char* keysymName);

private:
    void* m_display;
};

#endif
