/*
 * Builds a DirectShow graph that plays audio through an optional adapter filter into a Sample
 * Grabber and a Null Renderer, and records every delivered sample. Build reads a WAV file through
 * the async file reader and Wave Parser, while BuildFromSource takes a caller's source filter;
 * both call CreateGraph and then Assemble. The grabber's callback appends to GrabbedStream under
 * its lock, and test threads copy that data out or poll it with WaitForSamples. RunToEnd and
 * WaitForEvent read the graph's event queue, and lastEvent keeps the code they saw.
 */
#include "system_graph.h"

#include <evcode.h>
#include <qedit.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>

#include "graph_events.h"

namespace graphtest {

namespace {

using plex::dshow::ComPtr;

// The system's filters, by their published class identifiers.
const CLSID kWaveParser = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};
const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Long enough that only a hung graph reaches it.
constexpr long kHangGuardMs = 60000;

// Walks the pins in enumeration order and returns the first one facing the wanted way. It returns
// empty when enumeration fails or runs out, because Next gives S_FALSE at the end.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Out()))) {
        return {};
    }
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Out(), nullptr) != S_OK) {
            return {};
        }
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
            return pin;
        }
    }
}

// Joins the first output pin to the first input pin with no media type, so the two pins negotiate
// the format themselves. It gives VFW_E_NOT_FOUND when either pin is absent.
HRESULT Connect(IGraphBuilder* builder, IBaseFilter* from, IBaseFilter* to)
{
    ComPtr<IPin> out = FirstPin(from, PINDIR_OUTPUT);
    ComPtr<IPin> in = FirstPin(to, PINDIR_INPUT);
    if (!out || !in) {
        return VFW_E_NOT_FOUND;
    }
    return builder->ConnectDirect(out.Get(), in.Get(), nullptr);
}

// Creates the filter in process and adds it under the given name. If AddFilter fails, filter still
// holds the created object.
HRESULT AddNew(IGraphBuilder* builder, const CLSID& clsid, const wchar_t* name, ComPtr<IBaseFilter>& filter)
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid());
    return SUCCEEDED(hr) ? builder->AddFilter(filter.Get(), name) : hr;
}

}  // namespace

// Keeps all bytes in one flat buffer plus a time and length per sample, so adding up the lengths
// recovers each sample's boundaries in data.
void GrabbedStream::Add(double time, const BYTE* bytes, long length)
{
    plex::dshow::Locked hold(lock);
    data.insert(data.end(), bytes, bytes + length);
    samples.push_back({time, length});
}

void GrabbedStream::Clear()
{
    plex::dshow::Locked hold(lock);
    data.clear();
    samples.clear();
}

// Returns a copy, so a caller can read it while the streaming thread keeps appending.
std::vector<BYTE> GrabbedStream::Data()
{
    plex::dshow::Locked hold(lock);
    return data;
}

std::vector<GrabbedSample> GrabbedStream::Samples()
{
    plex::dshow::Locked hold(lock);
    return samples;
}

// Polls every 2 ms. The unsigned tick subtraction stays correct across a GetTickCount wraparound.
// A count of 0 returns true at once.
bool GrabbedStream::WaitForSamples(std::size_t count, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        {
            plex::dshow::Locked hold(lock);
            if (samples.size() >= count) {
                return true;
            }
        }
        if (GetTickCount() - start > milliseconds) {
            return false;
        }
        Sleep(2);
    }
}

// The grabber's callback: a part of the graph object, so its reference count is not kept.
class SystemGraph::Callback final : public ISampleGrabberCB {
public:
    Callback(GrabbedStream& grabbed, std::atomic<DWORD>& delay) : grabbed(grabbed), delay(delay) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(ISampleGrabberCB)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts because SystemGraph owns the callback's lifetime, so Release never deletes
    // it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override
    {
        // Reads the delay on every sample, so a test can slow the streaming thread while the graph
        // is running.
        if (const DWORD wait = delay.load()) {
            Sleep(wait);
        }
        BYTE* bytes = nullptr;
        if (SUCCEEDED(sample->GetPointer(&bytes)) && bytes) {
            grabbed.Add(time, bytes, sample->GetActualDataLength());
        }
        // S_OK lets the sample pass on to the renderer.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

private:
    GrabbedStream& grabbed;
    std::atomic<DWORD>& delay;
};

SystemGraph::SystemGraph() : callback(new Callback(grabbed, sampleDelay)) {}

// Stops the graph, then releases the interfaces, including the builder that holds the grabber. The
// callback the grabber points to is deleted only after that.
SystemGraph::~SystemGraph()
{
    if (control) {
        control->Stop();
    }
    parserOutput.Reset();
    position.Reset();
    seeking.Reset();
    events.Reset();
    control.Reset();
    builder.Reset();
    delete callback;
}

HRESULT SystemGraph::CreateGraph()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  builder.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    builder->QueryInterface(IID_IMediaControl, control.OutVoid());
    builder->QueryInterface(IID_IMediaEvent, events.OutVoid());
    builder->QueryInterface(IID_IMediaSeeking, seeking.OutVoid());
    builder->QueryInterface(IID_IMediaPosition, position.OutVoid());
    // Each QueryInterface result is checked only here. A single missing interface fails the whole
    // call with E_NOINTERFACE.
    return control && events && seeking && position ? S_OK : E_NOINTERFACE;
}

