/*
 * Carries the filter-wide part of IBaseFilter for the adapter's filters: derived classes supply
 * pins through GetPinCount and GetPin, and setup data through GetSetupData. State changes take
 * stateLock and walk the connected pins. Stop deactivates them, Pause activates them from stopped,
 * and Run pauses first if needed and then runs each pin with the start time. JoinFilterGraph keeps
 * the graph and its event sink as unowned pointers, which NotifyEvent and ReconnectPin use.
 */
#include "base_filter.h"

#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <cwchar>

#include "base_pin.h"
#include "pin_enum.h"

namespace plex::dshow {

BaseFilter::BaseFilter(IUnknown* outer, const CLSID& classId) : NonDelegatingUnknown(outer), classId(classId)
{
}

BaseFilter::~BaseFilter() = default;

HRESULT STDMETHODCALLTYPE BaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IBaseFilter) {
        return GetInterface(static_cast<IBaseFilter*>(this), out);
    }
    if (iid == IID_IMediaFilter) {
        return GetInterface(static_cast<IMediaFilter*>(this), out);
    }
    if (iid == IID_IPersist) {
        return GetInterface(static_cast<IPersist*>(static_cast<IBaseFilter*>(this)), out);
    }
    if (iid == IID_IAMovieSetup) {
        return GetInterface(static_cast<IAMovieSetup*>(this), out);
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE BaseFilter::GetClassID(CLSID* result)
{
    if (!result) {
        return E_POINTER;
    }
    *result = classId;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::Stop()
{
    Locked lock(stateLock);
    HRESULT result = S_OK;
    // Pins are deactivated only when leaving paused or running. Every connected pin is tried even
    // after a failure, the first failure is returned, and the state becomes stopped anyway.
    if (state.load() != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) {
                    result = hr;
                }
            }
        }
    }
    state = State_Stopped;
    return result;
}

HRESULT STDMETHODCALLTYPE BaseFilter::Pause()
{
    Locked lock(stateLock);
    if (state.load() == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (!pin->IsConnected()) {
                continue;
            }
            // If a pin fails to activate, the connected pins before it are deactivated again and
            // the filter stays stopped. From paused or running no pin is touched, so running to
            // paused only changes the state.
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                for (int j = 0; j < i; ++j) {
                    if (GetPin(j)->IsConnected()) {
                        GetPin(j)->Inactive();
                    }
                }
                return hr;
            }
        }
    }
    state = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::Run(REFERENCE_TIME start)
{
    Locked lock(stateLock);
    if (state.load() == State_Stopped) {
        // Pause takes stateLock again on this thread, so stateLock must allow re-entry.
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // The start time is stored on every call, but pins receive Run only on the way from paused to
    // running. A failing pin leaves the filter paused.
    startTime = start;
    if (state.load() != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    state = State_Running;
    return S_OK;
}

// The timeout is ignored: the atomic state is answered at once, without the lock.
HRESULT STDMETHODCALLTYPE BaseFilter::GetState(DWORD milliseconds, FILTER_STATE* result)
{
    if (!result) {
        return E_POINTER;
    }
    *result = state.load();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::SetSyncSource(IReferenceClock* newClock)
{
    Locked lock(stateLock);
    clock = ComPtr<IReferenceClock>(newClock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::GetSyncSource(IReferenceClock** result)
{
    if (!result) {
        return E_POINTER;
    }
    Locked lock(stateLock);
    return clock.CopyTo(result);
}

ComPtr<IReferenceClock> BaseFilter::Clock()
{
    Locked lock(stateLock);
    return clock;
}

HRESULT STDMETHODCALLTYPE BaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins) {
        return E_POINTER;
    }
    return PinEnum::Create(*this, 0, pins);
}

HRESULT STDMETHODCALLTYPE BaseFilter::FindPin(LPCWSTR id, IPin** result)
{
    if (!id || !result) {
        return E_POINTER;
    }
    for (int i = 0; i < GetPinCount(); ++i) {
        BasePin* pin = GetPin(i);
        // Names are matched exactly. The found pin gets a reference that the caller owns.
        if (std::wcscmp(pin->Name(), id) == 0) {
            *result = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *result = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE BaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    Locked lock(stateLock);
    // JoinFilterGraph always terminates name within MAX_FILTER_NAME, so this copy carries the
    // terminator.
    std::wcsncpy(info->achName, name, MAX_FILTER_NAME);
    info->pGraph = graph.load();
    if (info->pGraph) {
        info->pGraph->AddRef();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR newName)
{
    Locked lock(stateLock);
    // No references: the graph holds its filters, not the other way round.
    graph = newGraph;
    // The sink's reference is dropped when the local ComPtr goes, so eventSink stays valid only as
    // long as the graph does.
    eventSink = nullptr;
    if (newGraph) {
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(newGraph->QueryInterface(IID_IMediaEventSink, sink.OutVoid()))) {
            eventSink = sink.Get();
        }
    }
    // Leaving the graph (null), or joining without a name, leaves the name empty.
    name[0] = 0;
    if (newGraph && newName) {
        std::wcsncpy(name, newName, MAX_FILTER_NAME - 1);
        name[MAX_FILTER_NAME - 1] = 0;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BaseFilter::QueryVendorInfo(LPWSTR* vendorInfo)
{
    if (!vendorInfo) {
        return E_POINTER;
    }
    *vendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BaseFilter::Register()
{
    const FilterSetup* setup = GetSetupData();
    return setup ? RegisterFilterSetup(*setup) : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BaseFilter::Unregister()
{
    const FilterSetup* setup = GetSetupData();
    return setup ? UnregisterFilterSetup(*setup) : E_NOTIMPL;
}

HRESULT BaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = eventSink.load();
    if (!sink) {
        // Outside a graph there is no sink, and events are refused with E_NOTIMPL.
        return E_NOTIMPL;
    }
    // A completion event that names no filter is reported as coming from this filter.
    if (code == EC_COMPLETE && param2 == 0) {
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(code, param1, param2);
}

HRESULT BaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type)
{
    IFilterGraph* current = Graph();
    if (!current) {
        return E_NOINTERFACE;
    }
    ComPtr<IFilterGraph2> graph2;
    // IFilterGraph2 reconnects with the given media type. The plain Reconnect fallback cannot pass
    // the type on.
    if (SUCCEEDED(current->QueryInterface(IID_IFilterGraph2, graph2.OutVoid()))) {
        return graph2->ReconnectEx(pin, type);
    }
    return current->Reconnect(pin);
}

}  // namespace plex::dshow
