// The property page of an effect that runs in its own process, with real windows in a visible
// frame: its status line says so; when the effect's process breaks while the graph runs, the line
// says why, as the user reads it on the screen, and its Restart button, clicked with the mouse,
// brings the effect back with its values. Screenshots under build/screenshots.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "bridge_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "page_support.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using bridgetest::BridgeFolder;
using bridgetest::HostOf;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using Bytes = std::vector<BYTE>;

constexpr int kFramesPerSample = 1024;
constexpr int kSamples = 24;
constexpr int kStatusHeight = 24;
constexpr int kStatusTextId = 1;
constexpr int kRestartButtonId = 2;
constexpr int kMargin = 8;
const WaveLayout kLayout = bridgetest::kFloatStereo;

// The page the filter names, made by the class object of the loaded adapter in folder.
ComPtr<IPropertyPage> PageOf(const BridgeFolder& folder, IBaseFilter* filter)
{
    ComPtr<IPropertyPage> page;
    ComPtr<ISpecifyPropertyPages> pages;
    if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()))) {
        return page;
    }
    CAUUID classes = {};
    if (FAILED(pages->GetPages(&classes)) || classes.cElems == 0) {
        return page;
    }
    const CLSID pageClass = classes.pElems[0];
    CoTaskMemFree(classes.pElems);
    HMODULE adapter = GetModuleHandleA((folder.Path() + "\\Plexwrap.dll").c_str());
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(adapter, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (!get || FAILED(get(pageClass, IID_IClassFactory, factory.OutVoid()))) {
        return page;
    }
    factory->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid());
    if (page) {
        IUnknown* objects[] = {filter};
        EXPECT_EQ(page->SetObjects(1, objects), S_OK);
    }
    return page;
}

SIZE PageSize(IPropertyPage* page)
{
    PROPPAGEINFO info = {};
    EXPECT_EQ(page->GetPageInfo(&info), S_OK);
    CoTaskMemFree(info.pszTitle);
    return info.size;
}

std::string StatusText(HWND status)
{
    char text[512] = {};
    GetWindowTextA(GetDlgItem(status, kStatusTextId), text, sizeof text);
    return text;
}

bool RestartShown(HWND status)
{
    return IsWindowVisible(GetDlgItem(status, kRestartButtonId)) != FALSE;
}

float Value(IBaseFilter* filter, DWORD index)
{
    ComPtr<IMediaParams> params;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(__uuidof(IMediaParams), params.OutVoid()));
    MP_DATA value = -1.0F;
    EXPECT_HRESULT_SUCCEEDED(params->GetParam(index, &value));
    return value;
}

struct StopCase {
    const char* name;
    const char* effect;
    const char* stoppedText;
};

class BridgedPage : public ::testing::TestWithParam<StopCase> {};

