/*
 * Implements the collecting renderer. The pin screens types and allocators, and passes each
 * accepted sample and end of stream to the sink, which copies bytes and times under dataLock.
 * EC_COMPLETE is sent at most once between stops, by whichever of StreamEnded and Run finds the
 * stream ended while running. Stop clears that state and resets completeEvent for the next run.
 * Graph notifications are made only after dataLock is released.
 */
#include "collecting_sink.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <new>

#include "audio_format.h"

namespace plex::dshow::testing {

namespace {

const CLSID kCollectingSinkClass = {
    0x5b1f0e61, 0x3c1a, 0x4f0e, {0x9a, 0x52, 0x1d, 0x6e, 0x41, 0x7a, 0x20, 0x02}};

}  // namespace

CollectingSinkPin::CollectingSinkPin(CollectingSink& sink) : InputPin(sink, L"Input"), sink(sink) {}

HRESULT CollectingSinkPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    // Anything other than audio with a WAVEFORMATEX block is refused. The sink's tag and channel
    // filters below apply only when they are nonzero.
    const WAVEFORMATEX* format = WaveFormatOf(type);
    if (type.majortype != MEDIATYPE_Audio || !format) {
        return S_FALSE;
    }
    // A zero field means any value. For example, SetAccepted(WAVE_FORMAT_PCM, 0) refuses float but
    // takes any channel count.
    if (sink.acceptedTag != 0 && format->wFormatTag != sink.acceptedTag) {
        return S_FALSE;
    }
    if (sink.acceptedChannels != 0 && format->nChannels != sink.acceptedChannels) {
        return S_FALSE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CollectingSinkPin::GetAllocator(IMemAllocator** allocator)
{
    // Without the requirement, the base pin's allocator handling applies unchanged.
    if (!sink.ownAllocatorOnly) {
        return InputPin::GetAllocator(allocator);
    }
    if (!allocator) {
        return E_POINTER;
    }
    Locked lock(sink.FilterLock());
    // The allocator is made on the first request and kept, so every later GetAllocator hands out
    // the same object. NotifyAllocator compares against that object.
    if (!own) {
        HRESULT hr = CreateMemoryAllocator(own);
        if (FAILED(hr)) {
            *allocator = nullptr;
            return hr;
        }
    }
    return own.CopyTo(allocator);
}

HRESULT STDMETHODCALLTYPE CollectingSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    // Once RequireOwnAllocator(true) is set, any allocator other than the one this pin offered is
    // refused.
    if (sink.ownAllocatorOnly && !SameObject(allocator, own.Get())) {
        return E_FAIL;
    }
    return InputPin::NotifyAllocator(allocator, readOnly);
}

HRESULT STDMETHODCALLTYPE CollectingSinkPin::Receive(IMediaSample* sample)
{
    // Only samples the base pin answered with S_OK are collected; any other answer leaves the
    // record untouched.
    HRESULT hr = InputPin::Receive(sample);
    if (hr == S_OK) {
        sink.Collect(sample);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CollectingSinkPin::EndOfStream()
{
    // End of stream is counted and may complete the run only when the base pin accepted it.
    HRESULT hr = InputPin::EndOfStream();
    if (hr == S_OK) {
        sink.StreamEnded();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CollectingSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                        double rate)
{
    return InputPin::NewSegment(start, stop, rate);
}

HRESULT CollectingSink::Create(ComPtr<CollectingSink>& result)
{
    auto* sink = new (std::nothrow) CollectingSink();
    if (!sink) {
        return E_OUTOFMEMORY;
    }
    result = ComPtr<CollectingSink>(sink);
    return S_OK;
}

CollectingSink::CollectingSink() : BaseFilter(nullptr, kCollectingSinkClass), pin(*this) {}

CollectingSink::~CollectingSink() = default;

HRESULT STDMETHODCALLTYPE CollectingSink::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    }
    return BaseFilter::NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CollectingSink::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

HRESULT STDMETHODCALLTYPE CollectingSink::Stop()
{
    // The base Stop runs first. Then the end-of-stream and completion flags are cleared, so the
    // next run needs a fresh end of stream before EC_COMPLETE is sent again. Collected data and
    // counters stay until Clear.
    HRESULT hr = BaseFilter::Stop();
    Locked lock(dataLock);
    ended = false;
    completeSent = false;
    completeEvent.Reset();
    return hr;
}

HRESULT STDMETHODCALLTYPE CollectingSink::Run(REFERENCE_TIME start)
{
    HRESULT hr = BaseFilter::Run(start);
    if (FAILED(hr)) {
        return hr;
    }
    bool notify = false;
    {
        Locked lock(dataLock);
        // Covers an end of stream that arrived while paused: ended is true but nothing was sent,
        // so Run now reports it and completes becomes 1. completeSent keeps this path and
        // StreamEnded from both reporting.
        notify = ended && !completeSent;
        completeSent = completeSent || notify;
        completes += notify ? 1 : 0;
    }
    // Outside our locks: the graph may be busy with a state change that waits for us.
    if (notify) {
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        completeEvent.Set();
    }
    return hr;
}

void CollectingSink::StreamEnded()
{
    bool notify = false;
    {
        Locked lock(dataLock);
        ++endOfStreams;
        ended = true;
        // State is read under dataLock. If the filter is not yet running, Run reports the
        // completion later.
        notify = State() == State_Running && !completeSent;
        completeSent = completeSent || notify;
        completes += notify ? 1 : 0;
    }
    if (notify) {
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        completeEvent.Set();
    }
}

void CollectingSink::Collect(IMediaSample* sample)
{
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    SampleRecord record = {};
    record.length = sample->GetActualDataLength();
    // timeResult keeps GetTime's HRESULT, so tests can tell samples without time stamps from
    // stamped ones.
    record.timeResult = sample->GetTime(&record.start, &record.stop);
    Locked lock(dataLock);
    // A sample with no buffer or no data still adds a record, just no bytes.
    if (buffer && record.length > 0) {
        data.insert(data.end(), buffer, buffer + record.length);
    }
    samples.push_back(record);
}

void CollectingSink::SetAccepted(WORD formatTag, WORD channels)
{
    acceptedTag = formatTag;
    acceptedChannels = channels;
}

void CollectingSink::Clear()
{
    Locked lock(dataLock);
    // Clears the collection and counters but not ended or completeSent, which only Stop resets.
    data.clear();
    samples.clear();
    endOfStreams = 0;
    completes = 0;
}

std::vector<BYTE> CollectingSink::Data()
{
    Locked lock(dataLock);
    // Returns a copy, so a caller can read it while streaming continues.
    return data;
}

std::vector<CollectingSink::SampleRecord> CollectingSink::Samples()
{
    Locked lock(dataLock);
    return samples;
}

int CollectingSink::EndOfStreamCount()
{
    Locked lock(dataLock);
    return endOfStreams;
}

int CollectingSink::CompleteCount()
{
    Locked lock(dataLock);
    return completes;
}

}  // namespace plex::dshow::testing
