/*
 * Implements IEnumMediaTypes by asking the pin for one proposal at a time at the current position.
 * Next, Skip and Clone first compare the version taken at creation or Reset with the pin's
 * TypesVersion, and fail with VFW_E_ENUM_OUT_OF_SYNC while they differ, until Reset.
 */
#include "media_type_enum.h"

#include <vfwmsgs.h>

#include <new>

#include "base_pin.h"
#include "media_type.h"

namespace plex::dshow {

HRESULT MediaTypeEnum::Create(BasePin& pin, int position, LONG version, IEnumMediaTypes** out)
{
    auto* types = new (std::nothrow) MediaTypeEnum(pin, position, version);
    if (!types) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    return types->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(out));
}

MediaTypeEnum::MediaTypeEnum(BasePin& pin, int position, LONG version)
    : NonDelegatingUnknown(nullptr), pin(pin), position(position), version(version)
{
    // The reference keeps the pin alive while the enumerator exists; the destructor releases it.
    pin.AddRef();
}

MediaTypeEnum::~MediaTypeEnum()
{
    pin.Release();
}

HRESULT STDMETHODCALLTYPE MediaTypeEnum::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IEnumMediaTypes) {
        return GetInterface(static_cast<IEnumMediaTypes*>(this), out);
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE MediaTypeEnum::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types) {
        return E_POINTER;
    }
    // Asking for more than one type requires somewhere to report how many were fetched.
    if (count > 1 && !fetched) {
        return E_INVALIDARG;
    }
    if (fetched) {
        *fetched = 0;
    }
    if (version != pin.TypesVersion()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG done = 0;
    // Stops at the first position the pin does not answer with S_OK, or at the first copy that
    // runs out of memory. With three proposals and position 1, Next(5) fetches 2, leaves position
    // at 3 and returns S_FALSE.
    while (done < count) {
        MediaType type;
        if (pin.GetMediaType(position, type) != S_OK) {
            break;
        }
        types[done] = CreateMediaTypeCopy(type.Get());
        if (!types[done]) {
            break;
        }
        ++done;
        ++position;
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnum::Skip(ULONG count)
{
    if (version != pin.TypesVersion()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    if (count == 0) {
        return S_OK;
    }
    MediaType last;
    // Only the last target position is probed: from position 0, Skip(3) asks for proposal 2 and
    // moves to position 3 when that proposal exists.
    if (pin.GetMediaType(position + static_cast<int>(count) - 1, last) == S_OK) {
        position += static_cast<int>(count);
        return S_OK;
    }
    // Past the end: move to the end.
    while (pin.GetMediaType(position, last) == S_OK) {
        ++position;
    }
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnum::Reset()
{
    position = 0;
    version = pin.TypesVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnum::Clone(IEnumMediaTypes** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (version != pin.TypesVersion()) {
        *out = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // The clone starts at this enumerator's position and version, not from the beginning.
    return Create(pin, position, version, out);
}

}  // namespace plex::dshow
