// The real program's windows and controls, found and worked from another
// process with the messages Windows itself sends when a user clicks, types
// or chooses: the Windows counterpart of XWindows.h.
#ifndef QUILLON_TESTS_WINDOWSCONTROLS_H
#define QUILLON_TESTS_WINDOWSCONTROLS_H

#include <windows.h>

#include <string>
#include <vector>

// The shown top-level window of process `pid` with this title (any title
// when empty) and window class (any class when null); null if none.
HWND FindTopWindow(int pid, const std::wstring& title, const wchar_t* className = nullptr);

// Every window inside `parent` with this identifier and window class, in
// the order they were made (which is their tab order).
std::vector<HWND> Controls(HWND parent, int id, const wchar_t* className);
// Every shown window inside `parent` of this class, whatever its identifier.
std::vector<HWND> ShownControls(HWND parent, const wchar_t* className);

std::wstring TextOf(HWND window);
void SetText(HWND window, const std::wstring& text);
// A click on a button, a radio button included.
void Click(HWND button);
// A click on a button whose handler may open a modal dialog: does not wait.
void ClickLater(HWND button);
// The items of a drop-down list.
std::vector<std::wstring> ItemsOf(HWND choice);
// Selects `item` in a drop-down list and tells its parent, as a choice with
// the mouse does; false if the list has no such item.
bool Choose(HWND choice, const std::wstring& item);
// A menu command, as choosing the item does; does not wait.
void PostMenuCommand(HWND frame, int id);
// The name a screen reader announces for a control, as Windows' own
// accessibility layer (Active Accessibility) gives it; empty if none.
// COM must be started on the calling thread (the toolkit starts it).
std::wstring AccessibleNameOf(HWND control);

#endif
