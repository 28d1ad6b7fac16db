/*
 * Implements the IPin behaviour shared by the filter's pins: reference counting forwarded to the
 * filter, the connection handshake, and the queries on a connection. Connect and ReceiveConnection
 * run under the filter lock and call the virtual hooks in a fixed order: CheckConnect,
 * CheckMediaType, SetPeer, SetMediaType, the peer's ReceiveConnection (output side only), then
 * CompleteConnect. A failure unwinds through DropConnection and BreakConnect. The peer is set and
 * cleared under both the filter lock and the pin's connection lock, so the query methods take only
 * the latter.
 */
#include "base_pin.h"

#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>

#include "base_filter.h"
#include "media_type_enum.h"

namespace plex::dshow {

BasePin::BasePin(BaseFilter& filter, const WCHAR* pinName, PIN_DIRECTION direction)
    : filter(filter), direction(direction)
{
    // At most MAX_PIN_NAME - 1 characters go into the zero-filled array, so the last element stays
    // zero and a longer name is cut short but still terminated.
    std::wcsncpy(name, pinName, MAX_PIN_NAME - 1);
}

BasePin::~BasePin() = default;

HRESULT STDMETHODCALLTYPE BasePin::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE BasePin::AddRef()
{
    // Counting goes to the filter, which forwards to its owner, so the returned value is the
    // owner's count.
    return filter.AddRef();
}

ULONG STDMETHODCALLTYPE BasePin::Release()
{
    return filter.Release();
}

HRESULT STDMETHODCALLTYPE BasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    if (!receivePin) {
        return E_POINTER;
    }
    if (direction != PINDIR_OUTPUT) {
        return E_UNEXPECTED;
    }
    Locked lock(filter.FilterLock());
    if (peer) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!filter.IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // BreakConnect undoes whatever a CheckConnect override set up before it failed.
        BreakConnect();
        return hr;
    }
    // A complete type is tried alone: if it is refused, there is no fallback to the proposals.
    if (type && MediaTypeIsComplete(*type)) {
        hr = TryConnection(receivePin, *type);
        if (FAILED(hr)) {
            BreakConnect();
        }
        return hr;
    }
    // The receiving pin's proposals first, then ours.
    if (TryProposals(receivePin, receivePin, type) == S_OK || TryProposals(this, receivePin, type) == S_OK) {
        return S_OK;
    }
    // Reached when neither list yields a type both pins accept, including when both lists are
    // empty.
    BreakConnect();
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT BasePin::TryProposals(IPin* source, IPin* receivePin, const AM_MEDIA_TYPE* pattern)
{
    ComPtr<IEnumMediaTypes> types;
    // A source that cannot enumerate counts as having no proposals, so Connect moves on to the
    // other list.
    if (FAILED(source->EnumMediaTypes(types.Out())) || !types) {
        return S_FALSE;
    }
    for (;;) {
        AM_MEDIA_TYPE* candidate = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &candidate, &fetched) != S_OK || fetched != 1 || !candidate) {
            DeleteMediaType(candidate);
            return S_FALSE;
        }
        HRESULT hr = S_FALSE;
        // With a pattern, only candidates that match its set fields are tried. A refused candidate
        // is freed and the next one is fetched.
        if (!pattern || MediaTypeMatchesPartial(*candidate, *pattern)) {
            hr = TryConnection(receivePin, *candidate);
        }
        DeleteMediaType(candidate);
        if (hr == S_OK) {
            return S_OK;
        }
    }
}

HRESULT BasePin::TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& type)
{
    // S_FALSE from CheckMediaType becomes VFW_E_TYPE_NOT_ACCEPTED, so every refusal reaches the
    // caller as a failure code.
    HRESULT hr = CheckMediaType(type);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer and type are recorded before the peer's ReceiveConnection, so calls it makes back
    // on this pin already see the connection.
    SetPeer(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(this, &type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) {
                TypesChanged();
                return S_OK;
            }
            // The peer accepted but CompleteConnect failed, so the peer drops its half too.
            receivePin->Disconnect();
        }
    }
    // Every failure after SetPeer clears the peer and type, leaving the pin unconnected as before
    // the attempt.
    DropConnection();
    return hr;
}

