// AdapterLoader: creates the adapter's filter either through COM (CoCreateInstance of a registered
// class) or straight from a Plexwrap.dll file through its DllGetClassObject, without registration;
// or the system's DMO Wrapper filter around the adapter's media object face.
// The loaded library stays loaded for as long as the loader lives; release every object first.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <string>
#include <vector>

#include "com_ptr.h"

namespace plex::graph {

class AdapterLoader {
public:
    AdapterLoader() = default;
    ~AdapterLoader();
    AdapterLoader(const AdapterLoader&) = delete;
    AdapterLoader& operator=(const AdapterLoader&) = delete;

    // dllPath empty: CoCreateInstance of clsid; otherwise the class object of clsid from that file.
    HRESULT Create(const CLSID& clsid, const std::wstring& dllPath, dshow::ComPtr<IBaseFilter>& filter);
    // The same for any of the adapter's objects, asked for iid.
    HRESULT CreateObject(const CLSID& clsid, const std::wstring& dllPath, REFIID iid, void** out);
    // After a Create from a file: offers the file's class object of clsid (the filter's property
    // page) to this process's COM, so that the property frame can create it without registration.
    // Withdrawn when the loader goes. Does nothing for a filter made through COM.
    HRESULT OfferClass(const CLSID& clsid);
    // The system's DMO Wrapper filter (CLSID_DMOWrapperFilter) initialised with the media object
    // class dmoClsid in DMOCATEGORY_AUDIO_EFFECT. dllPath empty: the class is the registered one;
    // otherwise that file's class object is offered to this process's COM first (withdrawn when the
    // loader goes), so that the wrapper creates it without registration.
    HRESULT CreateWrapped(const CLSID& dmoClsid, const std::wstring& dllPath,
                          dshow::ComPtr<IBaseFilter>& filter);

private:
    HRESULT Load(const std::wstring& dllPath);

    HMODULE module = nullptr;
    std::vector<CLSID> offered;
    std::vector<DWORD> offeredCookies;  // CoRegisterClassObject's cookies
};

}  // namespace plex::graph
