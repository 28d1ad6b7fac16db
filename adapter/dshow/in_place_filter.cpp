/*
 * Runs a one-input, one-output filter that transforms each sample in place and passes it
 * downstream. Pause from stopped calls StartStreaming and activates the pins through BaseFilter.
 * It then decides whether samples must be copied into an output buffer: when the input's samples
 * are read-only or its allocator is not the output's. ReceiveSample runs under the receive lock;
 * it applies a type attached to the sample, copies the sample if needed, calls Transform and
 * delivers. Stop stops the pins first and then waits on the receive lock, so the sample in
 * progress finishes before StopStreaming.
 */
#include "in_place_filter.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <cstring>

namespace plex::dshow {

InPlaceFilter::InPlaceFilter(IUnknown* outer, const CLSID& classId)
    : BaseFilter(outer, classId), input(*this), output(*this)
{
}

InPlaceFilter::~InPlaceFilter() = default;

BasePin* InPlaceFilter::GetPin(int index)
{
    // Index 0 is the input and 1 the output; any other index gives null.
    if (index == 0) {
        return &input;
    }
    return index == 1 ? &output : nullptr;
}

HRESULT InPlaceFilter::CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out)
{
    return S_OK;
}

HRESULT InPlaceFilter::GetMediaType(int position, MediaType& type)
{
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT InPlaceFilter::SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type)
{
    return S_OK;
}

HRESULT InPlaceFilter::ChangeStreamType(const AM_MEDIA_TYPE& type)
{
    return S_OK;
}

HRESULT InPlaceFilter::StartStreaming()
{
    return S_OK;
}

HRESULT InPlaceFilter::StopStreaming()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceFilter::Pause()
{
    Locked lock(FilterLock());
    // Already paused or running: streaming has started, so only the base state change is needed.
    if (!IsStopped()) {
        return BaseFilter::Pause();
    }
    {
        Locked receiving(receiveLock);
        // A refusal from a previous run is forgotten, so a new run starts from the connection
        // type.
        typeRefused = false;
        HRESULT hr = StartStreaming();
        if (FAILED(hr)) {
            return hr;
        }
    }
    HRESULT hr = BaseFilter::Pause();
    if (FAILED(hr)) {
        // StartStreaming succeeded, so it is undone before the failure is returned.
        Locked receiving(receiveLock);
        StopStreaming();
        return hr;
    }
    ComPtr<IMemAllocator> received = input.Allocator();
    // Decided after the pins are active, when their allocators are committed. For example, a
    // read-only input copies even when both pins share one allocator.
    copySamples = input.ReadOnly() || !SameObject(received.Get(), output.Allocator());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceFilter::Stop()
{
    Locked lock(FilterLock());
    if (IsStopped()) {
        return S_OK;
    }
    // Refuses new samples and releases a receive waiting for an output buffer ...
    HRESULT hr = BaseFilter::Stop();
    // ... then waits for the sample in progress.
    Locked receiving(receiveLock);
    HRESULT stopped = StopStreaming();
    return FAILED(hr) ? hr : stopped;
}

HRESULT InPlaceFilter::ReceiveSample(IMediaSample* sample)
{
    if (!sample) {
        return E_POINTER;
    }
    Locked receiving(receiveLock);
    HRESULT hr = input.CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    // With nothing downstream, the sample is dropped and upstream sees success.
    if (!output.InputPeer()) {
        return S_OK;
    }
    hr = TakeTypeChange(sample);
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    ComPtr<IMediaSample> copy;
    IMediaSample* target = sample;
    if (copySamples.load()) {
        hr = CopySample(sample, copy);
        if (FAILED(hr)) {
            return hr;
        }
        target = copy.Get();
    }
    hr = Transform(target);
    // S_FALSE from Transform drops this sample without an error.
    if (hr == S_FALSE) {
        return S_OK;
    }
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    return output.Deliver(target);
}

HRESULT InPlaceFilter::TakeTypeChange(IMediaSample* sample)
{
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) != S_OK || !type) {
        DeleteMediaType(type);
        // A sample with no type keeps the current one. After a refusal, each later sample is
        // refused until one carries an acceptable type.
        return typeRefused ? VFW_E_INVALIDMEDIATYPE : S_OK;
    }
    if (!typeRefused && MediaTypesEqual(*type, input.CurrentType().Get())) {
        // The type the stream already has, as some sources send it again after a start or a seek.
        DeleteMediaType(type);
        return S_OK;
    }
    // The type is checked on the input, then recorded on both pins and given to ChangeStreamType;
    // the first failure skips the rest.
    HRESULT hr = input.CheckMediaType(*type) == S_OK ? S_OK : VFW_E_INVALIDMEDIATYPE;
    if (SUCCEEDED(hr)) {
        hr = input.ChangeCurrentType(*type);
    }
    if (SUCCEEDED(hr)) {
        hr = output.ChangeCurrentType(*type);
    }
    if (SUCCEEDED(hr)) {
        hr = ChangeStreamType(*type);
    }
    DeleteMediaType(type);
    // Records whether this change failed, so that following untyped samples and repeats of the
    // same type are refused too.
    typeRefused = FAILED(hr);
    return hr;
}

HRESULT InPlaceFilter::CopySample(IMediaSample* source, ComPtr<IMediaSample>& copy)
{
    HRESULT hr = output.GetDeliveryBuffer(copy.Out(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    long length = source->GetActualDataLength();
    if (FAILED(source->GetPointer(&from)) || FAILED(copy->GetPointer(&to))) {
        return E_UNEXPECTED;
    }
    // A buffer smaller than the data fails instead of truncating it; for example, 4096 bytes into
    // a 2048-byte buffer.
    if (length > copy->GetSize()) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    std::memcpy(to, from, static_cast<size_t>(length));
    copy->SetActualDataLength(length);

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    hr = source->GetTime(&start, &stop);
    if (hr == S_OK) {
        copy->SetTime(&start, &stop);
    } else if (hr == VFW_S_NO_STOP_TIME) {
        copy->SetTime(&start, nullptr);
    } else {
        copy->SetTime(nullptr, nullptr);
    }
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
        copy->SetMediaTime(&mediaStart, &mediaStop);
    } else {
        copy->SetMediaTime(nullptr, nullptr);
    }
    copy->SetSyncPoint(source->IsSyncPoint() == S_OK);
    copy->SetDiscontinuity(source->IsDiscontinuity() == S_OK);
    copy->SetPreroll(source->IsPreroll() == S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    // The attached type travels with the copy so that downstream sees the same change.
    if (source->GetMediaType(&type) == S_OK && type) {
        copy->SetMediaType(type);
    }
    DeleteMediaType(type);
    return S_OK;
}

}  // namespace plex::dshow
