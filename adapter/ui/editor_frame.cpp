/*
 * Creates the frame window that holds an effect's editor, and the child window the effect's own
 * editor draws into. Frame messages go to the VstHost: a close request closes the editor, and each
 * timer tick gives the host an idle call. Each frame stores itself in its window's user data,
 * which FrameProc reads. A counter shared by all frames keeps the frame class registered while any
 * frame exists.
 */
#include "editor_frame.h"

#include "vst_host.h"

namespace plex {

namespace {

constexpr char kFrameClass[] = "VSTPWindowClass";
constexpr char kEditorChildClass[] = "TmpWindowClass";
// Both windows start at 5×5; OpenEditorChild later sizes the frame and the child to the editor's
// size.
constexpr int kInitialSize = 5;

// Frames alive; the class is registered by the first and unregistered by the last. Only the
// property frame's thread creates and destroys frames.
int registrations = 0;

EditorFrame* AttachedFrame(HWND window)
{
    return reinterpret_cast<EditorFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT CALLBACK EditorChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The editor asks for no keyboard input, so the property sheet's dialog navigation stays intact.
    if (message == WM_GETDLGCODE) {
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

EditorFrame::EditorFrame(HINSTANCE instance, HWND parent, VstHost* host) : instance(instance), host(host)
{
    if (registrations == 0) {
        WNDCLASSA frameClass = {};
        frameClass.lpfnWndProc = FrameProc;
        frameClass.hInstance = instance;
        frameClass.lpszClassName = kFrameClass;
        RegisterClassA(&frameClass);
    }
    // Counted even when window creation fails, so each destructor's decrement stays balanced.
    ++registrations;
    this->parent = parent;
    window = CreateWindowExA(0, kFrameClass, "VST PlugIn", WS_CHILD | WS_VISIBLE, 0, 0, kInitialSize,
                             kInitialSize, parent, nullptr, instance, nullptr);
    if (window) {
        // Set only after creation: messages sent during CreateWindowExA find no frame and reach no
        // host.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

EditorFrame::~EditorFrame()
{
    if (window) {
        // Cleared first, so messages sent while the window is destroyed find no frame that is half
        // torn down.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        window = nullptr;
    }
    if (--registrations == 0) {
        UnregisterClassA(kFrameClass, instance);
    }
}

int EditorFrame::RegistrationCount()
{
    return registrations;
}

LRESULT CALLBACK EditorFrame::FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    EditorFrame* frame = AttachedFrame(window);
    if (message == WM_CLOSE) {
        if (frame) {
            // Cleared before CloseEditor, so a repeated close request cannot reach the host again.
            // Returning without DefWindowProcA keeps the window alive; the frame's destructor
            // destroys it.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            frame->host->CloseEditor();
        }
        return 1;
    }
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_SETFOCUS) {
        return 0;
    }
    // Any timer on the frame, whoever set it, drives the host's idle processing.
    if (message == WM_TIMER && frame) {
        frame->host->Idle();
    }
    return result;
}

HWND OpenEditorChild(HINSTANCE instance, HWND frame, VstHost* host, int width, int height)
{
    // Registered on every opening and never unregistered; a second registration fails harmlessly.
    WNDCLASSA childClass = {};
    childClass.lpfnWndProc = EditorChildProc;
    childClass.hInstance = instance;
    childClass.lpszClassName = kEditorChildClass;
    RegisterClassA(&childClass);

    HWND child = CreateWindowExA(0, kEditorChildClass, "", WS_CHILD | WS_VISIBLE, 0, 0, kInitialSize,
                                 kInitialSize, frame, nullptr, instance, nullptr);
    if (child) {
        // The child keeps the host, not the frame, in its user data.
        SetWindowLongPtrA(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    }
    SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOZORDER);
    SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOZORDER);
    return child;
}

}  // namespace plex
