// InPlaceFilter: a transform filter that changes each sample in its own buffer and passes it on.
//
// It has the pins "Input" and "Output" (in_place_pins.h), which carry one media type and share one
// allocator where they can. The receive path, under the receive lock: check that the filter
// streams, take the received sample (or a copy of it in an output buffer where the upstream samples
// are read-only or the allocators are not shared), call Transform on it and deliver it downstream.
// Transform may answer S_FALSE to drop the sample; a failure is reported to the graph as
// EC_ERRORABORT and returned upstream.
//
// StartStreaming is called when the filter leaves the stopped state, StopStreaming when it stops,
// both under the filter lock and the receive lock.
//
// A received sample that carries a media type (IMediaSample::GetMediaType) changes the stream's
// format from that sample on. The input pin checks the type as it checks a type at connection
// (the filter's CheckInputType, and the downstream pin's QueryAccept for a type the output does not
// carry yet); an accepted type becomes the type of both connections and goes to ChangeStreamType
// before the sample is transformed. A refused type fails the sample with VFW_E_INVALIDMEDIATYPE and
// EC_ERRORABORT, and so does every later sample until a type is accepted or streaming starts
// again: no sample is transformed in a format the filter was not told of.
//
// A derived filter implements CheckInputType and Transform, and may override CheckTransform (default:
// S_OK), GetMediaType (the filter's own proposals for either pin; default: none), SetMediaType
// (told of the type set on either pin; default: S_OK), ChangeStreamType (told of a change in
// mid-stream, on the streaming thread under the receive lock; default: S_OK), StartStreaming and
// StopStreaming (default: S_OK).
#pragma once

#include <atomic>

#include "base_filter.h"
#include "in_place_pins.h"
#include "media_type.h"

namespace plex::dshow {

class InPlaceFilter : public BaseFilter {
public:
    InPlaceFilter(IUnknown* outer, const CLSID& classId);
    ~InPlaceFilter() override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    int GetPinCount() override { return 2; }
    BasePin* GetPin(int index) override;

    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& type) = 0;
    virtual HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output);
    virtual HRESULT GetMediaType(int position, MediaType& type);
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type);
    virtual HRESULT ChangeStreamType(const AM_MEDIA_TYPE& type);
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT Transform(IMediaSample* sample) = 0;

    InPlaceInputPin& Input() { return input; }
    InPlaceOutputPin& Output() { return output; }
    CriticalSection& ReceiveLock() { return receiveLock; }

    // The receive path of the input pin.
    HRESULT ReceiveSample(IMediaSample* sample);

private:
    HRESULT CopySample(IMediaSample* source, ComPtr<IMediaSample>& copy);
    // Takes the media type a sample carries, if any; VFW_E_INVALIDMEDIATYPE while the stream is in
    // a refused format.
    HRESULT TakeTypeChange(IMediaSample* sample);

    CriticalSection receiveLock;
    InPlaceInputPin input;
    InPlaceOutputPin output;
    // Decided when streaming starts: samples go through an output buffer.
    std::atomic<bool> copySamples{false};
    // A sample carried a type that was refused. Guarded by the receive lock.
    bool typeRefused = false;
};

}  // namespace plex::dshow
