#include "plugin_factory.h"

#include <new>

#include "adapter_dmo.h"
#include "adapter_filter.h"
#include "adapter_page.h"

namespace plex {

PluginFactory::PluginFactory(const PluginConfig& entry) : NonDelegatingUnknown(nullptr), entry(entry) {}

HRESULT STDMETHODCALLTYPE PluginFactory::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IClassFactory) {
        return dshow::GetInterface(static_cast<IClassFactory*>(this), out);
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE PluginFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer && iid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    HRESULT result = S_OK;
    dshow::NonDelegatingUnknown* object = nullptr;
    try {
        object = Make(outer, &result);
    } catch (const std::bad_alloc&) {
        // A part of the object could not be had; what was built is gone again.
        return E_OUTOFMEMORY;
    }
    if (!object) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(result)) {
        delete object;
        return result;
    }
    // The object starts without references: the one this query hands out is its first. An
    // aggregated object answers through its non-delegating unknown, so that the outer object gets
    // the inner one's identity rather than its own.
    HRESULT hr =
        outer ? object->NonDelegatingQueryInterface(iid, out) : Face(object)->QueryInterface(iid, out);
    if (FAILED(hr)) {
        *out = nullptr;
        delete object;  // no reference was handed out
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE PluginFactory::LockServer(BOOL lock)
{
    return CoLockObjectExternal(static_cast<IClassFactory*>(this), lock, FALSE);
}

dshow::NonDelegatingUnknown* FilterFactory::Make(IUnknown* outer, HRESULT* result)
{
    return new (std::nothrow) AdapterFilter(entry.displayName, outer, &entry.filterClsid, &entry.pageClsid,
                                            result, entry.dllPath, entry);
}

IUnknown* FilterFactory::Face(dshow::NonDelegatingUnknown* object)
{
    return static_cast<IBaseFilter*>(static_cast<AdapterFilter*>(object));
}

dshow::NonDelegatingUnknown* PageFactory::Make(IUnknown* outer, HRESULT* result)
{
    return new (std::nothrow) AdapterPage(entry.displayName, outer, result, &entry.pageClsid,
                                          entry.editorWidth, entry.editorHeight);
}

IUnknown* PageFactory::Face(dshow::NonDelegatingUnknown* object)
{
    return static_cast<IPropertyPage*>(static_cast<AdapterPage*>(object));
}

dshow::NonDelegatingUnknown* DmoFactory::Make(IUnknown* outer, HRESULT* result)
{
    return new (std::nothrow) AdapterDmo(outer, result, entry);
}

IUnknown* DmoFactory::Face(dshow::NonDelegatingUnknown* object)
{
    return static_cast<IMediaObject*>(static_cast<AdapterDmo*>(object));
}

}  // namespace plex
