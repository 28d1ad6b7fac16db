// EditorFrame: the child window ("VSTPWindowClass") inside the property page that shows a loaded
// effect: either the effect's own editor, opened into a "TmpWindowClass" child of the frame, or the
// generic PanelWindow, which takes the frame's window over. The window class is registered while at
// least one frame lives.
#pragma once

#include <windows.h>

#include "vst_host_owner.h"

namespace plex {

class VstHost;

class EditorFrame : public HostedWindow {
public:
    EditorFrame(HINSTANCE instance, HWND parent, VstHost* host);
    ~EditorFrame() override;
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    void* Window() const override { return window; }
    HWND Handle() const { return window; }

    // How many frames hold the "VSTPWindowClass" registration.
    static int RegistrationCount();

private:
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;
    HINSTANCE instance;
    HWND parent = nullptr;
    VstHost* host;
};

// The window an effect's own editor opens into: a "TmpWindowClass" child of frame at (0, 0),
// width × height, with the frame sized likewise. Its user data holds host.
HWND OpenEditorChild(HINSTANCE instance, HWND frame, VstHost* host, int width, int height);

}  // namespace plex
