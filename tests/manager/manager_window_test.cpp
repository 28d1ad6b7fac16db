// The manager's window, made from the program's own resources in this process: a folder scanned
// (each library probed by the built manager program), the list as the user sees it, an effect
// wrapped with the Wrap button, and a screenshot kept as build/screenshots/plexwrap-manager.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "manager_resources.h"
#include "manager_support.h"
#include "manager_window.h"
#include "page_support.h"
#include "plexwrap_support.h"
#include "plugin_library.h"

namespace {

namespace ids = plex::manager::resources;
using manager_test::Contains;
using manager_test::ReadFileText;
using manager_test::TempTree;

std::string Cell(HWND list, int row, int column)
{
    char text[512] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

int RowOf(HWND list, const std::string& fileName)
{
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        if (Cell(list, row, 5) == fileName) {
            return row;
        }
    }
    return -1;
}

void Select(HWND list, int row)
{
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

std::string ReportText(HWND dialog)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, ids::kReport, text, sizeof text);
    return text;
}

void Click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST(ManagerWindow, ScansWrapsAndShowsTheEffects)
{
    TempTree effects;
    manager_test::FillScanFolder(effects);
    const std::string ini =
        "; the studio's adapter\r\n[Effect1]\r\nName=Plex Tremolo\r\nDll=" + effects.Root() +
        "\\KSTremolo.dll\r\n";
    plexwrap_test::ModuleFolder adapter(ini);

    const plex::manager::WrapConfig config(adapter.ModulePath());
    HWND window = plex::manager::CreateManagerWindow(GetModuleHandleA(nullptr), config,
                                                     test::nativePath(KS_MANAGER), effects.Root());
    ASSERT_NE(window, nullptr);
    plex::manager::ScanInWindow(window);
    plexwrap_test::PumpMessages(300);

    HWND list = GetDlgItem(window, ids::kEffects);
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 11);
    const struct {
        const char* file;
        const char* name;
        const char* id;
        const char* io;
        const char* editor;
        const char* directX;
    } rows[] = {
        {"KSTremolo.dll", "KSTremolo", "7254534B (KSTr)", "2/2", "no", "wrapped as Plex Tremolo"},
        {"Vorlune.dll", "Vorlune", "525A5453 (STZR)", "2/2", "no", "-"},
        {"Chorus.dll", "Thirdparty Chorus", "68635054 (TPch)", "1/2", "yes", "-"},
        {"Crasher.dll", "Crasher.dll", "", "", "", "skipped: crashed while it was loaded (code C0000005)"},
        {"Readme.dll", "Readme.dll", "", "", "", "skipped: not a Windows library"},
        {"Hanger.dll", "Hanger.dll", "", "", "",
         "skipped: did not finish loading within 10 seconds (it hangs)"},
    };
    for (const auto& expected : rows) {
        SCOPED_TRACE(expected.file);
        const int row = RowOf(list, expected.file);
        ASSERT_GE(row, 0);
        EXPECT_EQ(Cell(list, row, 0), expected.name);
        EXPECT_EQ(Cell(list, row, 1), expected.id);
        EXPECT_EQ(Cell(list, row, 2), expected.io);
        EXPECT_EQ(Cell(list, row, 3), expected.editor);
        EXPECT_EQ(Cell(list, row, 4), expected.directX);
    }

    // A skipped library, selected, tells its whole reason below the list.
    Select(list, RowOf(list, "Crasher.dll"));
    EXPECT_TRUE(
        Contains(ReportText(window), "Crasher.dll is skipped: crashed while it was loaded (code C0000005)."))
        << ReportText(window);

    // Wrapping the selected effect writes its entry and shows it in the list.
    const int chorus = RowOf(list, "Chorus.dll");
    Select(list, chorus);
    EXPECT_TRUE(Contains(ReportText(window), "is not offered to DirectX hosts")) << ReportText(window);
    Click(window, ids::kWrap);
    EXPECT_EQ(Cell(list, chorus, 4), "wrapped as Thirdparty Chorus");
    const std::string written = ReadFileText(adapter.Folder() + "\\Plexwrap.ini");
    EXPECT_EQ(written.rfind(ini, 0), 0u) << "the file's own lines stay first, as they were";
    EXPECT_TRUE(Contains(written,
                         "[Effect2]\r\nName=Thirdparty Chorus\r\nDll=" + effects.Root() + "\\Chorus.dll\r\n"))
        << written;
    EXPECT_TRUE(Contains(ReportText(window), "added [Effect2] \"Thirdparty Chorus\"")) << ReportText(window);

    plexwrap_test::PumpMessages(300);
    const plexwrap_test::Picture picture = plexwrap_test::TakePicture(window);
    EXPECT_GT(picture.width, 400);
    EXPECT_TRUE(picture.Save("plexwrap-manager"));

    DestroyWindow(window);
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the window's own end of its loop
}

}  // namespace
