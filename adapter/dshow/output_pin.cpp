/*
 * Implements the base output pin that pushes samples to a downstream IMemInputPin. A connection
 * needs that interface on the peer, and CompleteConnect then settles an allocator. Active and
 * Inactive commit and decommit that allocator, and the Deliver calls forward samples and stream
 * notices to the peer.
 */
#include "output_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace plex::dshow {

OutputPin::OutputPin(BaseFilter& filter, const WCHAR* name) : BasePin(filter, name, PINDIR_OUTPUT) {}

OutputPin::~OutputPin() = default;

HRESULT OutputPin::CheckConnect(IPin* candidate)
{
    HRESULT hr = BasePin::CheckConnect(candidate);
    if (FAILED(hr)) {
        return hr;
    }
    // A peer without IMemInputPin fails the connection; the pointer kept here is the one that
    // samples and allocator calls use later.
    return candidate->QueryInterface(IID_IMemInputPin, inputPeer.OutVoid());
}

HRESULT OutputPin::CompleteConnect(IPin* candidate)
{
    return DecideAllocator(inputPeer.Get(), allocator);
}

HRESULT OutputPin::BreakConnect()
{
    if (allocator) {
        // Decommitted before the reference is dropped.
        allocator->Decommit();
    }
    allocator.Reset();
    inputPeer.Reset();
    return BasePin::BreakConnect();
}

// request is taken by value, so the sizes DecideBufferSize writes during one offer do not carry
// into the next offer.
HRESULT OutputPin::OfferAllocator(IMemInputPin* input, IMemAllocator* candidate, ALLOCATOR_PROPERTIES request,
                                  ComPtr<IMemAllocator>& result)
{
    HRESULT hr = DecideBufferSize(candidate, request);
    if (SUCCEEDED(hr)) {
        hr = input->NotifyAllocator(candidate, FALSE);
    }
    if (SUCCEEDED(hr)) {
        result = ComPtr<IMemAllocator>(candidate);
    }
    return hr;
}

HRESULT OutputPin::DecideAllocator(IMemInputPin* input, ComPtr<IMemAllocator>& result)
{
    result.Reset();
    // The result of GetAllocatorRequirements is ignored: if that call fails, the request stays
    // zeroed, and an alignment of 0 is raised to 1.
    ALLOCATOR_PROPERTIES request = {};
    input->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) {
        request.cbAlign = 1;
    }
    ComPtr<IMemAllocator> candidate;
    // The downstream pin's own allocator is tried first; if it is missing or refused, a new system
    // memory allocator is created and offered with the same request.
    if (SUCCEEDED(input->GetAllocator(candidate.Out())) && candidate &&
        SUCCEEDED(OfferAllocator(input, candidate.Get(), request, result))) {
        return S_OK;
    }
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  candidate.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return OfferAllocator(input, candidate.Get(), request, result);
}

HRESULT OutputPin::Active()
{
    // Without a settled allocator, as before connection, the pin cannot become active and answers
    // VFW_E_NO_ALLOCATOR.
    return allocator ? allocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT OutputPin::Inactive()
{
    return allocator ? allocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT OutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                     DWORD flags)
{
    if (!allocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT OutputPin::Deliver(IMediaSample* sample)
{
    // Samples go through the IMemInputPin found at connection, while the stream notices below go
    // through the IPin peer.
    return inputPeer ? inputPeer->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndOfStream()
{
    IPin* peer = Peer();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverBeginFlush()
{
    IPin* peer = Peer();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndFlush()
{
    IPin* peer = Peer();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = Peer();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

}  // namespace plex::dshow
