// GainFilter: the tests' in-place filter. It halves every sample of 16-bit PCM or float audio, mono
// or stereo, counts its streaming starts, stops and transforms, records the types set on its pins,
// and keeps its gain in a persistent stream (a 4-byte float body). It can be aggregated.
#pragma once

#include <windows.h>

#include <mmreg.h>

#include <atomic>
#include <set>

#include "in_place_filter.h"
#include "live_objects.h"
#include "persist_stream.h"

namespace plex::dshow::testing {

extern const CLSID kGainFilterClass;

class GainFilter : public InPlaceFilter, public PersistStream {
public:
    // Makes a filter and answers iid from its non-delegating unknown, as a class factory does; with
    // an outer unknown only IID_IUnknown may be asked for. object, when not null, receives the C++
    // object (no extra reference).
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out, GainFilter** object = nullptr);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Answers IPersist for the filter and the stream alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    const FilterSetup* GetSetupData() override;

    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;

    int SizeMax() override { return sizeof(float); }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;

    // Refuse this format tag from now on (0: refuse none).
    void RefuseTag(WORD tag) { refusedTag = tag; }
    float Gain() const { return gain; }
    void SetGain(float value) { gain = value; }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> transforms{0};
    std::atomic<int> inputTypesSet{0};
    std::atomic<int> outputTypesSet{0};
    // The distinct sample objects Transform was given (written on the streaming thread; read them
    // once the stream has ended).
    std::set<const void*> transformed;

private:
    explicit GainFilter(IUnknown* outer);
    ~GainFilter() override;

    LiveObject live;
    WAVEFORMATEX format = {};
    WORD refusedTag = 0;
    float gain = 0.5f;
};

}  // namespace plex::dshow::testing
