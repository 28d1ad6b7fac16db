#include "adapter_loader.h"

namespace plex::graph {

namespace {

// The class factory of clsid from module's DllGetClassObject.
HRESULT ClassFactory(HMODULE module, const CLSID& clsid, dshow::ComPtr<IClassFactory>& factory)
{
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!entry) {
        return E_NOINTERFACE;
    }
    return entry(clsid, IID_IClassFactory, factory.OutVoid());
}

}  // namespace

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
    dshow::ComPtr<IClassFactory> factory;
    const HRESULT hr = ClassFactory(module, clsid, factory);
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
    dshow::ComPtr<IClassFactory> factory;
    const HRESULT hr = ClassFactory(module, clsid, factory);
    if (FAILED(hr)) {
        return hr;
    }
    return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                 &offeredClass);
}

}  // namespace plex::graph
