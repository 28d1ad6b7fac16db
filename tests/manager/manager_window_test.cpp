// The manager's window, made from the program's own resources in this process: a folder scanned
// (each library probed by the built manager program, on the window's scanning thread), the list as
// the user sees it, an effect wrapped with the Wrap button, the scan's progress and its
// cancellation, and screenshots kept as build/screenshots/plexwrap-manager*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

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

std::string ControlText(HWND dialog, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Handles the window's messages until its scan has ended.
bool WaitForScan(HWND window, int timeoutMilliseconds)
{
    return plexwrap_test::PumpUntil([window] { return !plex::manager::ScanRunning(window); },
                                    timeoutMilliseconds);
}

// The probing processes (the manager program started by this process) still alive.
int ProbesAlive()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int alive = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        alive += entry.th32ParentProcessID == GetCurrentProcessId() &&
                         _stricmp(entry.szExeFile, "plexwrap-manager.exe") == 0
                     ? 1
                     : 0;
    }
    CloseHandle(snapshot);
    return alive;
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
    ASSERT_TRUE(WaitForScan(window, 120000));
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

// The scan runs on a thread of its own: the window goes on handling its messages, its bar and label
// show the library being probed (here one that hangs), the Scan button has become Cancel, and
// cancelling ends the hanging probe at once and lists what was probed until then. Closing the
// window during a scan ends the scan too, leaving no probing process behind.
TEST(ManagerWindow, ScansOnAThreadOfItsOwnShowsProgressAndCanBeCancelled)
{
    TempTree effects;
    manager_test::FillScanFolder(effects);
    plexwrap_test::ModuleFolder adapter;
    const plex::manager::WrapConfig config(adapter.ModulePath());
    HWND window = plex::manager::CreateManagerWindow(GetModuleHandleA(nullptr), config,
                                                     test::nativePath(KS_MANAGER), effects.Root());
    ASSERT_NE(window, nullptr);
    plex::manager::ScanInWindow(window);
    EXPECT_TRUE(plex::manager::ScanRunning(window)) << "the scan goes on while the window handles messages";
    EXPECT_EQ(ControlText(window, ids::kScan), "&Cancel");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, ids::kWrap)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, ids::kFolder)));

    // Caromel, Chorus and Crasher come first; Hanger.dll hangs for the probe's ten seconds.
    ASSERT_TRUE(plexwrap_test::PumpUntil(
        [window] { return Contains(ControlText(window, ids::kScanFile), "Hanger.dll"); }, 60000))
        << ControlText(window, ids::kScanFile);
    EXPECT_EQ(ControlText(window, ids::kScanFile), "4 of 11: Hanger.dll");
    HWND bar = GetDlgItem(window, ids::kScanProgress);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 3);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 11);
    EXPECT_TRUE(plexwrap_test::PumpUntil([] { return ProbesAlive() == 1; }, 5000)) << "the hanging probe";
    plexwrap_test::PumpMessages(300);
    EXPECT_TRUE(plexwrap_test::TakePicture(window).Save("plexwrap-manager-scanning"));

    Click(window, ids::kScan);
    // Well before the hanging probe's time limit.
    ASSERT_TRUE(WaitForScan(window, 5000));
    EXPECT_EQ(ProbesAlive(), 0);
    EXPECT_EQ(ControlText(window, ids::kScanFile), "Cancelled after 3 of 11 libraries");
    EXPECT_TRUE(Contains(ReportText(window), "The scan was cancelled after 3 of 11 libraries"))
        << ReportText(window);
    HWND list = GetDlgItem(window, ids::kEffects);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Cell(list, RowOf(list, "Chorus.dll"), 0), "Thirdparty Chorus");
    EXPECT_EQ(RowOf(list, "Hanger.dll"), -1);
    EXPECT_EQ(ControlText(window, ids::kScan), "S&can");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ids::kWrap)));

    // Closed in the middle of a scan.
    plex::manager::ScanInWindow(window);
    ASSERT_TRUE(plexwrap_test::PumpUntil(
        [window] { return Contains(ControlText(window, ids::kScanFile), "Hanger.dll"); }, 60000));
    DestroyWindow(window);
    EXPECT_EQ(ProbesAlive(), 0);
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

}  // namespace
