/*
 * Implements the base input pin. It answers IMemInputPin through the pin's own IUnknown and keeps
 * the allocator and read-only flag set by the upstream pin. It also tracks the flushing and
 * end-of-stream flags that CheckStreaming consults before any sample is taken; EndFlush, Active
 * and Inactive reset those flags.
 */
#include "input_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "base_filter.h"

namespace plex::dshow {

InputPin::InputPin(BaseFilter& filter, const WCHAR* name) : BasePin(filter, name, PINDIR_INPUT) {}

InputPin::~InputPin() = default;

HRESULT STDMETHODCALLTYPE InputPin::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // IMemInputPin shares the pin's reference count, so the AddRef below counts against the pin.
    if (iid == IID_IMemInputPin) {
        *out = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return BasePin::QueryInterface(iid, out);
}

HRESULT InputPin::CheckStreaming() const
{
    // Checked in this order: a stopped filter wins over flushing, and flushing wins over end of
    // stream, so a flushing pin after end of stream answers S_FALSE.
    if (Filter().IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (flushing.load()) {
        return S_FALSE;
    }
    if (endOfStream.load()) {
        return VFW_E_SAMPLE_REJECTED_EOS;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // The flag is set only while streaming, so a second EndOfStream answers
    // VFW_E_SAMPLE_REJECTED_EOS.
    if (hr == S_OK) {
        endOfStream = true;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE InputPin::BeginFlush()
{
    flushing = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputPin::EndFlush()
{
    flushing = false;
    endOfStream = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    segmentStart = start;
    segmentStop = stop;
    segmentRate = rate;
    return S_OK;
}

HRESULT InputPin::CreateMemoryAllocator(ComPtr<IMemAllocator>& result)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            result.OutVoid());
}

HRESULT STDMETHODCALLTYPE InputPin::GetAllocator(IMemAllocator** result)
{
    if (!result) {
        return E_POINTER;
    }
    Locked lock(Filter().FilterLock());
    // Created on first request and kept in the same member that NotifyAllocator later replaces.
    if (!allocator) {
        HRESULT hr = CreateMemoryAllocator(allocator);
        if (FAILED(hr)) {
            *result = nullptr;
            return hr;
        }
    }
    return allocator.CopyTo(result);
}

HRESULT STDMETHODCALLTYPE InputPin::NotifyAllocator(IMemAllocator* newAllocator, BOOL newReadOnly)
{
    if (!newAllocator) {
        return E_POINTER;
    }
    Locked lock(Filter().FilterLock());
    allocator = ComPtr<IMemAllocator>(newAllocator);
    readOnly = newReadOnly != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties)
{
    // Declines to state requirements; OutputPin::DecideAllocator then keeps its zeroed request.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE InputPin::Receive(IMediaSample* sample)
{
    if (!sample) {
        return E_POINTER;
    }
    // Only checks the state; a derived pin does the work after this check.
    return CheckStreaming();
}

HRESULT STDMETHODCALLTYPE InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    if (!samples || !processed) {
        return E_POINTER;
    }
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        // Receive is virtual, so each sample goes to the derived pin's override. Processing stops
        // at the first answer other than S_OK, and processed counts only the samples before it; a
        // count of zero or less returns S_OK with nothing processed.
        hr = Receive(samples[*processed]);
        if (hr != S_OK) {
            break;
        }
        ++*processed;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE InputPin::ReceiveCanBlock()
{
    return S_OK;
}

ComPtr<IMemAllocator> InputPin::Allocator()
{
    // Returns a new reference taken under the filter lock, so the caller keeps it even if
    // NotifyAllocator replaces the member.
    Locked lock(Filter().FilterLock());
    return allocator;
}

HRESULT InputPin::BreakConnect()
{
    // The allocator and its read-only flag belong to one connection and are dropped with it.
    allocator.Reset();
    readOnly = false;
    return BasePin::BreakConnect();
}

HRESULT InputPin::Active()
{
    // A pin that becomes active starts without leftover flush or end-of-stream state; Inactive
    // clears the same flags when it stops.
    flushing = false;
    endOfStream = false;
    return S_OK;
}

HRESULT InputPin::Inactive()
{
    flushing = false;
    endOfStream = false;
    return S_OK;
}

}  // namespace plex::dshow
