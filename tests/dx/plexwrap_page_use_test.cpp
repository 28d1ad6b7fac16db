// The property page under real use: parameters set from other threads while pages come and go,
// every row of a long effect reachable (a page tall enough for Caromel's fifteen rows, a scrolling
// panel beyond that, the wheel), fine adjustments, a drag ended by the loss of the mouse capture,
// one editor handed between the pages of one filter, the strip on a wide page and with a long
// name, dialogs owned by the page, and a page whose effect did not load. Screenshots go to
// build/screenshots.
#include <gtest/gtest.h>

#include <medparam.h>
#include <objidl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.h"
#include "settings_file_writer.h"
#include "vst_host.h"

namespace plexwrap_test {
namespace {

constexpr std::uint32_t kGreenMark = Rgb(51, 98, 52);

// Names this process at the start, for heap_checked.sh, which judges the heap complaints of this
// process only (Wine's debug lines start with the process identifier, in four hex digits).
class ProcessName : public testing::Environment {
public:
    void SetUp() override
    {
        std::fprintf(stderr, "heap-checked process: %04lx\n",
                     static_cast<unsigned long>(GetCurrentProcessId()));
        std::fflush(stderr);
    }
};
[[maybe_unused]] testing::Environment* const processName = testing::AddGlobalTestEnvironment(new ProcessName);

// Pixels dark enough to be text (the panel's ink or the strip's black).
bool IsInk(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return r + g + b < 420 && b > r;  // the panel's ink is blue-grey; the slate border is excluded below
}

bool IsBlack(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 60;
}

// The lowest line of a row's name column (x 16 to 100) holding ink, -1 when none.
int LowestInk(const Picture& picture, int row)
{
    int lowest = -1;
    for (int y = row * kRowHeight + 1; y < row * kRowHeight + kRowHeight - 1; ++y) {
        for (int x = 16; x < 100; ++x) {
            // The bar's track outline (y 12 to 17 from x 20) is slate, not ink.
            if (IsInk(picture.At(x, y)) && picture.At(x, y) != kSlate) {
                lowest = y;
                break;
            }
        }
    }
    return lowest;
}

float ParamValue(IBaseFilter* filter, DWORD index)
{
    MP_DATA value = 0;
    ComPtr<IMediaParams> params = ComPtr<IBaseFilter>(filter).As<IMediaParams>();
    params->GetParam(index, &value);
    return value;
}

// ---------------------------------------------------------------------------------------------
// Caromel: fifteen parameters, no editor of its own, 450 × 175 in its configuration entry.

class CaromelPage : public PageTest {
protected:
    CaromelPage() : PageTest(EffectPath(KS_PLUGIN_CAROMEL), "Caromel.dll", 450, 175)
    {
        frameWidth = 480;
        frameHeight = 360;
    }
};

TEST_F(CaromelPage, ThePageFitsAllFifteenRowsAndShowsThemWhole)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    const SIZE size = PageSize(page.Get());
    EXPECT_EQ(size.cx, 450);
    EXPECT_EQ(size.cy, 15 * kRowHeight + kStripHeight) << "tall enough for every row and the strip";

    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);
    const RECT place = WindowPlace(panel);
    EXPECT_EQ(place.bottom - place.top, 15 * kRowHeight);
    EXPECT_EQ(GetWindowLongA(panel, GWL_STYLE) & WS_VSCROLL, 0) << "all rows fit: no scroll bar";
    EXPECT_EQ(WindowPlace(Strip()).top, kPageRect.top + 15 * kRowHeight);
    PumpMessages(60);
    const Picture picture = TakePicture(panel);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("caromel_page"));
    for (int row = 0; row < 15; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(picture.At(5, row * kRowHeight + 5), kMint);
        EXPECT_GE(LowestInk(picture, row), 0) << "the row's name is drawn";
    }
    // "Cutting up" hangs below the line that "INPUT" sits on: its descenders are not cut off.
    const int plain = LowestInk(picture, 0) - 0 * kRowHeight;
    const int hanging = LowestInk(picture, 1) - 1 * kRowHeight;
    EXPECT_GE(hanging - plain, 2) << "descenders shown whole (lowest ink " << plain << " and " << hanging
                                  << ")";

    // DRY and WET, the rows the old page cut off, take a drag like any other.
    const float before = ParamValue(filter.Get(), 14);
    MouseDown(panel, 100, 14 * kRowHeight + 8);
    for (int step = 1; step <= 4; ++step) {
        MouseMove(panel, 100 - 5 * step, 14 * kRowHeight + 8);
    }
    MouseUp(panel, 80, 14 * kRowHeight + 8);
    EXPECT_NEAR(ParamValue(filter.Get(), 14), std::max(0.0F, before - 0.1F), 0.02F);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// Sets parameters through IMediaParams on a thread of its own every quarter millisecond while the
