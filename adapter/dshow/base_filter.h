// BaseFilter: IBaseFilter, IMediaFilter, IPersist and IAMovieSetup over a fixed set of pins.
//
// It keeps the filter state (stopped, paused, running) with the documented transitions: Pause from
// stopped activates the connected pins (an output pin commits its allocator), Run from stopped
// pauses first, Stop deactivates the pins. It keeps the reference clock the graph hands it, the
// graph it has joined and its name in that graph, and reports events to the graph's
// IMediaEventSink. It holds no reference on the graph or its event sink: the graph owns its filters
// and outlives their membership, and a streaming thread reporting an event must never be the one
// that lets the graph go. Register and Unregister hand the record
// of GetSetupData to the filter mapper.
//
// The filter lock (FilterLock) serialises state changes, connections and the pins' connection data. The
// streaming thread never takes it.
//
// A derived filter supplies its pins (GetPinCount, GetPin) and may override GetClassID (the default
// answers the class given at construction), GetSetupData and the state changes.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <atomic>

#include "com_ptr.h"
#include "critical_section.h"
#include "filter_setup.h"
#include "unknown.h"

namespace plex::dshow {

class BasePin;

class BaseFilter : public NonDelegatingUnknown, public IBaseFilter, public IAMovieSetup {
public:
    BaseFilter(IUnknown* outer, const CLSID& classId);
    ~BaseFilter() override;

    // IUnknown, delegating to the owner.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, then IUnknown.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMovieSetup
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // The pins, in a fixed order that does not change during the filter's life.
    virtual int GetPinCount() = 0;
    virtual BasePin* GetPin(int index) = 0;

    // The mapper record for Register and Unregister; null (the default) makes both E_NOTIMPL.
    virtual const FilterSetup* GetSetupData() { return nullptr; }

    FILTER_STATE State() const { return state.load(); }
    bool IsStopped() const { return state.load() == State_Stopped; }
    // The graph the filter has joined, without a reference; null outside a graph.
    IFilterGraph* Graph() const { return graph.load(); }
    // The start time given to Run.
    REFERENCE_TIME StartTime() const { return startTime; }
    ComPtr<IReferenceClock> Clock();
    // Sends an event to the graph's IMediaEventSink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to break and remake the connection of pin, with type when given.
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);

    CriticalSection& FilterLock() { return stateLock; }

private:
    CriticalSection stateLock;
    CLSID classId;
    std::atomic<FILTER_STATE> state{State_Stopped};
    REFERENCE_TIME startTime = 0;
    ComPtr<IReferenceClock> clock;
    std::atomic<IFilterGraph*> graph{nullptr};
    std::atomic<IMediaEventSink*> eventSink{nullptr};
    WCHAR name[MAX_FILTER_NAME] = {};
};

}  // namespace plex::dshow
