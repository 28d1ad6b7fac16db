// AdapterLoader: creates the adapter's filter either through COM (CoCreateInstance of a registered
// class) or straight from a Plexwrap.dll file through its DllGetClassObject, without registration.
// The loaded library stays loaded for as long as the loader lives; release every object first.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <string>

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
    // After a Create from a file: offers the file's class object of clsid (the filter's property
    // page) to this process's COM, so that the property frame can create it without registration.
    // Withdrawn when the loader goes. Does nothing for a filter made through COM.
    HRESULT OfferClass(const CLSID& clsid);

private:
    HMODULE module = nullptr;
    DWORD offeredClass = 0;  // CoRegisterClassObject's cookie
};

}  // namespace plex::graph
