// CollectingSink: a renderer filter that takes audio on its pin "Input" and keeps every byte it
// receives, with each sample's time stamps, as fast as the samples come (no clock).
//
// At end of stream it reports EC_COMPLETE to the graph once the filter runs (at once when it already
// runs, else when Run comes), so IMediaEvent::WaitForCompletion returns. It says it is a renderer
// through IAMFilterMiscFlags, which is how the graph knows to wait for it. WaitForComplete waits
// for the same moment without the graph. The collection is kept
// until Clear; a new stream appends to it.
//
// By default it accepts any MEDIATYPE_Audio type with a WAVEFORMATEX format block; SetAccepted
// restricts it to one format tag and channel count. RequireOwnAllocator makes it refuse every
// allocator but the one it offers, as some renderers do.
#pragma once

#include <windows.h>

#include <mmreg.h>
#include <strmif.h>

#include <vector>

#include "base_filter.h"
#include "event_handle.h"
#include "input_pin.h"
#include "live_objects.h"

namespace plex::dshow::testing {

class CollectingSink;

class CollectingSinkPin : public InputPin {
public:
    explicit CollectingSinkPin(CollectingSink& sink);

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;

private:
    CollectingSink& sink;
    ComPtr<IMemAllocator> own;
};

class CollectingSink : public BaseFilter, public IAMFilterMiscFlags {
public:
    struct SampleRecord {
        long length;
        HRESULT timeResult;  // what GetTime answered
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
    };

    // A new sink with one reference, held by result.
    static HRESULT Create(ComPtr<CollectingSink>& result);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return BaseFilter::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return BaseFilter::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return BaseFilter::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }

    // Accept only audio of this tag and channel count (0: any).
    void SetAccepted(WORD formatTag, WORD channels);
    void RequireOwnAllocator(bool require) { ownAllocatorOnly = require; }
    void Clear();

    std::vector<BYTE> Data();
    std::vector<SampleRecord> Samples();
    int EndOfStreamCount();
    int CompleteCount();
    // Waits until EC_COMPLETE has been sent for the current run; false when milliseconds pass first.
    bool WaitForComplete(DWORD milliseconds) { return completeEvent.Wait(milliseconds); }
    REFERENCE_TIME SegmentStop() { return pin.SegmentStop(); }

private:
    friend class CollectingSinkPin;
    CollectingSink();
    ~CollectingSink() override;
    void Collect(IMediaSample* sample);
    void StreamEnded();

    LiveObject live;
    CollectingSinkPin pin;
    CriticalSection dataLock;
    std::vector<BYTE> data;
    std::vector<SampleRecord> samples;
    int endOfStreams = 0;
    int completes = 0;
    bool ended = false;
    bool completeSent = false;
    WORD acceptedTag = 0;
    WORD acceptedChannels = 0;
    bool ownAllocatorOnly = false;
    EventHandle completeEvent;
};

}  // namespace plex::dshow::testing