// page's thread activates and deactivates pages every 20 to 50 ms (now and then a new page, the old
// one released without Deactivate): the panel, opened and closed under the setter's feet, must
// never be reached after it closed. Long enough for the unguarded panel to have crashed many times.
TEST_F(CaromelPage, ParametersSetFromAnotherThreadWhilePagesComeAndGo)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kRunTime = std::chrono::seconds(20);
    constexpr auto kSetInterval = std::chrono::microseconds(250);

    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IMediaParams> params = filter.As<IMediaParams>();
    ASSERT_TRUE(params);
    std::atomic<bool> stop{false};
    std::atomic<long> sets{0};
    std::thread setter([&] {
        std::uint32_t n = 0;
        auto next = Clock::now();
        while (!stop.load()) {
            params->SetParam(n % 15, static_cast<float>((n * 37) % 101) / 100.0F);
            ++n;
            sets.fetch_add(1);
            next += kSetInterval;
            while (Clock::now() < next) {
                std::this_thread::yield();
            }
        }
    });

    std::minstd_rand random(17);
    std::uniform_int_distribution<int> activeMs(20, 50);
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    int rounds = 0;
    int pages = 1;
    Clock::duration switching{};  // spent in Activate, Deactivate and releasing pages
    const auto end = Clock::now() + kRunTime;
    while (Clock::now() < end) {
        RECT rect = kPageRect;
        auto start = Clock::now();
        ASSERT_EQ(page->Activate(frame->Handle(), &rect, TRUE), S_OK);
        switching += Clock::now() - start;
        PumpFor(activeMs(random));
        start = Clock::now();
        if (++rounds % 7 == 0) {
            page = NewPage(filter.Get());  // the old one goes without Deactivate
            ++pages;
        } else {
            ASSERT_EQ(page->Deactivate(), S_OK);
        }
        switching += Clock::now() - start;
        PumpFor(2);
    }
    stop.store(true);
    setter.join();
    const auto switchingMs = std::chrono::duration_cast<std::chrono::milliseconds>(switching).count();
    std::printf("%d activations over %d pages (%lld ms in Activate and Deactivate), %ld parameter changes "
                "from the other thread\n",
                rounds, pages, static_cast<long long>(switchingMs), sets.load());
    EXPECT_GT(sets.load(), 10000);

    // What the panel shows is what the effect holds now.
    Activate(page.Get());
    PumpMessages(100);
    const Picture picture = TakePicture(Frame());
    for (DWORD row = 0; row < 15; ++row) {
        EXPECT_NEAR(BarWidth(picture, static_cast<int>(row)), ParamValue(filter.Get(), row) * 200.0F, 1.0F)
            << "row " << row;
    }
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// An effect of forty parameters: the panel scrolls.

class LongPanelPage : public PageTest {
protected:
    LongPanelPage() : PageTest(hosttest::FixturePath("fx_many_params"), "fx_many_params.dll", 300, 100)
    {
        frameWidth = 420;
        frameHeight = 480;
    }
    // Parameter i holds i / 40, so that each row's bar tells which row it is.
    void SpreadValues(IBaseFilter* filter)
    {
        ComPtr<IMediaParams> params = ComPtr<IBaseFilter>(filter).As<IMediaParams>();
        for (DWORD i = 0; i < 40; ++i) {
            params->SetParam(i, static_cast<float>(i) / 40.0F);
        }
    }
    AEffect* Effect() const { return hosttest::Probe().effect; }
    float Value(std::int32_t index) const { return Effect()->getParameter(Effect(), index); }
};

