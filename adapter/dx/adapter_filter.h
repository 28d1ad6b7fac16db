// AdapterFilter: the DirectShow in-place filter a DirectX audio host inserts to run the wrapped VST
// effect: the filter face of the effect, beside the media-object face (AdapterDmo). What both faces
// share, the effect's VstHost, the audio transform, the envelopes, the stream format, the lock, the
// media parameters, the state stream's body and the page link, is the filter's EffectCore; the
// filter adds the DirectShow plumbing. Each media sample is processed in its own buffer under the
// core's lock.
//
// It takes 16-bit PCM and float audio, mono or stereo, described by the plain tags or by
// WAVE_FORMAT_EXTENSIBLE (16-bit PCM or 32-bit float subformats). A sample that carries a new
// media type in mid-stream changes the stream format under the lock, and the effect is told the
// new sample rate and block size, before that sample is processed. Seeking passes through the
// output pin to the filter upstream. Register and Unregister (IAMovieSetup) name the filter's own
// class and friendly name.
//
// Besides the filter interfaces of InPlaceFilter it answers IPersistStream and the core's
// interfaces: ISpecifyPropertyPages, IMediaParams, IMediaParamInfo, IFilterLink, ISetCaptureSink and
// IHostHooks.
#pragma once

#include <windows.h>

#include <cstdint>

#include "effect_core.h"
#include "in_place_filter.h"
#include "module_state.h"
#include "persist_stream.h"
#include "plugin_config.h"

namespace plex {

class AdapterFilter : public dshow::InPlaceFilter, public dshow::PersistStream {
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

    // PersistStream: the state stream's body, the core's.
    int SizeMax() override { return core.SizeMax(); }
    HRESULT WriteToStream(IStream* stream) override { return core.WriteState(stream); }
    HRESULT ReadFromStream(IStream* stream) override { return core.ReadState(stream); }

    EffectCore& Core() { return core; }
    // The effect's host; null for a filter created during registration.
    VstHost* Host() const { return core.Host(); }
    const PluginConfig& Config() const { return core.Config(); }
    const WAVEFORMATEX& StreamWaveFormat() const { return core.StreamWaveFormat(); }

private:
    // Takes type's format as the stream's and tells the effect its sample rate and block size.
    void TakeFormat(const AM_MEDIA_TYPE& type);

    const ClassId* filterClsid;
    ObjectCount counted;
    EffectCore core;
    dshow::FilterSetup setupRecord = {};
    WCHAR setupName[64] = {};
};

}  // namespace plex
