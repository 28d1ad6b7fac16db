// Helpers of the filter tests: COM for the test's thread, test signals and their expected
// transforms, pins by name, and a real filter graph from the system's graph manager.
#pragma once

#include <windows.h>

#include <control.h>
#include <mmreg.h>
#include <strmif.h>

#include <vector>

#include "base_filter.h"
#include "collecting_sink.h"
#include "com_apartment.h"
#include "com_ptr.h"

namespace plex::dshow::testing {

// A deterministic signal of frames frames in format: full-scale extremes and a ramp, different in
// each channel.
std::vector<BYTE> MakeSignal(const WAVEFORMATEX& format, int frames);
// signal with every sample multiplied by gain as GainFilter does.
std::vector<BYTE> ApplyGain(const WAVEFORMATEX& format, const std::vector<BYTE>& signal, float gain);

ComPtr<IPin> FindPin(IUnknown* filter, const wchar_t* name);

// The COM face of one of our filters, for the functions here.
inline IUnknown* Unknown(BaseFilter* filter)
{
    return static_cast<IBaseFilter*>(filter);
}
inline IUnknown* Unknown(IUnknown* object)
{
    return object;
}

// The number of references an interface holds: AddRef's answer minus the one it added.
ULONG ReferenceCount(IUnknown* object);

// A stand-in outer object for aggregation: an unknown of its own that keeps the inner object's
// non-delegating unknown, hands out the rest through it, and counts the references it is given.
class OuterUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    ComPtr<IUnknown> inner;
    ULONG references = 1;
};

class TestGraph {
public:
    TestGraph();
    template <class F> HRESULT Add(F* filter, const wchar_t* name)
    {
        return AddFilter(Unknown(filter), name);
    }
    // ConnectDirect from the filter's "Output" pin to the other's "Input" pin, without a type.
    template <class F, class T> HRESULT Connect(F* from, T* to)
    {
        return ConnectPins(Unknown(from), Unknown(to));
    }
    // Runs the graph and waits (with a generous guard against hangs) for the graph's EC_COMPLETE
    // (IMediaEvent::WaitForCompletion), then for the sink's. The second wait is for wine's graph
    // manager, whose WaitForCompletion answers at once when a completed graph is run again.
    HRESULT RunToCompletion(CollectingSink& sink);
    // The graph's state after a state change has finished.
    OAFilterState State();

    IGraphBuilder* Builder() const { return builder.Get(); }
    IMediaControl* Control() const { return control.Get(); }

private:
    HRESULT AddFilter(IUnknown* filter, const wchar_t* name);
    HRESULT ConnectPins(IUnknown* from, IUnknown* to);

    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

}  // namespace plex::dshow::testing
