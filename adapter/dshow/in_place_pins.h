// The two pins of an InPlaceFilter, "Input" and "Output".
//
// Both carry one media type: each proposes the type the other pin is connected with, then the
// filter's own proposals (InPlaceFilter::GetMediaType). The input accepts what the filter's
// CheckInputType accepts and, while the output is connected with another type, what the downstream
// pin accepts. The output needs a connected input; it accepts the input's type, or another type that
// the filter and the upstream pin both accept. Every type set on either pin goes to the filter's
// SetMediaType. The output pin answers IMediaSeeking and IMediaPosition by passing them to the
// upstream pin (SeekingPassThrough), so a host seeks through the filter.
//
// Both pins use one allocator where they can: the input hands out the output's allocator, the output
// offers the input's allocator downstream, and an allocator notified later is passed on. When the
// upstream samples are read-only or the allocators differ the filter copies each sample first.
#pragma once

#include "input_pin.h"
#include "output_pin.h"
#include "seeking_pass_through.h"

namespace plex::dshow {

class InPlaceFilter;

class InPlaceInputPin : public InputPin {
public:
    explicit InPlaceInputPin(InPlaceFilter& filter);

    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int position, MediaType& type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT CompleteConnect(IPin* peer) override;

private:
    InPlaceFilter& owner;
};

class InPlaceOutputPin : public OutputPin {
public:
    explicit InPlaceOutputPin(InPlaceFilter& filter);

    // IPin and IUnknown, and IMediaSeeking and IMediaPosition passed upstream.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int position, MediaType& type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DecideAllocator(IMemInputPin* input, ComPtr<IMemAllocator>& result) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override;

private:
    InPlaceFilter& owner;
    SeekingPassThrough seeking;
};

}  // namespace plex::dshow
