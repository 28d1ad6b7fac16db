/*
 * Implements the two pins of the in-place filter, each handing type checks and proposals to the
 * owning InPlaceFilter and to the pin on the other side. A type offered on one pin is judged
 * against the other pin's current connection, so both connections stay on one type or the other
 * side is asked to accept the new one. Allocator calls cross between the pins under the filter
 * lock, so that a writable upstream allocator can be passed straight to the downstream pin. Stream
 * notices and samples are handled under the filter's receive lock before they are passed
 * downstream.
 */
#include "in_place_pins.h"

#include <vfwmsgs.h>

#include <algorithm>

#include "in_place_filter.h"
#include "unknown.h"

namespace plex::dshow {

namespace {

// What a pin of the in-place filter proposes: the other pin's connection type first, then the
// filter's own proposals.
HRESULT ProposeType(InPlaceFilter& filter, BasePin& other, int position, MediaType& type)
{
    if (position < 0) {
        return E_INVALIDARG;
    }
    // While the other pin is connected, its type is proposal 0 and the filter's own list starts at
    // 1: with the output connected, position 2 asks the filter for its position 1.
    if (other.IsConnected()) {
        if (position == 0) {
            return type.Set(other.CurrentType().Get());
        }
        --position;
    }
    HRESULT hr = filter.GetMediaType(position, type);
    // Any answer other than S_OK, a failure included, ends the list, so an enumerator stops there
    // instead of failing.
    return hr == S_OK ? S_OK : VFW_S_NO_MORE_ITEMS;
}

}  // namespace

InPlaceInputPin::InPlaceInputPin(InPlaceFilter& filter) : InputPin(filter, L"Input"), owner(filter) {}

HRESULT InPlaceInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    HRESULT hr = owner.CheckInputType(type);
    if (hr != S_OK) {
        // S_FALSE from the filter becomes VFW_E_TYPE_NOT_ACCEPTED; a failure code passes through
        // as it is.
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The same type goes on downstream: a type the output does not carry must suit its peer too.
    InPlaceOutputPin& output = owner.Output();
    ComPtr<IPin> downstream = output.ConnectedPeer();
    if (!downstream) {
        return S_OK;
    }
    MediaType current;
    hr = output.CopyCurrentType(current);
    if (FAILED(hr)) {
        return hr;
    }
    // A type equal to the output's current type needs no downstream check; any other type must get
    // S_OK from QueryAccept, and S_FALSE counts as a refusal.
    if (!MediaTypesEqual(type, current.Get()) && downstream->QueryAccept(&type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Input and output carry the same type, so the transform is checked from the type to itself.
    return owner.CheckTransform(type, type);
}

HRESULT InPlaceInputPin::GetMediaType(int position, MediaType& type)
{
    return ProposeType(owner, owner.Output(), position, type);
}

HRESULT InPlaceInputPin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    HRESULT hr = InputPin::SetMediaType(type);
    // The filter hears of the type only after the base pin has stored it.
    return SUCCEEDED(hr) ? owner.SetMediaType(PINDIR_INPUT, type) : hr;
}

HRESULT InPlaceInputPin::CompleteConnect(IPin* peer)
{
    InPlaceOutputPin& output = owner.Output();
    // Run before the comparison below, since the output's proposals begin with the input's
    // connection type, which this connection has just set.
    owner.Output().TypesChanged();
    if (output.IsConnected() && !MediaTypesEqual(output.CurrentType().Get(), CurrentType().Get())) {
        // The output carries the old type: have the graph connect it again with the new one.
        owner.ReconnectPin(&output, &CurrentType().Get());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::GetAllocator(IMemAllocator** result)
{
    if (!result) {
        return E_POINTER;
    }
    {
        Locked lock(owner.FilterLock());
        InPlaceOutputPin& output = owner.Output();
        // Once the output is connected with an allocator, upstream is given that one, so its
        // buffers can go downstream without a copy; the added reference belongs to the caller. The
        // scope ends before the base call, which takes the filter lock itself.
        if (output.IsConnected() && output.Allocator()) {
            *result = output.Allocator();
            (*result)->AddRef();
            return S_OK;
        }
    }
    return InputPin::GetAllocator(result);
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    HRESULT hr = InputPin::NotifyAllocator(allocator, readOnly);
    if (FAILED(hr)) {
        return hr;
    }
    Locked lock(owner.FilterLock());
    InPlaceOutputPin& output = owner.Output();
    // A writable allocator that differs from the output's is offered downstream, and the output
    // switches to it only when the downstream pin accepts. A refusal still answers S_OK and leaves
    // the output on its own allocator.
    if (!readOnly && output.InputPeer() && !SameObject(allocator, output.Allocator()) &&
        SUCCEEDED(output.InputPeer()->NotifyAllocator(allocator, FALSE))) {
        output.UseAllocator(allocator);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::Receive(IMediaSample* sample)
{
    return owner.ReceiveSample(sample);
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::ReceiveCanBlock()
{
    IMemInputPin* downstream = owner.Output().InputPeer();
    // Receive can block when downstream can; with nothing downstream, S_FALSE says it does not.
    return downstream ? downstream->ReceiveCanBlock() : S_FALSE;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::EndOfStream()
{
    // Taken first, so that this notice follows any sample still inside ReceiveSample.
    Locked receiving(owner.ReceiveLock());
    HRESULT hr = InputPin::EndOfStream();
    // Only a notice the base pin accepted goes on; while stopped, flushing or already at end of
    // stream, the base code is returned and nothing is sent.
    if (hr == S_OK && owner.Output().IsConnected()) {
        hr = owner.Output().DeliverEndOfStream();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::BeginFlush()
{
    // Not under the receive lock: the flag releases a sample in progress.
    InputPin::BeginFlush();
    // The base result is ignored, and the downstream pin's answer is returned.
    return owner.Output().IsConnected() ? owner.Output().DeliverBeginFlush() : S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::EndFlush()
{
    // Under the receive lock, so the flags are cleared only after a sample in progress has left
    // ReceiveSample.
    Locked receiving(owner.ReceiveLock());
    InputPin::EndFlush();
    return owner.Output().IsConnected() ? owner.Output().DeliverEndFlush() : S_OK;
}

HRESULT STDMETHODCALLTYPE InPlaceInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    Locked receiving(owner.ReceiveLock());
    // The base pin records the segment before it is passed on, still under the receive lock.
    InputPin::NewSegment(start, stop, rate);
    return owner.Output().IsConnected() ? owner.Output().DeliverNewSegment(start, stop, rate) : S_OK;
}

// The seeking pass-through is bound to this pin and to the input pin, through which requests reach
// upstream.
InPlaceOutputPin::InPlaceOutputPin(InPlaceFilter& filter)
    : OutputPin(filter, L"Output"), owner(filter), seeking(*this, filter.Input())
{
}

HRESULT STDMETHODCALLTYPE InPlaceOutputPin::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // Seeking interfaces are answered by the pass-through member, not by the pin itself; every
    // other interface goes to the base.
    if (iid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(&seeking), out);
    }
    if (iid == IID_IMediaPosition) {
        return GetInterface(static_cast<IMediaPosition*>(&seeking), out);
    }
    return OutputPin::QueryInterface(iid, out);
}

HRESULT InPlaceOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    InPlaceInputPin& input = owner.Input();
    ComPtr<IPin> upstream = input.ConnectedPeer();
    // The output takes a type only once the input is connected, and answers VFW_E_NOT_CONNECTED
    // before that.
    if (!upstream) {
        return VFW_E_NOT_CONNECTED;
    }
    MediaType current;
    HRESULT hr = input.CopyCurrentType(current);
    if (FAILED(hr)) {
        return hr;
    }
    // A type other than the input's must satisfy both the filter's CheckInputType and the upstream
    // pin's QueryAccept, since upstream would have to produce it too.
    if (!MediaTypesEqual(type, current.Get())) {
        if (owner.CheckInputType(type) != S_OK || upstream->QueryAccept(&type) != S_OK) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    // The transform is then checked from the input's current type to the proposed one.
    return owner.CheckTransform(current.Get(), type);
}

HRESULT InPlaceOutputPin::GetMediaType(int position, MediaType& type)
{
    return ProposeType(owner, owner.Input(), position, type);
}

HRESULT InPlaceOutputPin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    HRESULT hr = OutputPin::SetMediaType(type);
    return SUCCEEDED(hr) ? owner.SetMediaType(PINDIR_OUTPUT, type) : hr;
}

HRESULT InPlaceOutputPin::DecideAllocator(IMemInputPin* downstream, ComPtr<IMemAllocator>& result)
{
    InPlaceInputPin& input = owner.Input();
    ComPtr<IMemAllocator> received = input.Allocator();
    // The upstream allocator is reused only when the input is connected and holds one, its samples
    // are writable, and downstream accepts it. DecideBufferSize is not called on this path, so the
    // buffers keep the upstream properties.
    if (input.IsConnected() && received && !input.ReadOnly() &&
        SUCCEEDED(downstream->NotifyAllocator(received.Get(), FALSE))) {
        result = received;
        return S_OK;
    }
    return OutputPin::DecideAllocator(downstream, result);
}

HRESULT InPlaceOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request)
{
    // Copies need buffers as large as the upstream ones.
    ComPtr<IMemAllocator> received = owner.Input().Allocator();
    // Each field takes the larger of the request and the upstream value: a request for 1 buffer of
    // 4096 bytes against upstream 3 of 8192 becomes 3 of 8192.
    ALLOCATOR_PROPERTIES upstream = {};
    if (received && SUCCEEDED(received->GetProperties(&upstream))) {
        request.cBuffers = std::max(request.cBuffers, upstream.cBuffers);
        request.cbBuffer = std::max(request.cbBuffer, upstream.cbBuffer);
        request.cbAlign = std::max(request.cbAlign, upstream.cbAlign);
        request.cbPrefix = std::max(request.cbPrefix, upstream.cbPrefix);
    }
    // At least one buffer is asked for, and 65536 bytes when no size was given by either side.
    request.cBuffers = std::max(request.cBuffers, 1L);
    if (request.cbBuffer <= 0) {
        request.cbBuffer = 65536;
    }
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator that grants fewer or smaller buffers than were asked for fails the decision
    // with E_FAIL, even though SetProperties succeeded.
    return actual.cbBuffer < request.cbBuffer || actual.cBuffers < request.cBuffers ? E_FAIL : S_OK;
}

}  // namespace plex::dshow
