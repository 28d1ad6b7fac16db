// EffectCore: the wrapped effect as both of Plexwrap's faces share it, the DirectShow filter
// (AdapterFilter) and the DirectX Media Object (AdapterDmo). It owns the effect's VstHost (made by
// host_choice's MakeHost, so an isolated effect runs in its helper), the audio transform, the
// parameter event queue, the stream format and the lock that serialises streaming, envelopes and
// the state stream; it reports the effect's own edits to the host's capture sink and keeps the
// property pages linked to the effect.
//
// Interfaces it answers for its face, their IUnknown methods delegating to the face's owner:
// IMediaParams and IMediaParamInfo (every VST parameter a float parameter from 0 to 1; envelopes
// become timed changes that the transform applies as the stream passes them; reference time only),
// ISpecifyPropertyPages (the entry's page), IFilterLink (the page's way to the core), ISetCaptureSink
// and IHostHooks. The state stream's body (state_stream.h) is read and written here; the face's
// persistent-stream base writes the header and keeps the dirty flag, which the core sets when the
// effect's state changes.
//
// The face calls TakeFormat, StartStreaming, StopStreaming and Transform; the last three take the
// lock, as do the envelope and state-stream methods. Parameter reads and writes, the parameter
// information, GetPages, LinkPage and SetCaptureSink take none.
#pragma once

#include <windows.h>

#include <medparam.h>
#include <mmreg.h>
#include <ocidl.h>

#include <cstdint>
#include <memory>

#include "audio_transform.h"
#include "com_ptr.h"
#include "critical_section.h"
#include "editor_windows.h"
#include "filter_interfaces.h"
#include "page_links.h"
#include "param_event_queue.h"
#include "persist_stream.h"
#include "plugin_config.h"
#include "vst_host.h"
#include "vst_host_owner.h"

namespace plex {

class EffectCore : public ISpecifyPropertyPages,
                   public IMediaParams,
                   public IMediaParamInfo,
                   public IFilterLink,
                   public ISetCaptureSink,
                   public IHostHooks,
                   private VstHostOwner,
                   private ParamCaptureSink {
public:
    // owner: the face's owning unknown; state: the face's persistent-stream part, whose dirty flag
    // the core sets. Unless the module is registering, the effect at dllPath is loaded at once.
    EffectCore(IUnknown* owner, dshow::PersistStream& state, const PluginConfig& config, const char* dllPath);
    ~EffectCore();
    EffectCore(const EffectCore&) = delete;
    EffectCore& operator=(const EffectCore&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return owner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }

    // Hands out the core's interface iid with a reference added; E_NOINTERFACE when it has none.
    HRESULT QueryCoreInterface(REFIID iid, void** out);

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
    // IFilterLink
    HRESULT STDMETHODCALLTYPE LinkPage(AdapterPage* page, EffectCore** core) override;
    // ISetCaptureSink
    HRESULT STDMETHODCALLTYPE SetCaptureSink(IParamCaptureSink* sink) override;
    // IHostHooks: arguments ignored.
    HRESULT STDMETHODCALLTYPE FirstHook(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SecondHook(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return S_OK;
    }

    // IMediaParamInfo (effect_core_params.cpp)
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD index, WCHAR** text) override;
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD index, GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override;
    // IMediaParams (effect_core_params.cpp)
    HRESULT STDMETHODCALLTYPE GetParam(DWORD index, MP_DATA* value) override;
    HRESULT STDMETHODCALLTYPE SetParam(DWORD index, MP_DATA value) override;
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments) override;
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID format, MP_TIMEDATA data) override;

    // The state stream's body (effect_core_state.cpp), under the lock.
    int SizeMax();
    HRESULT WriteState(IStream* stream);
    HRESULT ReadState(IStream* stream);

    // Whether a format block with the given sample layout (its plain tag, extensible resolved) is
    // one the effect takes: 16-bit PCM or float, one or two channels (two only for a stereo-only
    // entry). format may be null.
    bool AcceptsFormat(const WAVEFORMATEX* format, WORD layoutTag) const;
    // Takes the first bytes (up to 18) of format as the stream's, with layoutTag as its tag, and
    // tells the effect the sample rate and block size. format may be null: the effect is told again.
    void TakeFormat(const BYTE* format, std::size_t formatBytes, WORD layoutTag);
    // Under the lock: resumes the effect, restarts the stream clock and replays the envelopes.
    void StartStreaming();
    // Under the lock: suspends the effect.
    void StopStreaming();
    // Under the lock: the audio transform on length bytes at data, in the stream's format.
    void Transform(BYTE* data, std::int32_t length, bool hasTimes, REFERENCE_TIME start, REFERENCE_TIME stop);

    // The frames the effect's output lags its input (the fixed blocks' collection), 0 for none.
    std::int32_t LatencyFrames() const;

    dshow::CriticalSection& Lock() { return lock; }
    // The effect's host; null for an object created during registration.
    VstHost* Host() const { return host.get(); }
    // The page linked last, or null; every linked page and the one showing the editor are in Pages.
    AdapterPage* LinkedPage() const { return pageLinks.Last(); }
    PageLinks& Pages() { return pageLinks; }
    const PluginConfig& Config() const { return config; }
    const WAVEFORMATEX& StreamWaveFormat() const { return streamFormat; }

private:
    // An index the effect has, as IMediaParams and IMediaParamInfo check it.
    bool ValidParam(DWORD index);

    // VstHostOwner
    ParamCaptureSink* CaptureSink() override;
    void MarkStateChanged() override { persist.SetDirty(true); }
    void InvalidateProgramStrip(bool erase) override;
    EditorWindowMaker* WindowMaker() override { return &editorWindows; }
    // ParamCaptureSink: forwards to the host's COM sink.
    void BeginCapture(const std::int32_t* indices, std::int32_t count) override;
    void ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values) override;
    void EndCapture(const std::int32_t* indices, std::int32_t count) override;

    IUnknown* owner;
    dshow::PersistStream& persist;
    const PluginConfig& config;
    EditorWindows editorWindows;
    std::unique_ptr<VstHost> host;
    dshow::ComPtr<IParamCaptureSink> captureSink;
    PageLinks pageLinks;
    WAVEFORMATEX streamFormat = {};  // wFormatTag: the plain tag, also for an extensible type
    ParamEventQueue eventQueue;
    AudioTransform transform;
    dshow::CriticalSection lock;
};

}  // namespace plex
