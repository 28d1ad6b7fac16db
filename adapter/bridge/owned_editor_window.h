// The effect's editor in the helper process: a popup window of the helper that the adapter's
// top-level window owns (under Wine a child window of another process draws nothing, an owned
// window draws), with the window the effect's editor opens into as its child. The popup covers the
// adapter's anchor window (the editor area of the page) and follows it on a timer of its own: it
// moves with the anchor and is hidden while the anchor is hidden or gone.
#pragma once

#include <windows.h>

#include "editor_window_maker.h"
#include "vst_host_owner.h"

namespace plex::bridge {

class OwnedEditorFrame : public HostedWindow {
public:
    OwnedEditorFrame(HWND owner, HWND anchor, const char* title);
    ~OwnedEditorFrame() override;
    OwnedEditorFrame(const OwnedEditorFrame&) = delete;
    OwnedEditorFrame& operator=(const OwnedEditorFrame&) = delete;

    void* Window() const override { return window; }
    // The frame whose popup window is window, or null.
    static OwnedEditorFrame* Of(HWND window);
    // Sizes the popup and the editor's window to width × height; the popup is shown over the anchor
    // from the next tick of its timer on.
    void Show(HWND editorWindow, int width, int height);

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Follow();

    HWND window = nullptr;
    HWND anchor = nullptr;
    bool placed = false;  // shown over the anchor at anchorAt
    POINT anchorAt = {};
};

// The helper's maker of the editor's windows. The owner and anchor of the next frame are set before
// the host opens its editor; the parent the host passes on is the owner.
class OwnedEditorWindows : public EditorWindowMaker {
public:
    void SetAnchor(HWND newAnchor) { anchor = newAnchor; }
    // The window the effect's editor was opened into last.
    HWND EditorWindow() const { return editorWindow; }

    HostedWindow* OpenFrame(void* parent, VstHost& host, const char* title) override;
    void* OpenEditorWindow(HostedWindow& frame, VstHost& host) override;
    // The generic panel is the adapter's: the helper shows only effects' own editors.
    ParameterPanel* OpenPanel(HostedWindow& /*frame*/, AEffect* /*effect*/, VstHost& /*host*/) override
    {
        return nullptr;
    }
    void Repaint(HostedWindow& frame) override;

private:
    HWND anchor = nullptr;
    HWND editorWindow = nullptr;
};

}  // namespace plex::bridge