HRESULT SystemGraph::Build(const std::string& path, IBaseFilter* adapter, bool keepClock)
{
    HRESULT hr = CreateGraph();
    ComPtr<IBaseFilter> reader;
    ComPtr<IBaseFilter> parser;
    if (SUCCEEDED(hr)) {
        hr = AddNew(builder.Get(), CLSID_AsyncReader, L"File Source", reader);
    }
    if (SUCCEEDED(hr)) {
        ComPtr<IFileSourceFilter> file = reader.As<IFileSourceFilter>();
        wchar_t wide[MAX_PATH] = {};
        // Converts the path with the ANSI code page and truncates it at MAX_PATH characters.
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        hr = file ? file->Load(wide, nullptr) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr)) {
        hr = AddNew(builder.Get(), kWaveParser, L"Wave Parser", parser);
    }
    if (SUCCEEDED(hr)) {
        hr = Connect(builder.Get(), reader.Get(), parser.Get());
    }
    if (SUCCEEDED(hr)) {
        parserOutput = FirstPin(parser.Get(), PINDIR_OUTPUT);
        hr = Assemble(parser.Get(), adapter, keepClock);
    }
    return hr;
}

HRESULT SystemGraph::BuildFromSource(IBaseFilter* source, IBaseFilter* adapter)
{
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr)) {
        hr = builder->AddFilter(source, L"Source");
    }
    return SUCCEEDED(hr) ? Assemble(source, adapter, false) : hr;
}

HRESULT SystemGraph::Assemble(IBaseFilter* upstream, IBaseFilter* adapter, bool keepClock)
{
    ComPtr<IBaseFilter> grabber;
    ComPtr<IBaseFilter> renderer;
    HRESULT hr = AddNew(builder.Get(), kSampleGrabber, L"Sample Grabber", grabber);
    if (SUCCEEDED(hr)) {
        ComPtr<ISampleGrabber> grabbing = grabber.As<ISampleGrabber>();
        // Only the major type is set, so the grabber accepts any audio subtype and format.
        AM_MEDIA_TYPE audio = {};
        audio.majortype = MEDIATYPE_Audio;
        hr = grabbing ? grabbing->SetMediaType(&audio) : E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            grabbing->SetBufferSamples(FALSE);
            grabbing->SetOneShot(FALSE);
            // Mode 0 selects SampleCB, which is why BufferCB is never used.
            hr = grabbing->SetCallback(callback, 0);
        }
    }
    if (SUCCEEDED(hr)) {
        hr = AddNew(builder.Get(), kNullRenderer, L"Null Renderer", renderer);
    }
    // When an adapter is given, it sits between upstream and the grabber, and the grabber then
    // connects to the adapter.
    if (SUCCEEDED(hr) && adapter) {
        hr = builder->AddFilter(adapter, L"Adapter");
        if (SUCCEEDED(hr)) {
            hr = Connect(builder.Get(), upstream, adapter);
        }
        upstream = adapter;
    }
    if (SUCCEEDED(hr)) {
        hr = Connect(builder.Get(), upstream, grabber.Get());
    }
    if (SUCCEEDED(hr)) {
        hr = Connect(builder.Get(), grabber.Get(), renderer.Get());
    }
    // Clearing the sync source lets samples flow as fast as the filters allow. keepClock leaves
    // the graph's default clock in place.
    if (SUCCEEDED(hr) && !keepClock) {
        ComPtr<IMediaFilter> timing = builder.As<IMediaFilter>();
        hr = timing ? timing->SetSyncSource(nullptr) : E_NOINTERFACE;
    }
    return hr;
}

HRESULT SystemGraph::RunToEnd()
{
    // Drops stale events so that the completion code belongs to this run only.
    plex::dshow::testing::DiscardPendingEvents(events.Get());
    HRESULT hr = control->Run();
    return FAILED(hr) ? hr : FinishRun();
}

HRESULT SystemGraph::FinishRun()
{
    long code = 0;
    // The graph is stopped whether the wait ends in completion, an error event or the hang guard.
    // Any code other than EC_COMPLETE gives E_FAIL.
    HRESULT hr = events->WaitForCompletion(kHangGuardMs, &code);
    control->Stop();
    lastEvent = code;
    if (FAILED(hr)) {
        return hr;
    }
    return code == EC_COMPLETE ? S_OK : E_FAIL;
}

// Polls the queue without blocking, every 5 ms. Events other than the wanted one are freed and
// lost. lastEvent changes only on a match.
bool SystemGraph::WaitForEvent(long wanted, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= milliseconds) {
        long code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        if (events->GetEvent(&code, &param1, &param2, 0) != S_OK) {
            Sleep(5);
            continue;
        }
        events->FreeEventParams(code, param1, param2);
        if (code == wanted) {
            lastEvent = code;
            return true;
        }
    }
    return false;
}

}  // namespace graphtest
