// The property page of an effect that runs in its own process, with real windows in a visible
// frame: its status line says so; when the effect's process breaks while the graph runs, the line
// says why, as the user reads it on the screen, and its Restart button, clicked with the mouse,
// brings the effect back with its values. The effect's own editor, which runs in the helper, in a
// window of the helper's owned by the page's frame, over the page's editor area, and closes with the
// page, also when it hangs, and goes on processing while the editor asks the user something in a
// modal box. Screenshots under build/screenshots.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>
#include <ocidl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "fixture_effect.h"
#include "page_support.h"
#include "process_windows.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using bridgetest::BridgeFolder;
using bridgetest::HostOf;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using plexwrap_test::PageSize;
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
    ASSERT_NE(frame.Child("VSTPWindowClass"), nullptr)
        << "the parameter panel, or the area of the effect's editor";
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
    ASSERT_NE(frame.Child("VSTPWindowClass"), nullptr) << "the panel or the editor's area is back";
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
                                                    "Halvard_Meter stopped: not responding"},
                                           StopCase{"editor_crash", KS_PLUGIN_FX_FAULT_CRASH_IN_IDLE,
                                                    "Halvard_Meter stopped: crashed (code 0xC0000005)"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

std::vector<HWND> WindowsOf(DWORD process, bool visibleOnly = true)
{
    return test::WindowsOfProcess(process, visibleOnly);
}

struct TextSearch {
    const char* text;
    HWND found;
};

BOOL CALLBACK NoteWindowWithText(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<TextSearch*>(context);
    char own[64] = {};
    GetWindowTextA(window, own, sizeof own);
    if (lstrcmpA(own, search->text) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The descendant of window whose text is text, or null.
HWND DescendantWithText(HWND window, const char* text)
{
    TextSearch search{text, nullptr};
    EnumChildWindows(window, NoteWindowWithText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// How many colours the screen shows in area (sampled on a grid): a window that draws nothing shows
// one, or whatever lay beneath it.
int ColoursOnScreen(const RECT& area)
{
    HDC screen = GetDC(nullptr);
    std::vector<COLORREF> colours;
    for (LONG y = area.top + 2; y < area.bottom - 2; y += 3) {
        for (LONG x = area.left + 2; x < area.right - 2; x += 3) {
            const COLORREF colour = GetPixel(screen, x, y);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
                colours.push_back(colour);
            }
        }
    }
    ReleaseDC(nullptr, screen);
    return static_cast<int>(colours.size());
}

// A bridged filter of an effect with an editor, its helper, and its page open in a frame (which
// opens the effect's editor in the helper).
struct EditorPage {
    explicit EditorPage(const char* effect) : folder(effect) {}
    // Creates the filter and opens its page; false, with the failure noted, when a step fails.
    bool Open()
    {
        if (!folder.Ready() || FAILED(folder.CreateFilter(bridgetest::kBridged, bridged))) {
            ADD_FAILURE() << "no bridged filter";
            return false;
        }
        // Taken before the page links itself: HostOf goes through the filter's page link.
        host = HostOf(bridged.Get());
        helpers = bridgetest::Helpers();
        page = PageOf(folder, bridged.Get());
        if (host == nullptr || !host->HasEditor() || helpers.size() != 1 || !page) {
            ADD_FAILURE() << "an effect with an editor, in one helper, with a page";
            return false;
        }
        const SIZE size = PageSize(page.Get());
        frame = std::make_unique<plexwrap_test::PropertyFrame>(size.cx + 2 * kMargin, size.cy + 2 * kMargin);
        place = {kMargin, kMargin, kMargin + size.cx, kMargin + size.cy};
        return Activate();
    }
    bool Activate() { return page->Activate(frame->Handle(), &place, TRUE) == S_OK; }
    // Releases the page and the filter; the helper's count after it.
    int Release()
    {
        page.Reset();
        bridged.Reset();
        return bridgetest::RunningHelpers();
    }

    BridgeFolder folder;
    ComPtr<IBaseFilter> bridged;
    plex::VstHost* host = nullptr;
    std::vector<DWORD> helpers;
    ComPtr<IPropertyPage> page;
    std::unique_ptr<plexwrap_test::PropertyFrame> frame;
    RECT place = {};
};

TEST(BridgedPageEditor, TheEffectsEditorRunsInItsProcessOverThePageAndClosesWithIt)
{
    ComApartment com(plex::dshow::Apartment::Ole);
    EditorPage open(KS_PLUGIN_FX_REPORTS_EDITS);
    ASSERT_TRUE(open.Open());
    const std::vector<DWORD>& helpers = open.helpers;
    plexwrap_test::PropertyFrame& frame = *open.frame;
    HWND area = frame.Child("VSTPWindowClass");
    ASSERT_NE(area, nullptr) << "the page's editor area";

    // One window of the helper's, owned by the frame, over the editor area, of the editor's size.
    std::vector<HWND> shown;
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] {
        shown = WindowsOf(helpers[0]);
        return shown.size() == 1;
    })) << shown.size();
    ASSERT_EQ(shown.size(), 1U);
    HWND editor = shown[0];
    EXPECT_EQ(GetWindow(editor, GW_OWNER), GetAncestor(frame.Handle(), GA_ROOT));
    EXPECT_EQ(GetWindowLongA(editor, GWL_STYLE) & WS_CHILD, 0) << "owned, not a child";
    EXPECT_NE(DescendantWithText(editor, "Fixture editor"), nullptr) << "the effect's own editor window";
    RECT areaPlace = {};
    RECT editorPlace = {};
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] {
        GetWindowRect(area, &areaPlace);
        GetWindowRect(editor, &editorPlace);
        return editorPlace.left == areaPlace.left && editorPlace.top == areaPlace.top;
    })) << "at "
        << editorPlace.left << "," << editorPlace.top << ", the area at " << areaPlace.left << ","
        << areaPlace.top;
    EXPECT_EQ(editorPlace.right - editorPlace.left, fixture::kEditorRectWidth);
    EXPECT_EQ(editorPlace.bottom - editorPlace.top, fixture::kEditorRectHeight);
    // What the user sees at the editor area is the helper's window, above the page.
    DWORD atPoint = 0;
    GetWindowThreadProcessId(WindowFromPoint({editorPlace.left + 10, editorPlace.top + 10}), &atPoint);
    EXPECT_EQ(atPoint, helpers[0]);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return ColoursOnScreen(editorPlace) >= 2; }))
        << "the editor draws: its background and its text";
    // The whole screen: the page with the helper's window over it, as the user sees them.
    EXPECT_TRUE(plexwrap_test::SaveWindowPicture(GetDesktopWindow(), "bridge_page_editor"));

    // It follows the page when the frame moves.
    RECT framePlace = {};
    GetWindowRect(frame.Handle(), &framePlace);
    SetWindowPos(frame.Handle(), nullptr, framePlace.left + 40, framePlace.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] {
        GetWindowRect(area, &areaPlace);
        GetWindowRect(editor, &editorPlace);
        return editorPlace.left == areaPlace.left && editorPlace.top == areaPlace.top;
    }));

    // Closed with the page; opened again with it, and closed again.
    ASSERT_EQ(open.page->Deactivate(), S_OK);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return !IsWindow(editor); }));
    EXPECT_TRUE(WindowsOf(helpers[0]).empty());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(open.Activate());
        EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return WindowsOf(helpers[0]).size() == 1; }));
        ASSERT_EQ(open.page->Deactivate(), S_OK);
        EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return WindowsOf(helpers[0]).empty(); }));
    }
    EXPECT_EQ(bridgetest::RunningHelpers(), 1) << "the effect runs on";
    EXPECT_EQ(open.Release(), 0);
}

