// IAMovieSetup: a filter's setup record registered with and removed from the system's filter mapper
// (IFilterMapper2), seen in the registry of the test's throwaway prefix.
#include <gtest/gtest.h>

#include <dshow.h>

#include "collecting_sink.h"
#include "gain_filter.h"
#include "graph_support.h"

namespace plex::dshow::testing {
namespace {

// HKEY_CLASSES_ROOT\CLSID\{legacy DirectShow filter category}\Instance\{class}
std::wstring InstanceKey(const CLSID& classId)
{
    WCHAR category[64];
    WCHAR filter[64];
    StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 64);
    StringFromGUID2(classId, filter, 64);
    return std::wstring(L"CLSID\\") + category + L"\\Instance\\" + filter;
}

// The FriendlyName value of the mapper's entry, or empty without one.
std::wstring RegisteredName(const CLSID& classId)
{
    WCHAR name[128] = {};
    DWORD size = sizeof name;
    LONG result = RegGetValueW(HKEY_CLASSES_ROOT, InstanceKey(classId).c_str(), L"FriendlyName",
                               RRF_RT_REG_SZ, nullptr, name, &size);
    return result == ERROR_SUCCESS ? std::wstring(name) : std::wstring();
}

TEST(FilterSetupRecord, RegisterAndUnregisterGoThroughTheFilterMapper)
{
    ComApartment com;
    {
        ComPtr<IAMovieSetup> setup;
        ASSERT_EQ(GainFilter::CreateInstance(nullptr, IID_IAMovieSetup, setup.OutVoid()), S_OK);
        ASSERT_EQ(setup->Register(), S_OK);
        EXPECT_EQ(RegisteredName(kGainFilterClass), L"Plex Test Gain");
        ASSERT_EQ(setup->Unregister(), S_OK);
        EXPECT_EQ(RegisteredName(kGainFilterClass), L"");
        EXPECT_EQ(setup->Unregister(), S_OK) << "removing it again is harmless";

        ComPtr<CollectingSink> sink;
        ASSERT_EQ(CollectingSink::Create(sink), S_OK);
        EXPECT_EQ(sink->Register(), E_NOTIMPL) << "no setup record, nothing to register";
    }
    EXPECT_EQ(LiveObjects().load(), 0);
}

}  // namespace
}  // namespace plex::dshow::testing
