// AdapterFilter: the DirectShow in-place filter a DirectX audio host inserts to run the wrapped VST
// effect. Every filter owns one VstHost, which loads the effect named by the filter's PluginConfig
// entry at construction (none while the module registers itself). Each media sample is processed
// in its own buffer by the AudioTransform under filterLock.
//
// It takes 16-bit PCM and float audio, mono or stereo, described by the plain tags or by
// WAVE_FORMAT_EXTENSIBLE (16-bit PCM or 32-bit float subformats). A sample that carries a new
// media type in mid-stream changes the stream format under filterLock, and the effect is told the
// new sample rate and block size, before that sample is processed. Seeking passes through the
// output pin to the filter upstream. Register and Unregister (IAMovieSetup) name the filter's own
// class and friendly name.
//
// Besides the filter interfaces of InPlaceFilter it answers IPersistStream, ISpecifyPropertyPages
// (its one page is the entry's AdapterPage), the media-parameter interfaces IMediaParams and
// IMediaParamInfo (every VST parameter is a float parameter from 0 to 1; envelopes become timed
// changes in the filter's ParamEventQueue, which the transform applies as the stream passes them)
// and three small interfaces: IFilterLink for the page, ISetCaptureSink and IHostHooks for the host.
// The state stream's body (state_stream.h) holds the effect's bank chunk or every program's name
// and values, and the current program.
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
#include "in_place_filter.h"
#include "module_state.h"
#include "page_links.h"
#include "param_event_queue.h"
#include "persist_stream.h"
#include "plugin_config.h"
#include "vst_host.h"
#include "vst_host_owner.h"

namespace plex {

class AdapterFilter : public dshow::InPlaceFilter,
                      public dshow::PersistStream,
                      public ISpecifyPropertyPages,
                      public IMediaParams,
                      public IMediaParamInfo,
                      public IFilterLink,
                      public ISetCaptureSink,
                      public IHostHooks,
                      private VstHostOwner,
                      private ParamCaptureSink {
public:
    // name: the entry's display name; result is left as it is (construction cannot fail).
    AdapterFilter(const char* name, IUnknown* outer, const ClassId* filterClsid, const ClassId* pageClsid,
                  HRESULT* result, const char* dllPath, const PluginConfig& config);
    ~AdapterFilter() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist, for the filter and the stream alike: the entry's filter class.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
    // IFilterLink
    HRESULT STDMETHODCALLTYPE LinkPage(AdapterPage* page, AdapterFilter** filter) override;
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

    // InPlaceFilter
    const dshow::FilterSetup* GetSetupData() override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override { return S_OK; }
    HRESULT GetMediaType(int position, dshow::MediaType& type) override { return E_UNEXPECTED; }
    HRESULT SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) override;
    HRESULT ChangeStreamType(const AM_MEDIA_TYPE& type) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;

    // IMediaParamInfo (adapter_filter_params.cpp)
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD index, WCHAR** text) override;
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD index, GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override;
    // IMediaParams (adapter_filter_params.cpp)
    HRESULT STDMETHODCALLTYPE GetParam(DWORD index, MP_DATA* value) override;
    HRESULT STDMETHODCALLTYPE SetParam(DWORD index, MP_DATA value) override;
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments) override;
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID format, MP_TIMEDATA data) override;

    // PersistStream: the state stream's body (adapter_filter_state.cpp).
    int SizeMax() override;
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;

    // The effect's host; null for a filter created during registration.
    VstHost* Host() const { return host.get(); }
    // The page linked last, or null; every linked page and the one showing the editor are in Pages.
    AdapterPage* LinkedPage() const { return pageLinks.Last(); }
    PageLinks& Pages() { return pageLinks; }
    const PluginConfig& Config() const { return config; }
    const WAVEFORMATEX& StreamWaveFormat() const { return streamFormat; }

private:
    // An index the effect has, as IMediaParams and IMediaParamInfo check it.
    bool ValidParam(DWORD index);
    // Takes type's format as the stream's and tells the effect its sample rate and block size.
    void TakeFormat(const AM_MEDIA_TYPE& type);

    // VstHostOwner
    ParamCaptureSink* CaptureSink() override;
    void MarkStateChanged() override { SetDirty(true); }
    void InvalidateProgramStrip(bool erase) override;
    EditorWindowMaker* WindowMaker() override { return &editorWindows; }
    // ParamCaptureSink: forwards to the host's COM sink.
    void BeginCapture(const std::int32_t* indices, std::int32_t count) override;
    void ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values) override;
    void EndCapture(const std::int32_t* indices, std::int32_t count) override;

    const PluginConfig& config;
    EditorWindows editorWindows;
    const ClassId* filterClsid;
    const ClassId* pageClsid;
    ObjectCount counted;
    std::unique_ptr<VstHost> host;
    dshow::ComPtr<IParamCaptureSink> captureSink;
    PageLinks pageLinks;
    WAVEFORMATEX streamFormat = {};  // wFormatTag: the plain tag, also for an extensible type
    dshow::FilterSetup setupRecord = {};
    WCHAR setupName[64] = {};
    ParamEventQueue eventQueue;
    AudioTransform transform;
    dshow::CriticalSection filterLock;
};

}  // namespace plex
