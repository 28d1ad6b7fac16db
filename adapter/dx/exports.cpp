// The exports of the Plexwrap COM server: DllMain, DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer.
#include <windows.h>

#include <new>

#include "class_id.h"
#include "module_attach.h"
#include "module_state.h"
#include "platform.h"
#include "plugin_config.h"
#include "plugin_factory.h"
#include "registration.h"

namespace {

template <class Factory> HRESULT HandOut(const plex::PluginConfig& entry, REFIID iid, void** out)
{
    // Factory is created with the entry it serves.
    auto* factory = new (std::nothrow) Factory(entry);
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    // A failed query deletes the factory, clears *out and is always reported as E_NOINTERFACE,
    // whatever the query returned.
    if (FAILED(factory->NonDelegatingQueryInterface(iid, out))) {
        delete factory;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    // The handle is stored on every notification, not only on attach.
    plex::Module().module = module;
    if (reason == DLL_PROCESS_ATTACH) {
        plex::AttachModule(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        plex::DetachModule();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    const plex::ConfigTable& table = plex::ConfigTable::Instance();
    // An empty table still falls through to the search, which finds nothing and ends with
    // CLASS_E_CLASSNOTAVAILABLE after a second message.
    if (table.Size() == 0) {
        plex::platform::ShowMessage(
            "Quorvex DX proxy: couldn't find .ini, or .ini empty. Unable to continue load.", "DX Proxy Error",
            plex::platform::MessageStyle::Plain);
    }
    const plex::ClassId& wanted = plex::AsClassId(clsid);
    // Entries are checked in table order and, within each, the filter, page and then media object
    // class; the first match wins. An entry whose dmo is 0 never serves its media object class.
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const plex::PluginConfig& entry = table.At(i);
        if (wanted == entry.filterClsid) {
            return HandOut<plex::FilterFactory>(entry, iid, out);
        }
        if (wanted == entry.pageClsid) {
            return HandOut<plex::PageFactory>(entry, iid, out);
        }
        if (entry.dmo && wanted == entry.dmoClsid) {
            return HandOut<plex::DmoFactory>(entry, iid, out);
        }
    }
    plex::platform::ShowMessage("An object was requested that is not registered.", "Dravlin 3.0 Error",
                                plex::platform::MessageStyle::Plain);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // The module may be unloaded only when the shared object count is zero.
    return plex::Module().objectCount == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    try {
        plex::RegisterEntries();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    try {
        plex::UnregisterEntries();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
