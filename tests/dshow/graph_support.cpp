/*
 * Builds test signals and their gain-scaled expectations, and wraps the system's filter graph
 * manager. TestGraph's constructor creates the manager and takes its control and event interfaces
 * from it. Add and Connect reach the manager through AddFilter and ConnectPins. RunToCompletion
 * clears old events, runs the graph, waits for the graph's EC_COMPLETE and then for the sink's.
 * When creation fails, builder stays empty and the other members must not be used.
 */
#include "graph_support.h"

#include <evcode.h>
#include <uuids.h>

#include <cstdint>
#include <cstring>

#include "graph_events.h"

namespace plex::dshow::testing {

namespace {

// Long enough that only a hung graph reaches it.
constexpr long kHangGuardMs = 30000;

}  // namespace

std::vector<BYTE> MakeSignal(const WAVEFORMATEX& format, int frames)
{
    std::vector<BYTE> signal(static_cast<size_t>(frames) * format.nBlockAlign);
    if (format.wBitsPerSample != (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16)) {
        return signal;  // silence in a format the tests only offer
    }
    BYTE* out = signal.data();
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < format.nChannels; ++c) {
            // Runs through the extremes first, then a ramp that differs per channel.
            double value = i == 0 ? 1.0 : i == 1 ? -1.0 : ((i * (c + 3)) % 2001 - 1000) / 1000.0;
            if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
                float f = static_cast<float>(value);
                std::memcpy(out, &f, 4);
                out += 4;
            } else {
                // 1.0 is clamped to 32767 because 32768 does not fit an int16. -1.0 gives -32768,
                // and -0.994 gives -32571 after truncation.
                auto s = static_cast<std::int16_t>(value >= 1.0 ? 32767 : value * 32768.0);
                std::memcpy(out, &s, 2);
                out += 2;
            }
        }
    }
    return signal;
}

std::vector<BYTE> ApplyGain(const WAVEFORMATEX& format, const std::vector<BYTE>& signal, float gain)
{
    std::vector<BYTE> result = signal;
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        for (size_t i = 0; i + 4 <= result.size(); i += 4) {
            float f;
            std::memcpy(&f, &result[i], 4);
            f *= gain;
            std::memcpy(&result[i], &f, 4);
        }
    } else {
        for (size_t i = 0; i + 2 <= result.size(); i += 2) {
            std::int16_t s;
            std::memcpy(&s, &result[i], 2);
            // The product is truncated toward zero: 32767 becomes 16383 and -32768 becomes -16384.
            s = static_cast<std::int16_t>(static_cast<float>(s) * gain);
            std::memcpy(&result[i], &s, 2);
        }
    }
    return result;
}

ComPtr<IPin> FindPin(IUnknown* filter, const wchar_t* name)
{
    ComPtr<IBaseFilter> base;
    ComPtr<IPin> pin;
    if (SUCCEEDED(filter->QueryInterface(IID_IBaseFilter, base.OutVoid()))) {
        base->FindPin(name, pin.Out());
    }
    return pin;
}

ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TestGraph::TestGraph()
{
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, builder.OutVoid());
    if (builder) {
        builder->QueryInterface(IID_IMediaControl, control.OutVoid());
        builder->QueryInterface(IID_IMediaEvent, events.OutVoid());
    }
}

HRESULT TestGraph::AddFilter(IUnknown* filter, const wchar_t* name)
{
    ComPtr<IBaseFilter> base;
    HRESULT hr = filter->QueryInterface(IID_IBaseFilter, base.OutVoid());
    // IGraphBuilder::AddFilter needs IBaseFilter. base's reference is dropped on return, and the
    // graph keeps its own.
    return SUCCEEDED(hr) ? builder->AddFilter(base.Get(), name) : hr;
}

HRESULT TestGraph::ConnectPins(IUnknown* from, IUnknown* to)
{
    ComPtr<IPin> out = FindPin(from, L"Output");
    ComPtr<IPin> in = FindPin(to, L"Input");
    if (!out || !in) {
        return E_NOINTERFACE;
    }
    // With no media type, ConnectDirect lets the two pins agree on one and puts no filter between
    // them.
    return builder->ConnectDirect(out.Get(), in.Get(), nullptr);
}

HRESULT TestGraph::RunToCompletion(CollectingSink& sink)
{
    // Done before Run so that a completion left over from an earlier run is not read as this
    // one's.
    DiscardPendingEvents(events.Get());
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        return hr;
    }
    long code = 0;
    hr = events->WaitForCompletion(kHangGuardMs, &code);
    if (FAILED(hr)) {
        return hr;
    }
    // Any other completion code, such as an error abort, counts as failure.
    if (code != EC_COMPLETE) {
        return E_FAIL;
    }
    return sink.WaitForComplete(kHangGuardMs) ? S_OK : E_ABORT;
}

OAFilterState TestGraph::State()
{
    // -1 is no filter state, so it is what comes back when GetState fails.
    OAFilterState state = -1;
    control->GetState(kHangGuardMs, &state);
    return state;
}

}  // namespace plex::dshow::testing
