/*
 * Builds a DirectShow graph of a test PCM source, the adapter and a collecting sink, joined pin to
 * pin. RunOnce plays it to completion and returns the bytes the sink gathered, and it can be
 * repeated. Build must succeed before RunOnce, Pause or Stop, which use control and sink without
 * checking them. The destructor stops a graph that is still running.
 */
#include "graph_session.h"

#include <errors.h>
#include <evcode.h>
#include <uuids.h>

#include "graph_events.h"

namespace plex::graph {

namespace {

// Long enough that only a hung graph reaches it.
constexpr long kHangGuardMs = 60000;

dshow::ComPtr<IPin> FindPin(IBaseFilter* filter, const wchar_t* name)
{
    dshow::ComPtr<IPin> pin;
    // ConnectByName treats an empty result as not found and falls back to FirstPin.
    filter->FindPin(name, pin.Out());
    return pin;
}

// The filter's first pin of that direction: the DMO Wrapper filter names its pins after the media
// object's streams, not "Input" and "Output".
dshow::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    dshow::ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Out())) || !pins) {
        return {};
    }
    dshow::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
            return pin;
        }
        // Releases the rejected pin before Next fills the pointer again.
        pin.Reset();
    }
    return {};
}

HRESULT ConnectByName(IGraphBuilder* builder, IBaseFilter* from, IBaseFilter* to)
{
    dshow::ComPtr<IPin> out = FindPin(from, L"Output");
    dshow::ComPtr<IPin> in = FindPin(to, L"Input");
    if (!out) {
        out = FirstPin(from, PINDIR_OUTPUT);
    }
    if (!in) {
        in = FirstPin(to, PINDIR_INPUT);
    }
    if (!out || !in) {
        return VFW_E_NOT_FOUND;
    }
    // ConnectDirect with no media type lets the pins negotiate and adds no intermediate filters.
    return builder->ConnectDirect(out.Get(), in.Get(), nullptr);
}

}  // namespace

GraphSession::~GraphSession()
{
    if (control) {
        control->Stop();
    }
}

HRESULT GraphSession::Build(IBaseFilter* adapter, const WAVEFORMATEX& format, std::vector<BYTE> data,
                            const StreamOptions& options)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  builder.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    // Missing interfaces are caught by the pointer check below, not by these return codes.
    builder->QueryInterface(IID_IMediaControl, control.OutVoid());
    builder->QueryInterface(IID_IMediaEvent, events.OutVoid());
    if (!control || !events) {
        return E_NOINTERFACE;
    }
    dshow::testing::PcmSource::Options sourceOptions;
    sourceOptions.framesPerSample = options.framesPerSample;
    sourceOptions.timeStamps = options.timeStamps;
    // The data is moved into the source, so the session keeps no copy.
    hr = dshow::testing::PcmSource::Create(format, std::move(data), sourceOptions, source);
    if (SUCCEEDED(hr)) {
        hr = dshow::testing::CollectingSink::Create(sink);
    }
    IBaseFilter* sourceFilter = source.Get();
    IBaseFilter* sinkFilter = sink.Get();
    // Each step runs only if all earlier ones succeeded, and the first failure is returned.
    if (SUCCEEDED(hr)) {
        hr = builder->AddFilter(sourceFilter, L"Source");
    }
    if (SUCCEEDED(hr)) {
        hr = builder->AddFilter(adapter, L"Adapter");
    }
    if (SUCCEEDED(hr)) {
        hr = builder->AddFilter(sinkFilter, L"Sink");
    }
    if (SUCCEEDED(hr)) {
        hr = ConnectByName(builder.Get(), sourceFilter, adapter);
    }
    if (SUCCEEDED(hr)) {
        hr = ConnectByName(builder.Get(), adapter, sinkFilter);
    }
    return hr;
}

HRESULT GraphSession::RunOnce(std::vector<BYTE>& output)
{
    // Clearing the sink and dropping old events keeps a repeated run from seeing the previous
    // run's data or completion.
    sink->Clear();
    dshow::testing::DiscardPendingEvents(events.Get());
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        return hr;
    }
    long code = 0;
    hr = events->WaitForCompletion(kHangGuardMs, &code);
    // The graph manager may answer at once for a graph that completed before: wait for the sink too.
    const bool complete = sink->WaitForComplete(kHangGuardMs);
    // The graph is stopped whether or not the waits succeeded.
    control->Stop();
    if (FAILED(hr)) {
        return hr;
    }
    if (!complete) {
        // The sink did not finish within the guard even though the graph manager reported
        // completion.
        return E_ABORT;
    }
    // output is replaced only after a complete run.
    output = sink->Data();
    return S_OK;
}

HRESULT GraphSession::Pause()
{
    return control->Pause();
}

HRESULT GraphSession::Stop()
{
    return control->Stop();
}

}  // namespace plex::graph