TEST_F(LongPanelPage, ThePanelStopsAtTwentyRowsAndScrollsByBarAndWheel)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    SpreadValues(filter.Get());
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    const SIZE size = PageSize(page.Get());
    EXPECT_EQ(size.cy, 400 + kStripHeight) << "twenty rows at most";
    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);
    PumpMessages(60);
    EXPECT_NE(GetWindowLongA(panel, GWL_STYLE) & WS_VSCROLL, 0) << "a scroll bar";
    SCROLLINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(panel, SB_VERT, &bar));
    EXPECT_EQ(bar.nMax, 40 * kRowHeight - 1);
    EXPECT_EQ(bar.nPage, 400U);
    EXPECT_EQ(BarWidth(TakePicture(panel), 1), 5);
    EXPECT_EQ(BarWidth(TakePicture(panel), 19), 95);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("long_panel_top"));

    // The plain wheel, once the panel has the focus (a click on it): three rows a notch.
    MouseDown(panel, 120, 5);
    MouseUp(panel, 120, 5);
    ASSERT_EQ(GetFocus(), panel);
    MouseWheel(panel, 120, 100, -1);
    PumpMessages(30);
    EXPECT_EQ(GetScrollPos(panel, SB_VERT), 3 * kRowHeight);
    EXPECT_EQ(BarWidth(TakePicture(panel), 0), 15) << "row 3 on top";
    MouseWheel(panel, 120, 100, -20);
    PumpMessages(30);
    EXPECT_EQ(GetScrollPos(panel, SB_VERT), 20 * kRowHeight) << "down to the last row, no further";
    const Picture bottom = TakePicture(panel);
    EXPECT_EQ(BarWidth(bottom, 19), 195) << "row 39 at the bottom";
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("long_panel_bottom"));

    // The last row takes a drag where it is shown.
    const float last = Value(39);
    MouseDown(panel, 100, 19 * kRowHeight + 8);
    MouseMove(panel, 80, 19 * kRowHeight + 8);
    MouseUp(panel, 80, 19 * kRowHeight + 8);
    EXPECT_NEAR(Value(39), last - 0.1F, 1e-5F);
    EXPECT_NEAR(Value(19), 19.0F / 40.0F, 1e-6F) << "not the row that was there before scrolling";

    // The scroll bar itself: a page up, then the top.
    SendMessageA(panel, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(GetScrollPos(panel, SB_VERT), 0);
    MouseWheel(panel, 120, 100, 2);
    EXPECT_EQ(GetScrollPos(panel, SB_VERT), 0) << "not above the first row";
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST_F(LongPanelPage, CtrlWheelAndShiftDragAdjustTheRowFinelyAsAutomationGestures)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    SpreadValues(filter.Get());
    test::RecordingCaptureSink sink;
    ASSERT_EQ(filter.As<ISetCaptureSink>()->SetCaptureSink(&sink), S_OK);
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);
    // A click gives the panel the focus (a move the system adds may set row 0 as it was).
    MouseDown(panel, 120, 5);
    MouseUp(panel, 120, 5);
    PumpUntil([&] { return sink.notes.empty() || sink.notes.back().kind == 'E'; }, 3000);
    sink.notes.clear();

    // Ctrl and three notches away over row 4: three hundredths up, one gesture.
    MouseWheel(panel, 120, 4 * kRowHeight + 8, 3, MK_CONTROL);
    PumpMessages(30);
    EXPECT_NEAR(Value(4), 0.1F + 0.03F, 1e-5F);
    EXPECT_EQ(GetScrollPos(panel, SB_VERT), 0) << "Ctrl turns the wheel from scrolling to adjusting";
    ASSERT_TRUE(PumpUntil([&] { return !sink.notes.empty() && sink.notes.back().kind == 'E'; }, 3000));
    ASSERT_EQ(sink.notes.size(), 3U);
    EXPECT_EQ(sink.notes[0], (hosttest::CaptureNote{'B', 4, 0.0F}));
    EXPECT_EQ(sink.notes[1].kind, 'C');
    EXPECT_NEAR(sink.notes[1].value, 0.13F, 1e-5F);
    EXPECT_EQ(sink.notes[2], (hosttest::CaptureNote{'E', 4, 0.0F}));
    // And back towards the user, one notch.
    MouseWheel(panel, 120, 4 * kRowHeight + 8, -1, MK_CONTROL);
    EXPECT_NEAR(Value(4), 0.12F, 1e-5F);
    ASSERT_TRUE(PumpUntil([&] { return sink.notes.back().kind == 'E'; }, 3000));

    // Shift held: a drag of 100 pixels moves a twentieth, not half.
    sink.notes.clear();
    const float start = Value(6);
    MouseDown(panel, 100, 6 * kRowHeight + 8);
    HoldKey(VK_SHIFT, true);
    for (int step = 1; step <= 10; ++step) {
        MouseMoveWith(panel, 100 + 10 * step, 6 * kRowHeight + 8, MK_LBUTTON | MK_SHIFT);
    }
    HoldKey(VK_SHIFT, false);
    EXPECT_NEAR(Value(6), start + 0.05F, 1e-5F);
    // Released Shift: the usual steps again.
    MouseMove(panel, 220, 6 * kRowHeight + 8);
    EXPECT_NEAR(Value(6), start + 0.05F + 0.1F, 1e-5F);
    MouseUp(panel, 220, 6 * kRowHeight + 8);
    ASSERT_TRUE(PumpUntil([&] { return !sink.notes.empty() && sink.notes.back().kind == 'E'; }, 3000));
    EXPECT_EQ(sink.notes.front(), (hosttest::CaptureNote{'B', 6, 0.0F}));
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(filter.As<ISetCaptureSink>()->SetCaptureSink(nullptr), S_OK);
}

