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

private:
    HMODULE module = nullptr;
};

}  // namespace plex::graph
