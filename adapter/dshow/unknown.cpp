#include "unknown.h"

namespace plex::dshow {

NonDelegatingUnknown::NonDelegatingUnknown(IUnknown* outer) : owner(outer ? outer : GetNonDelegatingUnknown())
{
}

HRESULT STDMETHODCALLTYPE NonDelegatingUnknown::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown) {
        *out = GetNonDelegatingUnknown();
        NonDelegatingAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE NonDelegatingUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&references));
}

ULONG STDMETHODCALLTYPE NonDelegatingUnknown::NonDelegatingRelease()
{
    LONG left = InterlockedDecrement(&references);
    if (left == 0) {
        // A destructor that releases interfaces it got from its owner (aggregation) must not see
        // the count pass through 0 again.
        references = 1;
        delete this;
    }
    return static_cast<ULONG>(left);
}

}  // namespace plex::dshow