TEST_F(LongPanelPage, LosingTheMouseCaptureEndsTheDrag)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    SpreadValues(filter.Get());
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);
    MouseDown(panel, 100, 2 * kRowHeight + 8);
    MouseMove(panel, 110, 2 * kRowHeight + 8);
    EXPECT_NEAR(Value(2), 0.05F + 0.05F, 1e-5F) << "dragging";
    PumpMessages(30);
    EXPECT_EQ(TakePicture(panel).At(5, 2 * kRowHeight + 5), kCream);

    // Another window takes the mouse (as a menu or the system would): the button's release never
    // reaches the panel.
    SetCapture(frame->Handle());
    ReleaseCapture();
    PumpMessages(30);
    for (int x = 130; x <= 190; x += 20) {
        MouseMove(panel, x, 2 * kRowHeight + 8);
    }
    EXPECT_NEAR(Value(2), 0.1F, 1e-5F) << "moves after the capture went change nothing";
    EXPECT_EQ(TakePicture(panel).At(5, 2 * kRowHeight + 5), kMint) << "the row is no longer selected";
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// One editor per filter, handed between its pages (fx_editor has an editor of its own).

TEST_F(EditorPage, TwoPagesOfOneFilterHandTheEditorOver)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> first = NewPage(filter.Get());
    ComPtr<IPropertyPage> second = NewPage(filter.Get());
    PropertyFrame other(420, 300);
    const auto editorIn = [](HWND window) {
        return FindWindowExA(window, nullptr, "VSTPWindowClass", nullptr);
    };

    Activate(first.Get());
    ASSERT_TRUE(editorIn(frame->Handle()));
    RECT rect = kPageRect;
    ASSERT_EQ(second->Activate(other.Handle(), &rect, TRUE), S_OK);
    PumpMessages(60);
    EXPECT_EQ(editorIn(frame->Handle()), nullptr) << "taken from the first page";
    EXPECT_TRUE(editorIn(other.Handle())) << "shown by the page activated last";
    EXPECT_EQ(hosttest::CountCode(effEditOpen), 2);
    EXPECT_EQ(hosttest::CountCode(effEditClose), 1);
    HWND editorParent = FindWindowExA(editorIn(other.Handle()), nullptr, "TmpWindowClass", nullptr);
    EXPECT_EQ(hosttest::Probe().editorParent.load(), editorParent);

    ASSERT_EQ(second->Deactivate(), S_OK);
    PumpMessages(30);
    EXPECT_EQ(editorIn(other.Handle()), nullptr);
    EXPECT_TRUE(editorIn(frame->Handle())) << "back with the first page, which is still active";
    ASSERT_EQ(first->Deactivate(), S_OK);
    EXPECT_EQ(editorIn(frame->Handle()), nullptr);
    EXPECT_EQ(hosttest::CountCode(effEditOpen), hosttest::CountCode(effEditClose)) << "every editor closed";

    // Deactivating a page that does not hold the editor leaves it alone.
    Activate(first.Get());
    ASSERT_EQ(second->Activate(other.Handle(), &rect, TRUE), S_OK);
    Activate(first.Get());  // the first page takes it back
    ASSERT_EQ(second->Deactivate(), S_OK);
    EXPECT_TRUE(editorIn(frame->Handle()));
    // Released without Deactivate, the holder closes the editor; the other page stays as it is.
    first.Reset();
    EXPECT_EQ(editorIn(frame->Handle()), nullptr);
    EXPECT_EQ(hosttest::CountCode(effEditOpen), hosttest::CountCode(effEditClose));
    second.Reset();
    filter.Reset();
}

