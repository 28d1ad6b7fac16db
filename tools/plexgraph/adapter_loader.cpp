#include "adapter_loader.h"

namespace plex::graph {

AdapterLoader::~AdapterLoader()
{
    if (offeredClass != 0) {
        CoRevokeClassObject(offeredClass);
    }
    if (module) {
        FreeLibrary(module);
    }
}

HRESULT AdapterLoader::Create(const CLSID& clsid, const std::wstring& dllPath,
                              dshow::ComPtr<IBaseFilter>& filter)
{
    if (dllPath.empty()) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.OutVoid());
    }
    if (!module) {
        module = LoadLibraryW(dllPath.c_str());
        if (!module) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!entry) {
        return E_NOINTERFACE;
    }
    dshow::ComPtr<IClassFactory> factory;
    HRESULT hr = entry(clsid, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
}

HRESULT AdapterLoader::OfferClass(const CLSID& clsid)
{
    if (!module || offeredClass != 0) {
        return S_FALSE;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!entry) {
        return E_NOINTERFACE;
    }
    dshow::ComPtr<IUnknown> factory;
    HRESULT hr = entry(clsid, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                 &offeredClass);
}

}  // namespace plex::graph