HRESULT STDMETHODCALLTYPE BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type) {
        return E_POINTER;
    }
    if (direction != PINDIR_INPUT) {
        return E_UNEXPECTED;
    }
    Locked lock(filter.FilterLock());
    if (peer) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!filter.IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    HRESULT hr = CheckConnect(connector);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(*type);
        if (hr == S_FALSE) {
            hr = VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    if (SUCCEEDED(hr)) {
        SetPeer(connector);
        hr = SetMediaType(*type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(connector);
        }
        // The peer and type are dropped before BreakConnect, the same order as a failed Connect.
        if (FAILED(hr)) {
            DropConnection();
        }
    }
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    TypesChanged();
    return S_OK;
}

void BasePin::SetPeer(IPin* pin)
{
    Locked lock(connectionLock);
    peer = ComPtr<IPin>(pin);
}

void BasePin::DropConnection()
{
    // The old peer is moved out and released only after the lock is left, so nothing but AddRef is
    // called while it is held.
    ComPtr<IPin> old;
    {
        Locked lock(connectionLock);
        old = std::move(peer);
        connectionType.Clear();
    }
}

ComPtr<IPin> BasePin::ConnectedPeer() const
{
    Locked lock(connectionLock);
    // Returned by value, so the reference is added under the lock and stays usable after another
    // thread disconnects.
    return peer;
}

HRESULT BasePin::CopyCurrentType(MediaType& copy) const
{
    Locked lock(connectionLock);
    return copy.Set(connectionType.Get());
}

HRESULT BasePin::ChangeCurrentType(const AM_MEDIA_TYPE& type)
{
    Locked lock(connectionLock);
    return peer ? connectionType.Set(type) : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE BasePin::Disconnect()
{
    Locked lock(filter.FilterLock());
    if (!filter.IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // Disconnecting an unconnected pin is not an error; S_FALSE says nothing was done.
    if (!peer) {
        return S_FALSE;
    }
    BreakConnect();
    DropConnection();
    // The proposals may depend on the connection, so enumerators made earlier can see they are
    // stale.
    TypesChanged();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BasePin::ConnectedTo(IPin** pin)
{
    if (!pin) {
        return E_POINTER;
    }
    Locked lock(connectionLock);
    peer.CopyTo(pin);
    return peer ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE BasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    Locked lock(connectionLock);
    if (!peer) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(*type, connectionType.Get());
}

HRESULT STDMETHODCALLTYPE BasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = &filter;
    // The filter reference in PIN_INFO is counted and belongs to the caller.
    filter.AddRef();
    std::wcsncpy(info->achName, name, MAX_PIN_NAME);
    info->dir = direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BasePin::QueryDirection(PIN_DIRECTION* result)
{
    if (!result) {
        return E_POINTER;
    }
    *result = direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BasePin::QueryId(LPWSTR* id)
{
    if (!id) {
        return E_POINTER;
    }
    // Includes the terminator: a name "In" takes (2 + 1) * 2 = 6 bytes, which the caller frees
    // with CoTaskMemFree.
    size_t bytes = (std::wcslen(name) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, name, bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    // Errors from CheckMediaType collapse to S_FALSE, since QueryAccept only answers yes or no.
    return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE BasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) {
        return E_POINTER;
    }
    // The current TypesVersion is stamped on the enumerator so it can detect later changes to the
    // proposals.
    return MediaTypeEnum::Create(*this, 0, TypesVersion(), types);
}

HRESULT STDMETHODCALLTYPE BasePin::QueryInternalConnections(IPin** pins, ULONG* count)
{
    // Every input pin feeds every output pin.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BasePin::EndOfStream()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE BasePin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE BasePin::EndFlush()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE BasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return E_UNEXPECTED;
}

HRESULT BasePin::GetMediaType(int position, MediaType& type)
{
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT BasePin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    Locked lock(connectionLock);
    return connectionType.Set(type);
}

HRESULT BasePin::CheckConnect(IPin* candidate)
{
    PIN_DIRECTION other;
    HRESULT hr = candidate->QueryDirection(&other);
    if (FAILED(hr)) {
        return hr;
    }
    // Two inputs or two outputs cannot connect. A failed direction query passes its code through.
    return other == direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT BasePin::CompleteConnect(IPin* candidate)
{
    return S_OK;
}

HRESULT BasePin::BreakConnect()
{
    return S_OK;
}

}  // namespace plex::dshow