// An editor that faults in its idle call, as the timer's message dispatch would swallow: nothing is
// left locked, and another thread creates and releases a filter of the same adapter meanwhile.
TEST_F(EditorPage, AnEditorFaultingInIdleLeavesOtherThreadsFreeToMakeFilters)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    hosttest::Probe().faultInIdle.store(true);
    PumpMessages(400);  // about ten ticks of the idle timer, each faulting in the editor
    EXPECT_GE(hosttest::Probe().idleFaults.load(), 2);

    ComPtr<IClassFactory> factory = Factory(kFilterClass);
    std::atomic<bool> done{false};
    std::atomic<HRESULT> made{E_FAIL};
    std::thread other([&] {
        plex::dshow::ComApartment apartment(plex::dshow::Apartment::MultiThreaded);
        ComPtr<IBaseFilter> another;
        made = factory->CreateInstance(nullptr, IID_IBaseFilter, another.OutVoid());
        another.Reset();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        PumpMessages(50);  // the faulting ticks go on meanwhile
    }
    hosttest::Probe().faultInIdle.store(false);
    if (!done.load()) {
        other.detach();  // stuck for good; the process ends with it
        FAIL() << "creating and releasing a filter on another thread hung";
    }
    other.join();
    EXPECT_EQ(made.load(), S_OK);
    EXPECT_GT(hosttest::Probe().idleFaults.load(), 2) << "the editor's idle calls went on";
    EXPECT_EQ(page->Deactivate(), S_OK);
    page.Reset();
    filter.Reset();
}

// ---------------------------------------------------------------------------------------------
// An effect whose texts are longer than any field (fx_long_texts: 47 and 255 characters, and the
// whole 256-byte buffer without a terminator). Run with the heap checks: every field it is shown
// in keeps what fits.

class LongTextsPage : public PageTest {
protected:
    LongTextsPage() : PageTest(hosttest::FixturePath("fx_long_texts"), "fx_long_texts.dll", 300, 100) {}
};

TEST_F(LongTextsPage, EveryFieldKeepsWhatFitsOfLongTexts)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IMediaParams> params = filter.As<IMediaParams>();
    ComPtr<IMediaParamInfo> info = filter.As<IMediaParamInfo>();
    ASSERT_TRUE(params);
    ASSERT_TRUE(info);
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());  // the panel's rows: every name, label and display
    for (DWORD index = 0; index < 3; ++index) {
        EXPECT_EQ(params->SetParam(index, 0.25F * static_cast<float>(index + 1)), S_OK);
    }
    PumpMessages(100);  // the displays fetched again
    SaveWindowPicture(Frame(), "long_texts_panel");

    for (DWORD index = 0; index < 3; ++index) {
        MP_PARAMINFO about = {};
        ASSERT_EQ(info->GetParamInfo(index, &about), S_OK);
        EXPECT_EQ(std::wcslen(about.szLabel), 31U) << index;
        EXPECT_EQ(std::wcslen(about.szUnitText), 31U) << index;
        EXPECT_EQ(about.szLabel[0], L'N');
        WCHAR* text = nullptr;
        ASSERT_EQ(info->GetParamText(index, &text), S_OK);
        EXPECT_EQ(std::wcslen(text), 31U) << index;
        EXPECT_EQ(std::wcslen(text + 32), 31U) << index;
        CoTaskMemFree(text);
    }
    // The state stream writes every program's name, cut to its field.
    ComPtr<IPersistStream> persist = filter.As<IPersistStream>();
    ASSERT_TRUE(persist);
    IStream* raw = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &raw), S_OK);
    ComPtr<IStream> stream = ComPtr<IStream>::Attach(raw);
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    PumpMessages(30);
    EXPECT_EQ(page->Deactivate(), S_OK);
    page.Reset();
    filter.Reset();
}

// ---------------------------------------------------------------------------------------------
// The strip on a wide page, a long program name, and dialogs owned by the page.

class WidePanelPage : public PageTest {
protected:
    WidePanelPage() : PageTest(hosttest::FixturePath("fx_working"), "fx_working.dll", 600, 100)
    {
        frameWidth = 640;
    }
};

