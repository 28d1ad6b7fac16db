// PluginFactory: the class factory DllGetClassObject hands out for one configuration entry, in three
// variants that differ only in what CreateInstance builds: FilterFactory makes an AdapterFilter,
// PageFactory an AdapterPage, DmoFactory an AdapterDmo (the media object face). A factory lives as long as
// the host holds it and counts in objectCount meanwhile; LockServer does not.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "module_state.h"
#include "plugin_config.h"
#include "unknown.h"

namespace plex {

class PluginFactory : public dshow::NonDelegatingUnknown, public IClassFactory {
public:
    explicit PluginFactory(const PluginConfig& entry);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IClassFactory. An aggregating caller (outer not null) must ask for IID_IUnknown and receives
    // the new object's non-delegating unknown; anything else is CLASS_E_NOAGGREGATION.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

protected:
    // Allocates the object (null when allocation fails); result receives a constructor's failure.
    virtual dshow::NonDelegatingUnknown* Make(IUnknown* outer, HRESULT* result) = 0;
    // The object's interface through which a stand-alone object is asked for what the caller wants.
    virtual IUnknown* Face(dshow::NonDelegatingUnknown* object) = 0;

    const PluginConfig& entry;

private:
    ObjectCount counted;
};

class FilterFactory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;

protected:
    dshow::NonDelegatingUnknown* Make(IUnknown* outer, HRESULT* result) override;
    IUnknown* Face(dshow::NonDelegatingUnknown* object) override;
};

class PageFactory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;

protected:
    dshow::NonDelegatingUnknown* Make(IUnknown* outer, HRESULT* result) override;
    IUnknown* Face(dshow::NonDelegatingUnknown* object) override;
};

class DmoFactory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;

protected:
    dshow::NonDelegatingUnknown* Make(IUnknown* outer, HRESULT* result) override;
    IUnknown* Face(dshow::NonDelegatingUnknown* object) override;
};

}  // namespace plex
