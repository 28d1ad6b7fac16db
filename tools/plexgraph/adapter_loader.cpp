/*
 * Creates the adapter's COM objects, either from registered classes or from a DLL loaded at most
 * once and asked directly for its class factories. It can also register that DLL's factories with
 * this process's COM, which lets the DMO Wrapper filter create the media object without registry
 * entries. The module handle and the registration cookies are shared by all calls. The destructor
 * withdraws the registrations and then frees the module.
 */
#include "adapter_loader.h"

#include <dmodshow.h>
#include <dmoreg.h>

#include <algorithm>

namespace plex::graph {

namespace {

// The class factory of clsid from module's DllGetClassObject.
HRESULT ClassFactory(HMODULE module, const CLSID& clsid, dshow::ComPtr<IClassFactory>& factory)
{
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    // A DLL without the export is reported as E_NOINTERFACE.
    if (!entry) {
        return E_NOINTERFACE;
    }
    return entry(clsid, IID_IClassFactory, factory.OutVoid());
}

}  // namespace

AdapterLoader::~AdapterLoader()
{
    // Registrations are revoked before FreeLibrary because the registered factories live in the
    // module's code.
    for (DWORD cookie : offeredCookies) {
        CoRevokeClassObject(cookie);
    }
    if (module) {
        FreeLibrary(module);
    }
}

HRESULT AdapterLoader::Create(const CLSID& clsid, const std::wstring& dllPath,
                              dshow::ComPtr<IBaseFilter>& filter)
{
    return CreateObject(clsid, dllPath, IID_IBaseFilter, filter.OutVoid());
}

HRESULT AdapterLoader::CreateObject(const CLSID& clsid, const std::wstring& dllPath, REFIID iid, void** out)
{
    if (dllPath.empty()) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
    }
    // Only the first path loads anything; later calls reuse that module whatever path they pass.
    HRESULT hr = Load(dllPath);
    if (FAILED(hr)) {
        return hr;
    }
    dshow::ComPtr<IClassFactory> factory;
    hr = ClassFactory(module, clsid, factory);
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, iid, out);
}

HRESULT AdapterLoader::Load(const std::wstring& dllPath)
{
    // An existing module is kept, so repeated calls succeed without reloading.
    if (!module) {
        module = LoadLibraryW(dllPath.c_str());
        if (!module) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
    }
    return S_OK;
}

HRESULT AdapterLoader::CreateWrapped(const CLSID& dmoClsid, const std::wstring& dllPath,
                                     dshow::ComPtr<IBaseFilter>& filter)
{
    if (!dllPath.empty()) {
        HRESULT hr = Load(dllPath);
        if (SUCCEEDED(hr)) {
            // The class must be registered before Init, which creates the media object by its
            // CLSID.
            hr = OfferClass(dmoClsid);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    dshow::ComPtr<IBaseFilter> wrapper;
    HRESULT hr = CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  wrapper.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    dshow::ComPtr<IDMOWrapperFilter> init;
    hr = wrapper->QueryInterface(IID_IDMOWrapperFilter, init.OutVoid());
    if (SUCCEEDED(hr)) {
        hr = init->Init(dmoClsid, DMOCATEGORY_AUDIO_EFFECT);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // filter is assigned only on success and keeps its old value on any failure.
    filter = wrapper;
    return S_OK;
}

HRESULT AdapterLoader::OfferClass(const CLSID& clsid)
{
    // S_FALSE when nothing was loaded or clsid is already offered, so repeated calls register
    // once.
    if (!module || std::find(offered.begin(), offered.end(), clsid) != offered.end()) {
        return S_FALSE;
    }
    dshow::ComPtr<IClassFactory> factory;
    HRESULT hr = ClassFactory(module, clsid, factory);
    if (FAILED(hr)) {
        return hr;
    }
    DWORD cookie = 0;
    hr = CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (SUCCEEDED(hr)) {
        // The two vectors grow together, so a cookie's index matches its CLSID's.
        offered.push_back(clsid);
        offeredCookies.push_back(cookie);
    }
    return hr;
}

}  // namespace plex::graph