TEST_F(WidePanelPage, TheStripSpansThePageAndClipsALongName)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    ASSERT_TRUE(Strip());
    PumpMessages(30);
    const Picture shortName = TakePicture(Strip());
    ModalDriver driver({{kDialogClass, "Program name", [](HWND dialog) {
                             TypeInto(dialog, 1002, "WWWWWWWWWWWWWWWWWWWWWWWWWWW");
                             PressButton(dialog, IDOK);
                         }}});
    MouseDown(Strip(), 230, 12);
    MouseUp(Strip(), 230, 12);
    ASSERT_TRUE(driver.Wait());
    PumpMessages(60);
    const Picture strip = TakePicture(Strip());
    ASSERT_EQ(strip.width, 600);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("wide_strip_long_name"));

    // The band goes on past the bitmap's 450 pixels, and its mark sits at the page's right end.
    for (int x : {460, 520, 570}) {
        EXPECT_EQ(strip.At(x, 13), strip.At(300, 13)) << "x " << x;
    }
    EXPECT_EQ(strip.At(600 - 11, 12), kGreenMark);
    // The long name is written from x 73 and stops before the field's arrow: from x 200 on, the
    // strip is as it was with the short name.
    int inkInName = 0;
    for (int y = 0; y < kStripHeight; ++y) {
        for (int x = 73; x < 200; ++x) {
            inkInName += strip.At(x, y) != shortName.At(x, y) ? 1 : 0;
        }
        for (int x = 200; x < 600; ++x) {
            ASSERT_EQ(strip.At(x, y), shortName.At(x, y)) << "the name spills over at " << x << ", " << y;
        }
    }
    EXPECT_GT(inkInName, 50) << "the name is there";
    EXPECT_EQ(page->Deactivate(), S_OK);
}

class DialogPage : public PageTest {
protected:
    DialogPage() : PageTest(hosttest::FixturePath("fx_working"), "fx_working.dll", 240, 100) {}
};

TEST_F(DialogPage, FileDialogsAndMessagesAreOwnedByThePageAndComeOneAtATime)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    const std::string junk = folder->Folder() + "\\junk.fxp";
    std::FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("not a preset at all", file);
    std::fclose(file);

    HWND strip = Strip();
    HWND dialogOwner = nullptr;
    bool frameEnabled = true;
    bool secondMenu = false;
    HWND messageOwner = nullptr;
    std::string message;
    ModalDriver driver({{kMenuClass, "", [](HWND menu) { ChooseMenuEntry(menu, 0); }},
                        {kDialogClass, "Load VST Preset...",
                         [&](HWND dialog) {
                             dialogOwner = GetWindow(dialog, GW_OWNER);
                             frameEnabled = IsWindowEnabled(dialogOwner) != FALSE;
                             // A click that still reaches the strip opens nothing more.
                             PostMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 12));
                             PostMessageA(strip, WM_LBUTTONUP, 0, MAKELPARAM(40, 12));
                             Sleep(500);
                             secondMenu = FindWindowA(kMenuClass, nullptr) != nullptr &&
                                          IsWindowVisible(FindWindowA(kMenuClass, nullptr));
                             EXPECT_TRUE(SaveWindowPicture(dialog, "load_preset_dialog"));
                             ChooseFileName(dialog, junk);
                         }},
                        {kDialogClass, "", [&](HWND box) {
                             messageOwner = GetWindow(box, GW_OWNER);
                             message = MessageText(box);
                             EXPECT_TRUE(SaveWindowPicture(box, "preset_refused_message"));
                             PressButton(box, IDOK);
                         }}});
    MouseDown(strip, 40, 12);
    MouseUp(strip, 40, 12);
    ASSERT_TRUE(driver.Wait());
    EXPECT_EQ(dialogOwner, frame->Handle()) << "the file dialog belongs to the page's window";
    EXPECT_FALSE(frameEnabled) << "which waits for it";
    EXPECT_FALSE(secondMenu) << "one menu or dialog at a time";
    EXPECT_EQ(messageOwner, frame->Handle()) << "the file's complaint opens over the page: " << message;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// A save that fails (the chosen file is held open by another program, so it cannot be replaced)
