// MediaTypeEnum: IEnumMediaTypes over a pin's proposals (BasePin::GetMediaType), read lazily. It holds
// a reference to the pin (and so to its filter) and fails with VFW_E_ENUM_OUT_OF_SYNC once the pin's
// proposals have changed since it was made or reset.
#pragma once

#include <windows.h>

#include <strmif.h>

#include "unknown.h"

namespace plex::dshow {

class BasePin;

class MediaTypeEnum : public NonDelegatingUnknown, public IEnumMediaTypes {
public:
    static HRESULT Create(BasePin& pin, int position, LONG version, IEnumMediaTypes** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override;

private:
    MediaTypeEnum(BasePin& pin, int position, LONG version);
    ~MediaTypeEnum() override;

    BasePin& pin;
    int position;
    LONG version;
};

}  // namespace plex::dshow
