/*
 * Builds and runs the status line: a window whose user data points at its AdapterPage and which
 * holds a text label and a Restart button that starts hidden. A timer calls the page's
 * RefreshStatus every kStatusPollMs and the button calls RestartEffect. ShowStatus updates the
 * label and shows or hides the button, narrowing the label to make room for it.
 */
#include "status_window.h"

#include <cstring>

#include "adapter_page.h"
#include "module_state.h"

namespace plex {

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr int kButtonWidth = 64;
constexpr int kMargin = 4;
constexpr int kTextCharacters = 512;

AdapterPage* AttachedPage(HWND window)
{
    return reinterpret_cast<AdapterPage*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

HWND MakeChild(const char* className, const char* text, DWORD style, HWND parent, int id, int x, int width)
{
    // Children sit 2 pixels down and are 4 pixels shorter than the line, so 20 pixels high and
    // centred in the 24-pixel line.
    HWND child = CreateWindowExA(0, className, text, WS_CHILD | style, x, 2, width, kStatusHeight - 4, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Module().module, nullptr);
    if (child) {
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    }
    return child;
}

}  // namespace

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The page pointer is null until CreateStatusWindow sets the user data, so messages arriving
    // before that reach only the default procedure.
    AdapterPage* page = AttachedPage(window);
    switch (message) {
    case WM_COMMAND:
        if (page && LOWORD(wParam) == kRestartButtonId && HIWORD(wParam) == BN_CLICKED) {
            page->RestartEffect();
        }
        return 0;
    case WM_TIMER:
        if (page && wParam == kPollTimer) {
            page->RefreshStatus();
        }
        return 0;
    case WM_DESTROY:
        // The poll timer belongs to this window, so it is stopped as the window goes.
        KillTimer(window, kPollTimer);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateStatusWindow(AdapterPage& page, HWND parent, int x, int y, int width)
{
    HWND status = CreateWindowExA(0, kStatusClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                  width, kStatusHeight, parent, nullptr, Module().module, nullptr);
    if (!status) {
        return nullptr;
    }
    SetWindowLongPtrA(status, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&page));
    MakeChild("STATIC", "", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, status,
              kStatusTextId, kMargin, width - 2 * kMargin);
    // Without WS_VISIBLE the button starts hidden; at a width of 450 it sits at x 382, while the
    // label spans x 4 to 446 beneath it.
    MakeChild("BUTTON", "Restart", BS_PUSHBUTTON | WS_TABSTOP, status, kRestartButtonId,
              width - kButtonWidth - kMargin, kButtonWidth);
    SetTimer(status, kPollTimer, kStatusPollMs, nullptr);
    return status;
}

void ShowStatus(HWND status, const char* text, bool stopped)
{
    HWND label = GetDlgItem(status, kStatusTextId);
    HWND button = GetDlgItem(status, kRestartButtonId);
    if (!label || !button) {
        return;
    }
    char shown[kTextCharacters] = {};
    GetWindowTextA(label, shown, kTextCharacters);
    if (std::strcmp(shown, text) != 0) {
        SetWindowTextA(label, text);
    }
    // The layout changes only when the button's visibility differs from stopped; stopped at width
    // 450 makes the label 450 - 8 - 68 = 374 pixels wide.
    if ((IsWindowVisible(button) != FALSE) != stopped) {
        RECT client = {};
        GetClientRect(status, &client);
        const int textWidth = client.right - 2 * kMargin - (stopped ? kButtonWidth + kMargin : 0);
        SetWindowPos(label, nullptr, 0, 0, textWidth, kStatusHeight - 4, SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(button, stopped ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace plex