// says so over the page, with the system's reason, and leaves the file as it was.
TEST_F(DialogPage, AFailedSaveSaysWhy)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    const std::string kept = folder->Folder() + "\\kept.fxb";
    std::FILE* file = std::fopen(kept.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("an older bank", file);
    std::fclose(file);
    HANDLE holder =
        CreateFileA(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    std::string title;
    std::string message;
    HWND messageOwner = nullptr;
    ModalDriver driver(
        {{kMenuClass, "", [](HWND menu) { ChooseMenuEntry(menu, 3); }},
         {kDialogClass, "Save settings as...", [&](HWND dialog) { ChooseFileName(dialog, kept); }},
         {kDialogClass, "Save settings as...", [](HWND box) { PressButton(box, IDYES); }},
         {kDialogClass, "", [&](HWND box) {
              char caption[128] = {};
              GetWindowTextA(box, caption, sizeof caption);
              title = caption;
              messageOwner = GetWindow(box, GW_OWNER);
              message = MessageText(box);
              EXPECT_TRUE(SaveWindowPicture(box, "save_failed_message"));
              PressButton(box, IDOK);
          }}});
    MouseDown(Strip(), 40, 12);
    MouseUp(Strip(), 40, 12);
    ASSERT_TRUE(driver.Wait()) << driver.StepsDone() << " steps done";
    EXPECT_EQ(title, "Dravlin Error");
    EXPECT_EQ(messageOwner, frame->Handle());
    EXPECT_NE(message.find("could not be saved to " + kept), std::string::npos) << message;
    EXPECT_GT(message.size(), ("The settings could not be saved to " + kept + ".").size() + 4)
        << "the system's reason follows: " << message;
    CloseHandle(holder);
    file = std::fopen(kept.c_str(), "rb");
    ASSERT_TRUE(file);
    char bytes[32] = {};
    std::fread(bytes, 1, sizeof bytes - 1, file);
    std::fclose(file);
    EXPECT_STREQ(bytes, "an older bank");
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// A save where no temporary file can be made beside the chosen path (here a pipe, whose folder holds
// no files; as for a file in a folder without the right to create files) writes the file in place.
TEST(SettingsFile, WithoutRoomForATemporaryFileBesideItTheFileIsWrittenInPlace)
{
    hosttest::FreshProbe();
    plex::VstHost host(nullptr, false);
    host.LoadPlugin(hosttest::FixturePath("fx_working").c_str());
    ASSERT_TRUE(host.HasEffect());
    const std::string pipe = "\\\\.\\pipe\\plexwrap_settings_" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::vector<unsigned char> received;
    std::thread reader([&] {
        ConnectNamedPipe(server, nullptr);
        unsigned char buffer[512];
        DWORD got = 0;
        while (ReadFile(server, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            received.insert(received.end(), buffer, buffer + got);
        }
    });
    plex::WriteSettingsFile(host, &plex::VstHost::SavePreset, pipe.c_str());
    // Unblocks the reader when nothing connected.
    if (HANDLE client = CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        client != INVALID_HANDLE_VALUE) {
        CloseHandle(client);
    }
    reader.join();
    CloseHandle(server);
    ASSERT_EQ(received.size(), 56U + 4 * 4) << "a parameter preset of four values";
    EXPECT_EQ(std::string(received.begin(), received.begin() + 4), "CcnK");
}

// ---------------------------------------------------------------------------------------------
// An entry whose effect library is missing: the page tells why it is empty.

class MissingEffectPage : public PageTest {
protected:
    MissingEffectPage() : PageTest("", "missing_effect.dll", 300, 120) {}
};

TEST_F(MissingEffectPage, ThePageSaysTheEffectDidNotLoad)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ASSERT_TRUE(filter);
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    EXPECT_EQ(Frame(), nullptr);
    HWND notice = frame->Child("Static");
    ASSERT_TRUE(notice);
    char text[512] = {};
    GetWindowTextA(notice, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("The effect could not be loaded.\r\n", 0), 0U) << text;
    EXPECT_NE(std::string(text).find("missing_effect.dll"), std::string::npos) << text;
    PumpMessages(60);
    const Picture picture = TakePicture(notice);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("missing_effect_page"));
    int ink = 0;
    for (std::uint32_t pixel : picture.pixels) {
        ink += IsBlack(pixel) ? 1 : 0;
    }
    EXPECT_GT(ink, 30) << "the words are on the screen";
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(frame->Child("Static"), nullptr);
}

}  // namespace
}  // namespace plexwrap_test
