// InputPin: an input pin that takes samples pushed to it through IMemInputPin.
//
// It keeps the allocator the upstream pin settled on (NotifyAllocator) with its read-only flag, and
// the streaming flags: flushing between BeginFlush and EndFlush, end of stream after EndOfStream
// until the next flush or stop. CheckStreaming tells Receive whether a sample may be taken now.
// GetAllocator offers the system's memory allocator, made on first request.
//
// A derived pin overrides Receive (calling CheckStreaming first), and the stream notifications to
// pass them on.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <atomic>

#include "base_pin.h"
#include "com_ptr.h"

namespace plex::dshow {

class InputPin : public BasePin, public IMemInputPin {
public:
    InputPin(BaseFilter& filter, const WCHAR* name);
    ~InputPin() override;

    // IUnknown (IPin and IMemInputPin share one).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return BasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return BasePin::Release(); }

    // IPin stream notifications.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be received now: VFW_E_WRONG_STATE while stopped, S_FALSE while
    // flushing, VFW_E_SAMPLE_REJECTED_EOS after end of stream.
    HRESULT CheckStreaming() const;

    ComPtr<IMemAllocator> Allocator();
    bool ReadOnly() const { return readOnly; }
    bool IsFlushing() const { return flushing.load(); }
    bool AtEndOfStream() const { return endOfStream.load(); }
    REFERENCE_TIME SegmentStart() const { return segmentStart; }
    REFERENCE_TIME SegmentStop() const { return segmentStop; }
    double SegmentRate() const { return segmentRate; }

protected:
    // Creates the system memory allocator (CLSID_MemoryAllocator).
    static HRESULT CreateMemoryAllocator(ComPtr<IMemAllocator>& allocator);

private:
    ComPtr<IMemAllocator> allocator;
    bool readOnly = false;
    std::atomic<bool> flushing{false};
    std::atomic<bool> endOfStream{false};
    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = 0;
    double segmentRate = 1.0;
};

}  // namespace plex::dshow