TEST(BridgedPageEditor, AHungEditorDoesNotKeepThePageFromClosing)
{
    ComApartment com(plex::dshow::Apartment::Ole);
    EditorPage open(KS_PLUGIN_FX_FAULT_HANG_IN_IDLE);
    ASSERT_TRUE(open.Open());
    // The editor opens, then hangs in its first idle time on the helper's timer.
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return !WindowsOf(open.helpers[0], false).empty(); }));
    plexwrap_test::PumpMessages(300);

    // Closing the page returns (before the hang is noticed otherwise), and the effect counts as
    // stopped.
    EXPECT_EQ(open.page->Deactivate(), S_OK);
    char text[512] = {};
    EXPECT_TRUE(open.host->StoppedText(text, sizeof text));
    EXPECT_STREQ(text, "Halvard_Meter stopped: not responding");
    EXPECT_EQ(bridgetest::RunningHelpers(), 0) << "the hung helper was ended";
    EXPECT_EQ(open.Release(), 0);
}

TEST(BridgedPageEditor, AHungEditorIsReportedOnTheOpenPage)
{
    ComApartment com(plex::dshow::Apartment::Ole);
    EditorPage open(KS_PLUGIN_FX_FAULT_HANG_IN_IDLE);
    ASSERT_TRUE(open.Open());
    HWND status = open.frame->Child("PlexwrapStatusClass");
    ASSERT_NE(status, nullptr);

    // Nothing asks the helper anything while the page stays open: the hang is noticed all the same.
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] {
        return StatusText(status) == "Halvard_Meter stopped: not responding";
    })) << StatusText(status);
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return RestartShown(status); }));
    EXPECT_EQ(bridgetest::RunningHelpers(), 0) << "the hung helper was ended";
    EXPECT_EQ(open.page->Deactivate(), S_OK);
    EXPECT_EQ(open.Release(), 0);
}

