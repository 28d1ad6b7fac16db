/*
 * Turns the host's requests for an editor's windows into Win32 windows under the module's
 * instance. It makes a frame, then either a child at the configured editor size for the effect's
 * own editor, or a PanelWindow that takes over the frame's window.
 */
#include "editor_windows.h"

#include <windows.h>

#include "editor_frame.h"
#include "module_state.h"
#include "panel_window.h"

namespace plex {

namespace {

HWND HandleOf(HostedWindow& window)
{
    return static_cast<HWND>(window.Window());
}

}  // namespace

HostedWindow* EditorWindows::OpenFrame(void* parent, VstHost& host, const char* title)
{
    auto* frame = new EditorFrame(Module().module, static_cast<HWND>(parent), &host);
    SetWindowTextA(frame->Handle(), title);
    return frame;
}

void* EditorWindows::OpenEditorWindow(HostedWindow& frame, VstHost& host)
{
    return OpenEditorChild(Module().module, HandleOf(frame), &host, editorWidth, editorHeight);
}

ParameterPanel* EditorWindows::OpenPanel(HostedWindow& frame, AEffect* effect, VstHost& host)
{
    return new PanelWindow(HandleOf(frame), effect, &host);
}

void EditorWindows::Repaint(HostedWindow& frame)
{
    InvalidateRect(HandleOf(frame), nullptr, TRUE);
    // Paints at once instead of waiting for the queued WM_PAINT.
    UpdateWindow(HandleOf(frame));
}

}  // namespace plex
