/*
 * Walks a BaseFilter's pins by index for IEnumPins, asking the filter for its pin count and pins
 * at each step. The enumerator keeps the filter alive with a reference taken at construction and
 * dropped at destruction. Clone creates a second enumerator at the same index through Create.
 */
#include "pin_enum.h"

#include <new>

#include "base_filter.h"
#include "base_pin.h"

namespace plex::dshow {

HRESULT PinEnum::Create(BaseFilter& filter, int position, IEnumPins** out)
{
    auto* pins = new (std::nothrow) PinEnum(filter, position);
    if (!pins) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    // On success the caller receives the new enumerator through its IEnumPins interface.
    return pins->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(out));
}

PinEnum::PinEnum(BaseFilter& filter, int position)
    : NonDelegatingUnknown(nullptr), filter(filter), position(position)
{
    filter.AddRef();
}

PinEnum::~PinEnum()
{
    filter.Release();
}

HRESULT STDMETHODCALLTYPE PinEnum::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IEnumPins) {
        return GetInterface(static_cast<IEnumPins*>(this), out);
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE PinEnum::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins) {
        return E_POINTER;
    }
    if (count > 1 && !fetched) {
        return E_INVALIDARG;
    }
    ULONG done = 0;
    while (done < count && position < filter.GetPinCount()) {
        IPin* pin = filter.GetPin(position++);
        // Each pin handed out carries its own reference, which the caller must release.
        pin->AddRef();
        pins[done++] = pin;
    }
    if (fetched) {
        *fetched = done;
    }
    // Example with three pins at position 2 and count 2: one pin is returned, fetched is 1, and
    // the result is S_FALSE.
    return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE PinEnum::Skip(ULONG count)
{
    int left = filter.GetPinCount() - position;
    // Example with three pins at position 1: skipping 5 sets position to 3 and returns S_FALSE,
    // while skipping 2 also reaches 3 but returns S_OK.
    if (static_cast<ULONG>(left) < count) {
        position = filter.GetPinCount();
        return S_FALSE;
    }
    position += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PinEnum::Reset()
{
    position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PinEnum::Clone(IEnumPins** out)
{
    if (!out) {
        return E_POINTER;
    }
    // The clone has its own position, so moving one enumerator does not move the other.
    return Create(filter, position, out);
}

}  // namespace plex::dshow
