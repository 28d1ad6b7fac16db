// The property-page tests' fixture: a Plexwrap copy whose Plexwrap.ini wraps one effect, pages made
// by its page factory and linked to its filters, activated into a visible window; the DirectX host's
// capture sink as a recorder; and what the tests read off the screen.
#pragma once

#include <gtest/gtest.h>

#include <dshow.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "com_apartment.h"
#include "com_ptr.h"
#include "filter_interfaces.h"
#include "host_test_support.h"
#include "page_support.h"
#include "plexwrap_support.h"
#include "recording_capture_sink.h"

namespace plexwrap_test {

using plex::dshow::ComPtr;

const CLSID kFilterClass = {0x6F2C1D40, 0x1B2A, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
const CLSID kPageClass = {0x6F2C1D41, 0x1B2A, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};

constexpr int kRowHeight = 20;
constexpr int kStripHeight = 26;
constexpr RECT kPageRect = {8, 8, 408, 208};  // where the frame puts the page (its corner counts)
constexpr std::uint32_t kMint = Rgb(220, 241, 234);
constexpr std::uint32_t kCream = Rgb(249, 244, 211);
constexpr std::uint32_t kSlate = Rgb(62, 67, 88);
constexpr char kBankKey[] = "Software\\Quorvex\\Dravlin";

inline std::string IniFor(const std::string& dll, int editorWidth, int editorHeight)
{
    return "[Effect1]\r\nName=Page Test\r\nDll=" + dll +
           "\r\n"
           "FilterClsid={6F2C1D40-1B2A-4C3D-9E8F-102132435465}\r\n"
           "PageClsid={6F2C1D41-1B2A-4C3D-9E8F-102132435465}\r\n"
           "EditorWidth=" +
           std::to_string(editorWidth) + "\r\nEditorHeight=" + std::to_string(editorHeight) + "\r\n";
}

inline RECT WindowPlace(HWND window)
{
    RECT place = {};
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The value bar's width in a panel row, read from the screen: slate pixels from the track's start.
inline int BarWidth(const Picture& picture, int row)
{
    const int y = row * kRowHeight + 14;
    int x = 20;
    while (x < picture.width && picture.At(x, y) == kSlate) {
        ++x;
    }
    return x - 20;
}

// Pages of a Plexwrap copy whose Plexwrap.ini wraps one effect (a fixture from the host's tests or
// one of ours), activated into a visible window.
class PageTest : public ::testing::Test {
protected:
    // effectPath empty: the entry names dllName, which the folder does not have.
    PageTest(std::string effectPath, std::string dllName, int editorWidth, int editorHeight)
        : effectPath(std::move(effectPath)), dllName(std::move(dllName)), editorWidth(editorWidth),
          editorHeight(editorHeight)
    {
    }

    void SetUp() override
    {
        if (!hosttest::MessageCatcher::Available()) {
            GTEST_SKIP() << "windows need a display";
        }
        hosttest::FreshProbe();
        folder = std::make_unique<ModuleFolder>(IniFor(dllName, editorWidth, editorHeight));
        if (!effectPath.empty()) {
            ASSERT_TRUE(folder->Add(effectPath, dllName));
        }
        copy = std::make_unique<LoadedModule>(folder->ModulePath());
        ASSERT_TRUE(copy->Handle());
        frame = std::make_unique<PropertyFrame>(frameWidth, frameHeight);
    }

    void TearDown() override
    {
        frame.reset();
        if (copy) {
            EXPECT_EQ(copy->canUnloadNow(), S_OK) << "every filter, page and factory is gone";
        }
        copy.reset();
        folder.reset();
    }

    ComPtr<IClassFactory> Factory(const CLSID& clsid)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(copy->getClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
        return factory;
    }
    ComPtr<IBaseFilter> NewFilter()
    {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(Factory(kFilterClass)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()), S_OK);
        return filter;
    }
    // A page from the page factory, linked to filter when there is one.
    ComPtr<IPropertyPage> NewPage(IBaseFilter* filter)
    {
        ComPtr<IPropertyPage> page;
        EXPECT_EQ(Factory(kPageClass)->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid()), S_OK);
        if (page && filter) {
            IUnknown* objects[] = {filter};
            EXPECT_EQ(page->SetObjects(1, objects), S_OK);
        }
        return page;
    }
    void Activate(IPropertyPage* page, RECT rect = kPageRect)
    {
        ASSERT_EQ(page->Activate(frame->Handle(), &rect, TRUE), S_OK);
        PumpMessages(60);
    }
    HWND Frame() const { return frame->Child("VSTPWindowClass"); }
    HWND Strip() const { return frame->Child("PanelClass"); }
    bool FrameClassRegistered() const
    {
        WNDCLASSA info = {};
        return GetClassInfoA(copy->Handle(), "VSTPWindowClass", &info) != FALSE;
    }
    // A click on the strip at x, as the mouse gives it.
    void ClickStrip(int x)
    {
        MouseDown(Strip(), x, 12);
        MouseUp(Strip(), x, 12);
    }

    plex::dshow::ComApartment ole{plex::dshow::Apartment::Ole};
    std::string effectPath;
    std::string dllName;
    int editorWidth;
    int editorHeight;
    int frameWidth = 420;  // the property frame's client area
    int frameHeight = 300;
    std::unique_ptr<ModuleFolder> folder;
    std::unique_ptr<LoadedModule> copy;
    std::unique_ptr<PropertyFrame> frame;
};

// An effect with an editor of its own (fx_editor: it opens a static window into the given parent).
class EditorPage : public PageTest {
protected:
    EditorPage() : PageTest(hosttest::FixturePath("fx_editor"), "fx_editor.dll", 300, 120) {}
};

}  // namespace plexwrap_test
