// EditorWindows: the adapter's maker of an open editor's windows, one per filter, sized by the
// filter's configuration entry: the EditorFrame, the child window an effect's own editor opens into,
// or the PanelWindow.
#pragma once

#include <cstdint>

#include "editor_window_maker.h"

namespace plex {

class EditorWindows : public EditorWindowMaker {
public:
    EditorWindows(std::int32_t editorWidth, std::int32_t editorHeight)
        : editorWidth(editorWidth), editorHeight(editorHeight)
    {
    }

    HostedWindow* OpenFrame(void* parent, VstHost& host, const char* title) override;
    void* OpenEditorWindow(HostedWindow& frame, VstHost& host) override;
    ParameterPanel* OpenPanel(HostedWindow& frame, AEffect* effect, VstHost& host) override;
    void Repaint(HostedWindow& frame) override;

private:
    std::int32_t editorWidth;
    std::int32_t editorHeight;
};

}  // namespace plex
