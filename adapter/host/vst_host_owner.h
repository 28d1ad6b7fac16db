// What a VstHost needs from the object that owns it (the DirectX filter, or a tool): the host's
// parameter-capture sink, the filter's saved-state flag and the property page's strip window.
#pragma once

#include <cstdint>

namespace plex {

class EditorWindowMaker;

// The DirectX host's parameter-capture callback. Every call names one parameter: a one-entry index
// array with count 1, and for ParamsChanged a one-entry array with the new value.
class ParamCaptureSink {
public:
    virtual void BeginCapture(const std::int32_t* indices, std::int32_t count) = 0;
    virtual void ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values) = 0;
    virtual void EndCapture(const std::int32_t* indices, std::int32_t count) = 0;

protected:
    ~ParamCaptureSink() = default;
};

class VstHostOwner {
public:
    // The sink to report edits made in the effect's own editor to, or null when there is none.
    virtual ParamCaptureSink* CaptureSink() = 0;
    // A parameter, a program name or the effect's contents changed: the saved state is out of date.
    virtual void MarkStateChanged() = 0;
    // The current program (or its name) changed: the strip window showing it must be repainted,
    // erasing its background when asked.
    virtual void InvalidateProgramStrip(bool erase) = 0;
    // What makes the editor's windows; null (the default) leaves the editor closed.
    virtual EditorWindowMaker* WindowMaker() { return nullptr; }

protected:
    ~VstHostOwner() = default;
};

// The window objects a VstHost owns while its editor is open: the editor frame and, for an effect
// without an editor of its own, the generic parameter panel. Their window classes come with the
// editor; the host only needs to delete them and to tell the panel of new values.
class HostedWindow {
public:
    virtual ~HostedWindow() = default;
    // The window (a window handle) the object lives in.
    virtual void* Window() const = 0;
};

class ParameterPanel : public HostedWindow {
public:
    // Parameter index changed (value is the new value). Called from any thread, under the host's
    // lock that also guards closing the panel: it must not block or call back into the host. The
    // panel shows the parameter's value as it is when the panel's own thread gets to it.
    virtual void ShowParameterValue(std::int32_t index, float value) = 0;
};

}  // namespace plex
