#include "owned_editor_window.h"

namespace plex::bridge {

namespace {

constexpr char kFrameClass[] = "PlexwrapBridgeEditor";
constexpr char kEditorChildClass[] = "TmpWindowClass";
constexpr UINT_PTR kFollowTimer = 1;
constexpr UINT kFollowMilliseconds = 40;
constexpr UINT kQuietMove = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

LRESULT CALLBACK EditorChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // As in the adapter: the editor asks for no keyboard input of a dialog.
    if (message == WM_GETDLGCODE) {
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A second registration of a class fails harmlessly.
void RegisterOnce(const char* name, WNDPROC procedure)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&windowClass);
}

}  // namespace

OwnedEditorFrame::OwnedEditorFrame(HWND owner, HWND anchor, const char* title) : anchor(anchor)
{
    RegisterOnce(kFrameClass, Proc);
    RECT area = {};
    GetWindowRect(anchor, &area);
    // Hidden until the editor is open and sized.
    window = CreateWindowExA(0, kFrameClass, title, WS_POPUP | WS_CLIPCHILDREN, area.left, area.top,
                             area.right - area.left, area.bottom - area.top, owner, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (window) {
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetTimer(window, kFollowTimer, kFollowMilliseconds, nullptr);
    }
}

OwnedEditorFrame::~OwnedEditorFrame()
{
    if (window) {
        KillTimer(window, kFollowTimer);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

OwnedEditorFrame* OwnedEditorFrame::Of(HWND window)
{
    return window ? reinterpret_cast<OwnedEditorFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA)) : nullptr;
}

void OwnedEditorFrame::Show(HWND editorWindow, int width, int height)
{
    if (editorWindow) {
        SetWindowPos(editorWindow, nullptr, 0, 0, width, height, kQuietMove);
    }
    SetWindowPos(window, nullptr, 0, 0, width, height, kQuietMove | SWP_NOMOVE);
    // Shown by the next tick of the timer: the page places its editor area right after the editor
    // has opened, and a window shown at the area's first place would leave its picture there.
    placed = false;
}

void OwnedEditorFrame::Follow()
{
    RECT area = {};
    if (!IsWindow(anchor) || !IsWindowVisible(anchor) || !GetWindowRect(anchor, &area)) {
        if (placed) {
            ShowWindow(window, SW_HIDE);
            placed = false;
        }
        return;
    }
    if (!placed || area.left != anchorAt.x || area.top != anchorAt.y) {
        SetWindowPos(window, nullptr, area.left, area.top, 0, 0, kQuietMove | SWP_NOSIZE | SWP_SHOWWINDOW);
        anchorAt = {area.left, area.top};
        placed = true;
    }
}

LRESULT CALLBACK OwnedEditorFrame::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    OwnedEditorFrame* frame = Of(window);
    switch (message) {
    case WM_TIMER:
        if (frame && wParam == kFollowTimer) {
            frame->Follow();
        }
        return 0;
    case WM_CLOSE:
        return 0;  // the editor closes with the page, never on its own
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HostedWindow* OwnedEditorWindows::OpenFrame(void* parent, VstHost& /*host*/, const char* title)
{
    return new OwnedEditorFrame(static_cast<HWND>(parent), anchor, title);
}

void* OwnedEditorWindows::OpenEditorWindow(HostedWindow& frame, VstHost& /*host*/)
{
    RegisterOnce(kEditorChildClass, EditorChildProc);
    RECT area = {};
    GetClientRect(static_cast<HWND>(frame.Window()), &area);
    editorWindow =
        CreateWindowExA(0, kEditorChildClass, "", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom,
                        static_cast<HWND>(frame.Window()), nullptr, GetModuleHandleA(nullptr), nullptr);
    return editorWindow;
}

void OwnedEditorWindows::Repaint(HostedWindow& frame)
{
    InvalidateRect(static_cast<HWND>(frame.Window()), nullptr, TRUE);
    UpdateWindow(static_cast<HWND>(frame.Window()));
}

}  // namespace plex::bridge
