/*
 * Builds the mapper's record from a FilterSetup and hands it to a newly created in-process
 * IFilterMapper2, which writes or removes the filter's entry in the legacy filter category. Each
 * call creates its own mapper and releases it on return.
 */
#include "filter_setup.h"

#include <uuids.h>

#include "com_ptr.h"

namespace plex::dshow {

namespace {

HRESULT CreateMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            mapper.OutVoid());
}

}  // namespace

HRESULT RegisterFilterSetup(const FilterSetup& setup)
{
    // A setup with no class is refused before COM is touched.
    if (!setup.clsId) {
        return E_INVALIDARG;
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    REGFILTER2 record = {};
    // Version 1 of REGFILTER2 is the layout that reads cPins and rgPins, matching the
    // REGFILTERPINS records of SetupPin.
    record.dwVersion = 1;
    record.dwMerit = setup.merit;
    record.cPins = setup.pinCount;
    record.rgPins = setup.pins;
    return mapper->RegisterFilter(*setup.clsId, setup.name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                  &record);
}

HRESULT UnregisterFilterSetup(const FilterSetup& setup)
{
    if (!setup.clsId) {
        return E_INVALIDARG;
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsId);
    // Removing a filter that was never registered is not an error for the caller.
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

}  // namespace plex::dshow
