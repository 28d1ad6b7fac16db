/*
 * Reads and dismisses each message box its thread opens while a MessageCatcher exists. The
 * constructor points a thread-local pointer at the object's text and installs a hook on returns
 * from window procedures. When a dialog's WM_INITDIALOG returns, the hook keeps the first box's
 * text and posts IDOK. The destructor removes the hook and clears the pointer.
 */
#include "message_catcher.h"

#include <cstring>

namespace plex::manager {

namespace {

// Thread-local so the static hook reaches only the catcher living on its own thread; null when
// none lives.
thread_local std::string* activeText = nullptr;

// The message box's text: the longest text among its static controls (the others hold its icon).
BOOL CALLBACK LongestStatic(HWND child, LPARAM found)
{
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") == 0) {
        char text[512] = {};
        GetWindowTextA(child, text, sizeof text);
        auto* longest = reinterpret_cast<std::string*>(found);
        if (std::strlen(text) > longest->size()) {
            *longest = text;
        }
    }
    // TRUE keeps the enumeration going, so every static control is compared.
    return TRUE;
}

}  // namespace

MessageCatcher::MessageCatcher()
{
    activeText = &first;
    hook = SetWindowsHookExA(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

MessageCatcher::~MessageCatcher()
{
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    activeText = nullptr;
}

LRESULT CALLBACK MessageCatcher::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    // Read once the box has set up its controls (its WM_INITDIALOG has returned), then answered.
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_INITDIALOG && activeText != nullptr) {
        char className[16] = {};
        GetClassNameA(call->hwnd, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0) {
            std::string text;
            EnumChildWindows(call->hwnd, LongestStatic, reinterpret_cast<LPARAM>(&text));
            char title[256] = {};
            GetWindowTextA(call->hwnd, title, sizeof title);
            if (activeText->empty()) {
                *activeText = text == "Error" || text.empty() ? title : text;
            }
            PostMessageA(call->hwnd, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace plex::manager
