// OutputPin: an output pin that pushes samples into the connected input pin's IMemInputPin.
//
// On connection it decides the allocator (DecideAllocator): the downstream pin's own allocator when
// it offers one, otherwise the system's memory allocator; DecideBufferSize sets the buffer sizes on
// the candidate and NotifyAllocator tells the downstream pin the result. The allocator is committed
// when the filter leaves the stopped state and decommitted when it stops, which also releases a
// streaming thread waiting in GetDeliveryBuffer.
//
// A derived pin implements CheckMediaType and DecideBufferSize, and usually GetMediaType.
#pragma once

#include <windows.h>

#include <strmif.h>

#include "base_pin.h"
#include "com_ptr.h"

namespace plex::dshow {

class OutputPin : public BasePin {
public:
    OutputPin(BaseFilter& filter, const WCHAR* name);
    ~OutputPin() override;

    // Sets the buffer count and size on allocator from request (the downstream pin's requirements,
    // alignment at least 1) and checks what the allocator granted.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) = 0;
    // Settles the allocator for the connection with input; see the class comment.
    virtual HRESULT DecideAllocator(IMemInputPin* input, ComPtr<IMemAllocator>& result);

    HRESULT CheckConnect(IPin* peer) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An empty sample from the allocator; waits while all are in use. Fails with
    // VFW_E_NOT_COMMITTED once the filter has stopped.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags);
    // Pushes sample downstream; VFW_E_NOT_CONNECTED without a connection.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return allocator.Get(); }
    IMemInputPin* InputPeer() const { return inputPeer.Get(); }
    // Replaces the allocator of an existing connection (the in-place filter shares its input's).
    void UseAllocator(IMemAllocator* shared) { allocator = ComPtr<IMemAllocator>(shared); }

protected:
    // Tries allocator: sizes, then tells input; result holds it on success.
    HRESULT OfferAllocator(IMemInputPin* input, IMemAllocator* candidate, ALLOCATOR_PROPERTIES request,
                           ComPtr<IMemAllocator>& result);

private:
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMemInputPin> inputPeer;
};

}  // namespace plex::dshow