// The top-level window of process whose title is title, or null.
HWND WindowTitled(DWORD process, const char* title)
{
    for (HWND window : WindowsOf(process)) {
        char text[128] = {};
        GetWindowTextA(window, text, sizeof text);
        if (lstrcmpA(text, title) == 0) {
            return window;
        }
    }
    return nullptr;
}

// An editor that asks the user something in a modal message box while the graph plays: the effect
// goes on processing beside it, as it does in process, however long the box stays up, and nothing
// counts it as stopped.
TEST(BridgedPageEditor, AModalDialogOfTheEditorDoesNotStopTheEffect)
{
    ComApartment com(plex::dshow::Apartment::Ole);
    // Long enough that the graph, at a real-time pace once the box may come up, still plays well
    // after the box has been up for longer than a request may take.
    const Bytes signal = transformtest::MakeSignal(kLayout.SampleTag(), 2, 44100 * 8);
    EditorPage open(KS_PLUGIN_FX_MODAL_IN_IDLE);
    ComPtr<IBaseFilter> inProcess;
    ASSERT_HRESULT_SUCCEEDED(open.folder.CreateFilter(graphtest::kBuiltInFilter, inProcess));
    const Bytes expected = bridgetest::RenderFloatStereo(inProcess.Get(), signal, kFramesPerSample);
    ASSERT_TRUE(open.Open());

    // The graph plays on a thread of its own, as a host's does; this thread runs the page.
    Bytes rendered;
    std::atomic<bool> played{false};
    std::thread graph([&] {
        ComApartment streaming;
        rendered = bridgetest::RenderFloatStereo(open.bridged.Get(), signal, kFramesPerSample);
        played = true;
    });
    HWND box = nullptr;
    EXPECT_TRUE(plexwrap_test::PumpUntil(
        [&] { return (box = WindowTitled(open.helpers[0], "Fixture question")) != nullptr; }, 60000))
        << "the editor's question";
    // Up for longer than the helper may take to answer a request (2 s).
    plexwrap_test::PumpMessages(3000);
    EXPECT_FALSE(played) << "the graph still plays";
    if (box != nullptr) {
        plexwrap_test::PressButton(box, IDOK);
    }
    EXPECT_TRUE(plexwrap_test::PumpUntil([&] { return played.load(); }, 120000));
    graph.join();
    EXPECT_TRUE(rendered == expected) << "processed throughout, as in process";
    char text[512] = {};
    EXPECT_FALSE(open.host->StoppedText(text, sizeof text)) << text;
    EXPECT_EQ(bridgetest::RunningHelpers(), 1);
    EXPECT_EQ(open.page->Deactivate(), S_OK);
    EXPECT_EQ(open.Release(), 0);
}

}  // namespace
