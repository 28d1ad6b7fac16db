// What a VstHost needs to show an effect's editor: the frame window inside the property page, the
// window an effect's own editor opens into, or the generic parameter panel. The adapter's
// user-interface code makes them; an owner without windows (a tool, a portable build) has no maker,
// and its host's editor stays closed.
#pragma once

#include "vst_host_owner.h"
#include "vst_interface.h"

namespace plex {

class VstHost;

class EditorWindowMaker {
public:
    // The editor frame: a child window of parent titled title, owned by the caller.
    virtual HostedWindow* OpenFrame(void* parent, VstHost& host, const char* title) = 0;
    // The child window of the frame that an effect's own editor opens into; frame and child are sized
    // to the editor's size. Destroyed by the host when the editor closes.
    virtual void* OpenEditorWindow(HostedWindow& frame, VstHost& host) = 0;
    // The generic parameter panel, which takes over the frame's window; owned by the caller.
    virtual ParameterPanel* OpenPanel(HostedWindow& frame, AEffect* effect, VstHost& host) = 0;
    // Repaints the whole frame at once, erasing its background.
    virtual void Repaint(HostedWindow& frame) = 0;

protected:
    ~EditorWindowMaker() = default;
};

}  // namespace plex
