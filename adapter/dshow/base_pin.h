// BasePin: the IPin of an input or output pin of a BaseFilter.
//
// A pin is part of its filter: its AddRef and Release go to the filter's owner, so a pin reference
// keeps the whole filter alive, and it is destroyed with the filter. Its IUnknown identity is the
// pin itself.
//
// Connecting (the output side, IPin::Connect) tries a complete media type as given; for a partial
// type or none it tries the receiving pin's proposals, then its own, that match it. Each candidate
// passes CheckMediaType here and ReceiveConnection on the peer; then SetMediaType records it and
// CompleteConnect finishes the connection (an output pin decides its allocator there). The input
// side (ReceiveConnection) checks the connector's direction and the type and finishes the same way.
// A failed attempt calls BreakConnect. Connecting and disconnecting need the filter to be stopped.
//
// Derived pins override CheckMediaType (required), GetMediaType (their proposals, by position),
// SetMediaType, CheckConnect, CompleteConnect, BreakConnect and the activation hooks.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <atomic>

#include "com_ptr.h"
#include "critical_section.h"
#include "media_type.h"

namespace plex::dshow {

class BaseFilter;

class BasePin : public IPin {
public:
    BasePin(BaseFilter& filter, const WCHAR* name, PIN_DIRECTION direction);
    virtual ~BasePin();
    BasePin(const BasePin&) = delete;
    BasePin& operator=(const BasePin&) = delete;

    // IUnknown: IUnknown and IPin here, more in derived pins; counting goes to the filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    // The stream notifications belong to input pins; here they answer E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // S_OK when the pin accepts type; S_FALSE or an error code when not.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    // The pin's proposal at position: S_OK with type filled, VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, MediaType& type);
    // Records the connection type.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type);
    // Checks the peer before any type is tried; the default refuses a peer of the same direction.
    virtual HRESULT CheckConnect(IPin* peer);
    virtual HRESULT CompleteConnect(IPin* peer);
    // Undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect();
    // Called by the filter: Active when it leaves the stopped state, Inactive when it stops, Run when
    // it runs. Only connected pins are activated.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

    bool IsConnected() const { return static_cast<bool>(peer); }
    IPin* Peer() const { return peer.Get(); }
    // The connected pin with a reference of its own, or null; for any thread.
    ComPtr<IPin> ConnectedPeer() const;
    // The connection type; empty while not connected. Read it here under the filter lock while the
    // filter is stopped, or on the streaming thread; elsewhere take a copy (CopyCurrentType).
    const MediaType& CurrentType() const { return connectionType; }
    HRESULT CopyCurrentType(MediaType& copy) const;
    // Replaces the type of the existing connection: the stream's format changed while it flowed.
    HRESULT ChangeCurrentType(const AM_MEDIA_TYPE& type);
    PIN_DIRECTION Direction() const { return direction; }
    const WCHAR* Name() const { return name; }
    BaseFilter& Filter() const { return filter; }
    // Changes whenever the pin's proposals may have changed; media-type enumerators compare it.
    LONG TypesVersion() const { return typesVersion.load(); }
    void TypesChanged() { ++typesVersion; }

private:
    HRESULT TryConnection(IPin* receivePin, const AM_MEDIA_TYPE& type);
    HRESULT TryProposals(IPin* source, IPin* receivePin, const AM_MEDIA_TYPE* pattern);
    void SetPeer(IPin* pin);
    void DropConnection();

    BaseFilter& filter;
    WCHAR name[MAX_PIN_NAME] = {};
    PIN_DIRECTION direction;
    // Guards peer and connectionType against readers on other threads; no other object is called
    // while it is held but for AddRef.
    mutable CriticalSection connectionLock;
    ComPtr<IPin> peer;
    MediaType connectionType;
    std::atomic<LONG> typesVersion{0};
};

}  // namespace plex::dshow
