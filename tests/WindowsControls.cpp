/*
 * Finds another process's windows by enumeration and works their controls with window messages.
 * The enumeration callbacks get a search record through their LPARAM and leave what they find in
 * it for the calling function. Messages that need an answer go through SendWaiting, which gives up
 * after ten seconds; ClickLater and PostMenuCommand post theirs and return at once.
 */
#include "WindowsControls.h"

#include <oleacc.h>

#include <cwchar>

namespace {

struct TopSearch
{
    DWORD pid;
    const std::wstring* title;
    const wchar_t* className;
    HWND found;
};

// Window class names ignore case, so the comparison does too. The buffer takes 63 characters and a
// terminator, so a longer name is cut and would not match.
bool HasClass(HWND window, const wchar_t* className)
{
    if (!className)
        return true;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return _wcsicmp(name, className) == 0;
}

BOOL CALLBACK MatchTop(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<TopSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // TextOf comes last because it sends messages to the window and may wait; windows of other
    // processes are ruled out before that.
    if (pid == search->pid && IsWindowVisible(window) && HasClass(window, search->className) &&
        (search->title->empty() || TextOf(window) == *search->title)) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

struct ChildSearch
{
    bool anyId; // then only shown ones
    int id;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<ChildSearch*>(data);
    // A search by identifier takes hidden windows too; visibility counts only when any identifier
    // will do.
    const bool idMatches =
        search->anyId ? IsWindowVisible(window) != FALSE : GetDlgCtrlID(window) == search->id;
    if (idMatches && HasClass(window, search->className))
        search->found.push_back(window);
    return TRUE;
}

// A sent message waits for the handler; a hung program fails the test
// instead of hanging it.
LRESULT SendWaiting(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

} // namespace

HWND FindTopWindow(int pid, const std::wstring& title, const wchar_t* className)
{
    TopSearch search{static_cast<DWORD>(pid), &title, className, nullptr};
    EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> Controls(HWND parent, int id, const wchar_t* className)
{
    ChildSearch search{false, id, className, {}};
    // EnumChildWindows also visits the children of children, so controls nested in panels are
    // found.
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ShownControls(HWND parent, const wchar_t* className)
{
    ChildSearch search{true, 0, className, {}};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TextOf(HWND window)
{
    const auto length = SendWaiting(window, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXT counts the terminator in the buffer size but not in its result: "Open" has length
    // 4, needs a buffer of 5 and reports 4 copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const auto copied = SendWaiting(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // WM_GETTEXTLENGTH may report more than the text really has, so the count copied decides the
    // final size.
    text.resize(static_cast<size_t>(copied));
    return text;
}

void SetText(HWND window, const std::wstring& text)
{
    SendWaiting(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Click(HWND button)
{
    SendWaiting(button, BM_CLICK, 0, 0);
}

void ClickLater(HWND button)
{
    // A sent click would return only after the handler's dialog had closed; a posted one leaves
    // the caller free to work that dialog.
    PostMessageW(button, BM_CLICK, 0, 0);
}

std::vector<std::wstring> ItemsOf(HWND choice)
{
    std::vector<std::wstring> items;
    const auto count = SendWaiting(choice, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendWaiting(choice, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // CB_GETLBTEXT is told no buffer size, so the room for the text and its terminator must be
        // there beforehand.
        std::wstring item(static_cast<size_t>(length) + 1, L'\0');
        SendWaiting(choice, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<size_t>(length));
        items.push_back(item);
    }
    return items;
}

bool Choose(HWND choice, const std::wstring& item)
{
    // An index of -1 searches the list from its start. The whole item must match, though without
    // regard to case.
    const auto index = SendWaiting(choice, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(item.c_str()));
    if (index == CB_ERR)
        return false;
    SendWaiting(choice, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const int id = GetDlgCtrlID(choice);
    // CB_SETCURSEL does not notify the parent, so the notification is sent by hand: identifier in
    // the low word, code in the high word, the control as lParam.
    SendWaiting(GetParent(choice), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(choice));
    return true;
}

void PostMenuCommand(HWND frame, int id)
{
    // A zero high word and a zero lParam mark the command as coming from a menu, not from a
    // control.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// IAccessible's interface id, spelled out: MinGW defines the library's
// symbol in two of the libraries this program links, and the linker refuses
// the second.
const IID kAccessibleInterface = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::wstring AccessibleNameOf(HWND control)
{
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kAccessibleInterface,
                                          reinterpret_cast<void**>(&accessible))) ||
        !accessible)
        return L"";
    VARIANT self;
    VariantInit(&self);
    // CHILDID_SELF asks for the name of the control itself, not of one of its parts.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring found;
    // A BSTR carries its own length. A control without a name gives a result other than S_OK, and
    // SysFreeString below accepts the null that may remain.
    if (accessible->get_accName(self, &name) == S_OK && name)
        found.assign(name, SysStringLen(name));
    SysFreeString(name);
    accessible->Release();
    return found;
}
