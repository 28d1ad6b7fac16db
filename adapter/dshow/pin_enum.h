// PinEnum: IEnumPins over a BaseFilter's fixed pins. It holds a reference to the filter.
#pragma once

#include <windows.h>

#include <strmif.h>

#include "unknown.h"

namespace plex::dshow {

class BaseFilter;

// Instances come only from Create, because the constructor and destructor are private.
class PinEnum : public NonDelegatingUnknown, public IEnumPins {
public:
    static HRESULT Create(BaseFilter& filter, int position, IEnumPins** out);

    // The IUnknown calls go to GetOwner; only NonDelegatingQueryInterface answers IEnumPins
    // itself.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override;

private:
    // Takes a reference on filter, which the destructor releases.
    PinEnum(BaseFilter& filter, int position);
    ~PinEnum() override;

    BaseFilter& filter;
    // Index of the next pin Next returns; Reset sets it to 0, and Skip clamps it to the pin count.
    int position;
};

}  // namespace plex::dshow