TEST_P(BridgedPage, SaysWhenTheEffectsProcessStoppedAndRestartsIt)
{
    ComApartment com(plex::dshow::Apartment::Ole);
    const StopCase& c = GetParam();
    BridgeFolder folder(c.effect);
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> inProcess;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(graphtest::kBuiltInFilter, inProcess));
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    // Taken before the pages link themselves: HostOf goes through the filter's page link.
    plex::VstHost* host = HostOf(bridged.Get());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasEffect());
    ComPtr<IMediaParams> params;
    ASSERT_HRESULT_SUCCEEDED(bridged->QueryInterface(__uuidof(IMediaParams), params.OutVoid()));
    ASSERT_HRESULT_SUCCEEDED(params->SetParam(1, 0.25F));

    ComPtr<IPropertyPage> plainPage = PageOf(folder, inProcess.Get());
    ComPtr<IPropertyPage> page = PageOf(folder, bridged.Get());
    ASSERT_TRUE(plainPage);
    ASSERT_TRUE(page);
    const SIZE size = PageSize(page.Get());
    EXPECT_EQ(size.cy, PageSize(plainPage.Get()).cy + kStatusHeight) << "room for the status line";

    // A frame with room for the whole page. In process: no status line.
    plexwrap_test::PropertyFrame frame(size.cx + 2 * kMargin, size.cy + 2 * kMargin);
    RECT place = {kMargin, kMargin, kMargin + size.cx, kMargin + size.cy};
    ASSERT_EQ(plainPage->Activate(frame.Handle(), &place, TRUE), S_OK);
    plexwrap_test::PumpMessages(60);
    EXPECT_EQ(frame.Child("PlexwrapStatusClass"), nullptr);
    ASSERT_EQ(plainPage->Deactivate(), S_OK);

    ASSERT_EQ(page->Activate(frame.Handle(), &place, TRUE), S_OK);
    plexwrap_test::PumpMessages(60);
    HWND status = frame.Child("PlexwrapStatusClass");
    ASSERT_NE(status, nullptr);
    HWND strip = frame.Child("PanelClass");
    ASSERT_NE(strip, nullptr);
    RECT statusPlace = {};
    RECT stripPlace = {};
    GetWindowRect(status, &statusPlace);
    GetWindowRect(strip, &stripPlace);
    EXPECT_EQ(statusPlace.top, stripPlace.bottom) << "below the strip";
    EXPECT_EQ(statusPlace.right - statusPlace.left, stripPlace.right - stripPlace.left);
    EXPECT_EQ(statusPlace.bottom - statusPlace.top, kStatusHeight);
    EXPECT_EQ(StatusText(status), "Halvard_Meter runs in its own process.");
    EXPECT_FALSE(RestartShown(status));
    ASSERT_NE(frame.Child("VSTPWindowClass"), nullptr) << "the parameter panel";
    const plexwrap_test::Picture panel = plexwrap_test::TakePicture(frame.Child("VSTPWindowClass"));
    EXPECT_TRUE(
        plexwrap_test::TakePicture(frame.Handle()).Save(std::string("bridge_page_running_") + c.name));

    // The effect breaks while the graph runs; the page, open all along, says so.
    bridgetest::RenderFloatStereo(
        bridged.Get(),
        transformtest::MakeSignal(kLayout.SampleTag(), 2,
                                  static_cast<std::size_t>(kFramesPerSample) * kSamples),
        kFramesPerSample);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return StatusText(status) == c.stoppedText; }))
        << StatusText(status);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return RestartShown(status); }));
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
    EXPECT_TRUE(
        plexwrap_test::TakePicture(frame.Handle()).Save(std::string("bridge_page_stopped_") + c.name));

    // Restart, clicked as a user clicks it.
    HWND button = GetDlgItem(status, kRestartButtonId);
    RECT buttonPlace = {};
    GetWindowRect(button, &buttonPlace);
    EXPECT_LE(buttonPlace.right, statusPlace.right) << "the button lies inside the status line";
    RECT buttonRect = {};
    GetClientRect(button, &buttonRect);
    plexwrap_test::MouseDown(button, buttonRect.right / 2, buttonRect.bottom / 2);
    plexwrap_test::MouseUp(button, buttonRect.right / 2, buttonRect.bottom / 2);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return !RestartShown(status); }));
    EXPECT_EQ(StatusText(status), "Halvard_Meter runs in its own process.");
    EXPECT_EQ(bridgetest::RunningHelpers(), 1);
    char text[512] = {};
    EXPECT_FALSE(host->StoppedText(text, sizeof text)) << text;
    EXPECT_EQ(Value(bridged.Get(), 1), 0.25F) << "the effect's values came back";
    plexwrap_test::PumpMessages(200);
    ASSERT_NE(frame.Child("VSTPWindowClass"), nullptr) << "the parameter panel is back";
    const plexwrap_test::Picture restarted = plexwrap_test::TakePicture(frame.Child("VSTPWindowClass"));
    EXPECT_TRUE(restarted.pixels == panel.pixels) << "the panel shows the values it showed before";
    EXPECT_TRUE(
        plexwrap_test::TakePicture(frame.Handle()).Save(std::string("bridge_page_restarted_") + c.name));

    ASSERT_EQ(page->Deactivate(), S_OK);
    plexwrap_test::PumpMessages(20);
    EXPECT_EQ(frame.Child("PlexwrapStatusClass"), nullptr);
    page.Reset();
    plainPage.Reset();
    params.Reset();
    bridged.Reset();
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, BridgedPage,
                         ::testing::Values(StopCase{"crash", KS_PLUGIN_FX_FAULT_CRASH_IN_PROCESS,
                                                    "Halvard_Meter stopped: crashed (code 0xC0000005)"},
                                           StopCase{"hang", KS_PLUGIN_FX_FAULT_HANG_IN_PROCESS,
                                                    "Halvard_Meter stopped: not responding"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
