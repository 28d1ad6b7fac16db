// The property page with real windows: pages made by the page factory of a loaded Plexwrap copy,
// linked to filters, activated into a visible window; the parameter panel driven with the mouse,
// an effect's own editor inside the frame with its idle calls, the strip's menus and the rename and
// file dialogs answered as a user answers them, and screenshots of the page under build/screenshots.
#include <gtest/gtest.h>

#include <dshow.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "class_id.h"
#include "derived_class_id.h"
#include "page_fixture.h"
#include "process_windows.h"

namespace plexwrap_test {
namespace {

// ---------------------------------------------------------------------------------------------
// An effect without an editor: the parameter panel (fx_working: 4 parameters, 3 programs; program
// p holds (p + 1) / 100 + i / 10 for parameter i).

class PanelPage : public PageTest {
protected:
    // The fixture effect has a 240 by 100 panel; the size and placement checks below expect
    // exactly these two numbers back.
    PanelPage() : PageTest(hosttest::FixturePath("fx_working"), "fx_working.dll", 240, 100) {}

    // Values are read from the loaded effect through the probe, so the checks see what the effect
    // holds, not what the panel draws.
    AEffect* Effect() const { return hosttest::Probe().effect; }
    float Value(std::int32_t index) const { return Effect()->getParameter(Effect(), index); }
    std::int32_t CurrentProgram() const
    {
        // effGetProgram returns the program index as the dispatcher's return value; with three
        // programs it fits easily in 32 bits.
        return static_cast<std::int32_t>(Effect()->dispatcher(Effect(), effGetProgram, 0, 0, nullptr, 0.0F));
    }
    std::string ProgramName() const
    {
        // The buffer is zeroed first, so if the effect writes no name the result is an empty
        // string rather than leftover stack bytes.
        char name[64] = {};
        Effect()->dispatcher(Effect(), effGetProgramName, 0, 0, name, 0.0F);
        return name;
    }
    // Collects, in call order, the value of every setParameter the fixture logged. Callers
    // subtract a baseline count taken before a drag, so calls made during activation are not
    // counted.
    std::vector<float> SetParameterValues() const
    {
        std::vector<float> values;
        for (const fixture::LogEntry& entry : hosttest::Log()) {
            if (entry.code == fixture::kLogSetParameter) {
                values.push_back(entry.opt);
            }
        }
        return values;
    }
};

// The fx_working fixture is activated twice in a row, so this test shows that a page can be
// activated again after Deactivate and lays out the same frame and strip each time.
TEST_F(PanelPage, ActivationPlacesThePanelAndTheStripAndDeactivationRemovesThem)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    // The page asks for the panel's height plus the strip's height, because the strip sits
    // directly under the panel.
    const SIZE size = PageSize(page.Get());
    EXPECT_EQ(size.cx, 240);
    EXPECT_EQ(size.cy, 100 + kStripHeight) << "the page has room for the strip below the panel";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Activate(page.Get());
        ASSERT_TRUE(Frame());
        const RECT framePlace = WindowPlace(Frame());
        // The frame takes the page rectangle's top-left corner at panel size; the strip starts 100
        // pixels lower with the same width.
        EXPECT_EQ(framePlace.left, kPageRect.left);
        EXPECT_EQ(framePlace.top, kPageRect.top);
        EXPECT_EQ(framePlace.right - framePlace.left, 240);
        EXPECT_EQ(framePlace.bottom - framePlace.top, 100);
        EXPECT_EQ(FindWindowExA(Frame(), nullptr, "TmpWindowClass", nullptr), nullptr) << "no editor window";
        ASSERT_TRUE(Strip());
        const RECT stripPlace = WindowPlace(Strip());
        EXPECT_EQ(stripPlace.left, kPageRect.left);
        EXPECT_EQ(stripPlace.top, kPageRect.top + 100);
        EXPECT_EQ(stripPlace.right - stripPlace.left, 240);
        EXPECT_EQ(stripPlace.bottom - stripPlace.top, kStripHeight);

        // Four rows of the mint row bitmap, the empty space below them untouched.
        const Picture panel = TakePicture(Frame());
        // y = row * kRowHeight + 5 lies inside each row. Column 5 falls on the row bitmap and
        // column 0 on its border.
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(panel.At(5, row * kRowHeight + 5), kMint) << "row " << row;
            EXPECT_EQ(panel.At(0, row * kRowHeight + 5), kSlate) << "border of row " << row;
        }
        // The bar is the value times 200 pixels. Row 3 of program 0 holds 0.01 + 0.3 = 0.31, and
        // 0.31 * 200 = 62.
        EXPECT_EQ(BarWidth(panel, 0), 2) << "0.01 of 200 pixels";
        EXPECT_EQ(BarWidth(panel, 3), 62);
        // Only the first round saves the screenshot, so the second pass does not overwrite it.
        if (round == 0) {
            EXPECT_TRUE(TakePicture(frame->Handle()).Save("panel_page"));
        }

        ASSERT_EQ(page->Deactivate(), S_OK);
        // Destroying the windows can leave messages queued, so they are pumped before checking
        // that both windows are gone.
        PumpMessages(20);
        EXPECT_EQ(Frame(), nullptr);
        EXPECT_EQ(Strip(), nullptr);
    }

    // The frame's own close command ends the panel as Deactivate does.
    Activate(page.Get());
    ASSERT_TRUE(Frame());
    // SendMessageA returns only after the frame has handled the close, so Frame() can be checked
    // at once without pumping.
    SendMessageA(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_FALSE(FrameClassRegistered());
    // Deactivate still succeeds after the frame closed itself, and it is this call that removes
    // the strip.
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(Strip(), nullptr);
    page.Reset();
    filter.Reset();
}

// One group of mouse moves: steps moves of stepPixels each, rightwards when positive.
struct DragCase {
    const char* name;
    int steps;
    int stepPixels;
    float expected;  // the value after the case, each case going on from the one before
};

TEST_F(PanelPage, HorizontalDragsChangeTheSelectedRowAndReachTheCaptureSink)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    test::RecordingCaptureSink sink;
    // The sink records each begin, change and end note the filter reports. It is unhooked at the
    // end so the filter keeps no pointer to this stack object.
    ASSERT_EQ(filter.As<ISetCaptureSink>()->SetCaptureSink(&sink), S_OK);
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);

    // The baseline leaves out setParameter calls made before the drag, such as those during
    // activation.
    const std::size_t baseline = SetParameterValues().size();
    int x = 120;
    // y = 25 lies in row 1. Starting at x = 120 leaves room to drag both ways.
    MouseDown(panel, x, 25);  // row 1
    PumpMessages(30);
    const Picture pressed = TakePicture(panel);
    EXPECT_EQ(pressed.At(5, 25), kCream) << "the pressed row turns to the selected look";
    EXPECT_EQ(pressed.At(5, 5), kMint);
    EXPECT_EQ(pressed.At(5, 45), kMint);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("panel_dragging"));

    // Worked through: row 1 of program 0 starts at 0.01 + 0.1 = 0.11, and 200 pixels span the
    // whole range. So 50 pixels add 0.25, giving 0.36. A single move of 100 pixels or more either
    // way is dropped. 99 pixels add 0.495, giving 0.855. 800 pixels clamp to 1, then to 0, and 10
    // pixels back right give 0.05.
    const DragCase cases[] = {
        {"50 pixels right in small steps add a quarter", 5, 10, 0.11F + 0.25F},
        {"a jump of 150 pixels is ignored", 1, 150, 0.36F},
        {"a jump of exactly 100 pixels is ignored", 1, -100, 0.36F},
        {"99 pixels count", 1, 99, 0.36F + 0.495F},
        {"800 pixels right stop at 1", 40, 20, 1.0F},
        {"800 pixels left stop at 0", 40, -20, 0.0F},
        {"a step back right from 0", 2, 5, 0.05F},
    };
    // Moving the cursor may bring a move message of the system's own besides the posted one; each
    // sets the parameter, and a second one at the same place changes nothing.
    std::size_t sets = SetParameterValues().size() - baseline;
    for (const DragCase& drag : cases) {
        SCOPED_TRACE(drag.name);
        // x is never reset, so each case goes on from where the cursor ended in the case before.
        for (int step = 0; step < drag.steps; ++step) {
            x += drag.stepPixels;
            MouseMove(panel, x, 25);
        }
        EXPECT_NEAR(Value(1), drag.expected, 1e-5F);
        const std::vector<float> sent = SetParameterValues();
        // This is a lower bound because the system may add its own move message to the posted one,
        // and that also logs a set.
        ASSERT_GE(sent.size() - baseline, sets + static_cast<std::size_t>(drag.steps))
            << "every mouse move of a drag sets the parameter, changed or not";
        sets = sent.size() - baseline;
        // The last value sent equals the effect's value, so the panel sends exactly the value it
        // has computed.
        EXPECT_NEAR(sent.back(), Value(1), 1e-6F);
    }
    EXPECT_FLOAT_EQ(Value(0), 0.01F) << "other rows keep their values";

    // Releasing the button deselects the row; a move after the release must send nothing.
    MouseUp(panel, x, 25);
    PumpMessages(30);
    EXPECT_EQ(TakePicture(panel).At(5, 25), kMint) << "released";
    MouseMove(panel, x + 30, 25);
    EXPECT_EQ(SetParameterValues().size() - baseline, sets) << "moving without a press changes nothing";

    // Every change reached the sink inside a capture of parameter 1; a capture ends five idle ticks
    // after its last change (a slow moment during the drag may end one early, and the next move
    // begins a new one).
    ASSERT_TRUE(PumpUntil([&] { return !sink.notes.empty() && sink.notes.back().kind == 'E'; }, 3000));
    std::size_t changes = 0;
    bool open = false;
    // 'B' opens a capture, 'E' closes it, and any other kind is a change. Captures must not nest,
    // and the count of changes must equal the setParameter calls made during the drag.
    for (const hosttest::CaptureNote& note : sink.notes) {
        EXPECT_EQ(note.index, 1);
        if (note.kind == 'B') {
            EXPECT_FALSE(open) << "a capture begins when none is open";
            open = true;
        } else if (note.kind == 'E') {
            EXPECT_TRUE(open);
            open = false;
        } else {
            EXPECT_TRUE(open) << "changes come inside a capture";
            ++changes;
        }
    }
    EXPECT_EQ(changes, sets);
    EXPECT_FALSE(open) << "the last capture ended";
    ASSERT_GE(sink.notes.size(), 2U);
    // The last note is the 'E', so the note before it is the final change: 0.05 from the last
    // case.
    EXPECT_NEAR(sink.notes[sink.notes.size() - 2].value, 0.05F, 1e-5F);

    const Picture after = TakePicture(panel);
    // 0.05 * 200 = 10 pixels.
    EXPECT_EQ(BarWidth(after, 1), 10) << "the bar follows the value";

    // A press below the last row (rows end at y = 80) selects nothing.
    MouseDown(panel, 120, 85);
    MouseMove(panel, 150, 85);
    MouseUp(panel, 150, 85);
    EXPECT_EQ(SetParameterValues().size() - baseline, sets);

    EXPECT_EQ(page->Deactivate(), S_OK);
    // The sink is detached before it goes out of scope.
    EXPECT_EQ(filter.As<ISetCaptureSink>()->SetCaptureSink(nullptr), S_OK);
}

TEST_F(PanelPage, ProgramMenuListsAndSelectsProgramsAndThePanelFollows)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    ASSERT_TRUE(Strip());

    std::vector<std::string> entries;
    std::vector<UINT> commands;
    std::vector<bool> checks;
    // The menu is modal while the strip click is handled, so it is answered from the driver.
    // Entries, commands and checks are read before choosing, because choosing closes the menu.
    // Position 2 is the third entry.
    ModalDriver driver({{kMenuClass, "", [&](HWND menu) {
                             entries = MenuEntries(menu);
                             commands = MenuCommands(menu);
                             checks = MenuChecks(menu);
                             EXPECT_TRUE(TakePicture(menu).Save("panel_program_menu"));
                             ChooseMenuEntry(menu, 2);
                         }}});
    // x = 100 on the strip opens the program menu.
    ClickStrip(100);
    ASSERT_TRUE(driver.Wait());
    // Each entry is the program number counted from 1 plus the program's name. Command ids also
    // count from 1, so the third entry selects program 2.
    EXPECT_EQ(entries, (std::vector<std::string>{"1: Fixture 0", "2: Fixture 1", "3: Fixture 2"}))
        << "each program with its number";
    EXPECT_EQ(commands, (std::vector<UINT>{1, 2, 3}));
    EXPECT_EQ(checks, (std::vector<bool>{true, false, false})) << "the current program is checked";
    EXPECT_EQ(CurrentProgram(), 2) << "the third entry selects program 2";

    // Pumping lets the panel repaint with program 2's values before the picture is taken.
    PumpMessages(60);
    const Picture panel = TakePicture(Frame());
    // Program 2 holds 0.03 + i / 10, times 200 pixels.
    const int expectedWidths[] = {6, 26, 46, 66};  // 0.03, 0.13, 0.23 and 0.33 of 200 pixels
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(BarWidth(panel, row), expectedWidths[row]) << "row " << row;
    }
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("panel_program_2"));
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// How the rename dialog is left, and what becomes of the name.
struct RenameCase {
    const char* name;
    // Closes the dialog in one particular way after the text has been typed.
    std::function<void(HWND)> leave;
    bool applied;
};

TEST_F(PanelPage, RenameDialogAppliesOkAndCancelsOnEscapeAndTheCloseBox)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());

    // Keys go to edit control 1002. WM_KEYDOWN carries a repeat count of 1. The key-up lParam also
    // sets bits 30 and 31, the previous-state and transition flags the system sets on a release.
    const auto pressKey = [](HWND dialog, WPARAM key) {
        HWND edit = GetDlgItem(dialog, 1002);
        PostMessageA(edit, WM_KEYDOWN, key, 1);
        PostMessageA(edit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001U));
    };
    const RenameCase cases[] = {
        {"Escape", [&](HWND dialog) { pressKey(dialog, VK_ESCAPE); }, false},
        {"the close box", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"Alt+F4", [](HWND dialog) { PostMessageA(dialog, WM_SYSKEYDOWN, VK_F4, 1 << 29); }, false},
        {"OK", [](HWND dialog) { PressButton(dialog, IDOK); }, true},
        {"Enter", [&](HWND dialog) { pressKey(dialog, VK_RETURN); }, true},
    };
    // expected starts as the current name and changes only in applied cases, so each cancelled
    // round must leave the previous round's result in place.
    std::string expected = ProgramName();
    int round = 0;
    for (const RenameCase& rename : cases) {
        SCOPED_TRACE(rename.name);
        // ++round makes every typed name different, so an applied round cannot pass just by
        // matching an earlier name. Each typed name is also longer than 23 characters.
        const std::string typed = "Warm pad " + std::to_string(++round) + " with a long tail and more";
        std::string shownName;
        HWND owner = nullptr;
        // The step matches the dialog by its class and its title.
        ModalDriver driver({{kDialogClass, "Program name", [&](HWND dialog) {
                                 shownName = ControlText(dialog, 1002);
                                 owner = GetWindow(dialog, GW_OWNER);
                                 TypeInto(dialog, 1002, typed);
                                 // round is already 1 during the first dialog, so only the Escape
                                 // dialog is photographed.
                                 if (round == 1) {
                                     EXPECT_TRUE(SaveWindowPicture(dialog, "rename_dialog"));
                                 }
                                 rename.leave(dialog);
                             }}});
        // x = 230 on the strip opens the rename dialog.
        ClickStrip(230);
        ASSERT_TRUE(driver.Wait()) << "the dialog closed";
        EXPECT_EQ(shownName, expected);
        EXPECT_EQ(owner, frame->Handle()) << "owned by the page's top-level window";
        if (rename.applied) {
            // The stored name keeps only the first 23 characters of what was typed.
            expected = typed.substr(0, 23);
        }
        EXPECT_EQ(ProgramName(), expected);
    }
    PumpMessages(60);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("panel_renamed"));
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST_F(PanelPage, StripOfAnUnlinkedPageShowsNoMenu)
{
    // The page is made without a filter: it gets a strip but no frame.
    ComPtr<IPropertyPage> page = NewPage(nullptr);
    Activate(page.Get());
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_TRUE(Strip());
    PumpMessages(30);
    EXPECT_EQ(TakePicture(Strip()).At(150, 6), kMint) << "the strip's background is drawn all the same";
    // The watcher dismisses any menu that does appear within 1500 ms, so a failure cannot hang the
    // test. StepsDone counts how many menus were seen.
    ModalDriver watcher({{kMenuClass, "", [](HWND menu) { DismissMenu(menu); }}}, 1500);
    // These are the file menu, program menu and rename positions used by the other tests.
    for (int x : {40, 100, 230}) {
        ClickStrip(x);
    }
    // When no menu appears, Wait runs out its time; StepsDone decides the result.
    watcher.Wait();
    EXPECT_EQ(watcher.StepsDone(), 0);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST_F(PanelPage, ReleasingAnActivePageTakesItsStripAlong)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    ASSERT_TRUE(Strip());
    HWND strip = Strip();
    // The last reference is dropped while the page is still active.
    page.Reset();  // without Deactivate
    EXPECT_FALSE(IsWindow(strip)) << "no strip is left pointing at a released page";
    // The repaint and pump give any message still aimed at the released page a chance to arrive
    // now.
    InvalidateRect(frame->Handle(), nullptr, TRUE);
    PumpMessages(30);
    EXPECT_EQ(Frame(), nullptr) << "the page's editor closed with it";

    // The filter knows its editor is closed: the next page shows it.
    ComPtr<IPropertyPage> next = NewPage(filter.Get());
    Activate(next.Get());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(next->Deactivate(), S_OK);
    next.Reset();
    filter.Reset();
    EXPECT_EQ(Frame(), nullptr);
}

// The HKLM key of BankPath in the test's prefix: present or absent as a test needs it.
class BankPathKey {
public:
    // The key is deleted first so leftovers from an earlier run don't count, then created empty
    // when wanted. The return values of the registry calls are not checked.
    explicit BankPathKey(bool present)
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kBankKey);
        if (present) {
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, kBankKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
            RegCloseKey(key);
        }
    }
    // The key is removed whichever way it was built, so a folder stored during a test does not
    // reach later tests.
    ~BankPathKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kBankKey); }
    BankPathKey(const BankPathKey&) = delete;
    BankPathKey& operator=(const BankPathKey&) = delete;

    static bool Exists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBankKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }
    static std::string Value()
    {
        // size is one byte short of the buffer, so a value that fills the buffer still ends in a
        // zero. A missing key returns an empty string, and a missing value leaves the buffer
        // zeroed, which also gives an empty string.
        char text[300] = {};
        DWORD size = sizeof text - 1;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBankKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return {};
        }
        RegQueryValueExA(key, "BankPath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return text;
    }
};

// Returns up to bytes leading bytes of the file. The result is empty when the file cannot be
// opened and shorter when the file is shorter, so a missing file and an empty file look the same.
std::string FileStart(const std::string& path, std::size_t bytes)
{
    std::string start(bytes, '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    // The string is cut to the number of bytes actually read.
    start.resize(std::fread(start.data(), 1, bytes, file));
    std::fclose(file);
    return start;
}

class FileMenuPage : public PanelPage {
protected:
    // Chooses entry position of the file menu, then answers the file dialog titled title with name,
    // and then, when given, a question of the same title with answer.
    bool RunFileCommand(int position, const char* title, const std::string& name,
                        ModalDriver::Action answer = nullptr)
    {
        // Both are filled inside the menu step and checked after Wait, once the menu is gone.
        std::vector<std::string> entries;
        std::vector<UINT> commands;
        // The steps run in order: the menu, then the file dialog, then an optional question with
        // the same title.
        std::vector<ModalDriver::Step> steps = {{kMenuClass, "",
                                                 [&](HWND menu) {
                                                     entries = MenuEntries(menu);
                                                     commands = MenuCommands(menu);
                                                     ChooseMenuEntry(menu, position);
                                                 }},
                                                {kDialogClass, title, [&](HWND dialog) {
                                                     // Ownership is checked while the dialog exists;
                                                     // after Wait it is gone.
                                                     EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame->Handle())
                                                         << "owned by the page's top-level window";
                                                     ChooseFileName(dialog, name);
                                                 }}};
        if (answer) {
            steps.push_back({kDialogClass, title, answer});
        }
        ModalDriver driver(std::move(steps));
        // x = 40 on the strip opens the file menu.
        ClickStrip(40);
        const bool answered = driver.Wait();
        EXPECT_EQ(entries, (std::vector<std::string>{"Load Preset...", "Save Preset...", "Load Bank...",
                                                     "Save Bank..."}));
        EXPECT_EQ(commands, (std::vector<UINT>{1, 2, 3, 4}));
        // Pumping lets the chosen command finish before the caller checks files and values.
        PumpMessages(30);
        return answered;
    }
    // The module's throwaway folder, which takes its files with it.
    std::string Sounds() const { return folder->Folder(); }
};

TEST_F(FileMenuPage, PresetsAndBanksAreSavedAndLoadedAndTheirFolderIsRemembered)
{
    // With the key present, a save stores its folder under BankPath.
    BankPathKey key(true);
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());

    // Position 1 is Save Preset. The name has no extension.
    ASSERT_TRUE(RunFileCommand(1, "Save settings as...", Sounds() + "\\piano"));
    // The first four bytes show that ".fxp" was appended to the bare name.
    EXPECT_EQ(FileStart(Sounds() + "\\piano.fxp", 4), "CcnK") << "the extension is added";
    EXPECT_EQ(BankPathKey::Value(), Sounds()) << "the folder is remembered, without a trailing backslash";
    // A name with the extension keeps it; the existing file is replaced only when agreed to.
    std::string question;
    HWND questionOwner = nullptr;
    // Parameter 1 is set to 0.5 before this save so that the loaded values later show which save
    // reached the file.
    Effect()->setParameter(Effect(), 1, 0.5F);
    ASSERT_TRUE(RunFileCommand(1, "Save settings as...", Sounds() + "\\PIANO.FXP", [&](HWND box) {
        question = MessageText(box);
        questionOwner = GetWindow(box, GW_OWNER);
        EXPECT_TRUE(SaveWindowPicture(box, "replace_question"));
        // Yes replaces the file, which now holds 0.5.
        PressButton(box, IDYES);
    }));
    EXPECT_EQ(question, Sounds() + "\\PIANO.FXP already exists.\nDo you want to replace it?");
    EXPECT_EQ(questionOwner, frame->Handle());
    // The upper-case ".FXP" counts as the extension, and the name refers to the same piano.fxp
    // file as before.
    EXPECT_EQ(FileStart(Sounds() + "\\piano.fxp.fxp", 4), "") << "no second extension";
    // The save with 0.7 is declined with No, so the file keeps 0.5.
    Effect()->setParameter(Effect(), 1, 0.7F);
    ASSERT_TRUE(RunFileCommand(1, "Save settings as...", Sounds() + "\\piano.fxp",
                               [](HWND box) { PressButton(box, IDNO); }));

    // The preset holds program 0's values; loading it by its bare name works only in the remembered
    // folder, where the dialog starts.
    Effect()->setParameter(Effect(), 0, 0.9F);
    // The bare name is found because the dialog starts in the remembered folder.
    ASSERT_TRUE(RunFileCommand(0, "Load VST Preset...", "piano.fxp"));
    EXPECT_FLOAT_EQ(Value(0), 0.01F);
    EXPECT_FLOAT_EQ(Value(1), 0.5F) << "replaced once, then kept";

    // Position 3 is Save Bank.
    ASSERT_TRUE(RunFileCommand(3, "Save settings as...", Sounds() + "\\set"));
    const std::string bank = FileStart(Sounds() + "\\set.fxb", 12);
    ASSERT_EQ(bank.size(), 12U);
    EXPECT_EQ(bank.substr(0, 4), "CcnK");
    // Bytes 8 to 11 of the bank file.
    EXPECT_EQ(bank.substr(8, 4), "FxCh");
    Effect()->setParameter(Effect(), 2, 0.75F);
    // Position 2 is Load Bank. Parameter 2 returns to program 0's value, 0.01 + 0.2.
    ASSERT_TRUE(RunFileCommand(2, "Load VST Bank...", "set.fxb"));
    EXPECT_FLOAT_EQ(Value(2), 0.21F);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST_F(FileMenuPage, WithoutItsKeyTheFolderIsNeitherReadNorStored)
{
    // The key is absent for this test.
    BankPathKey key(false);
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());

    ASSERT_TRUE(RunFileCommand(3, "Save settings as...", Sounds() + "\\all"));
    EXPECT_EQ(FileStart(Sounds() + "\\all.fxb", 4), "CcnK");
    // Saving neither creates the key nor stores the folder.
    EXPECT_FALSE(BankPathKey::Exists()) << "the key is never created";
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// An effect with an editor of its own.

TEST_F(EditorPage, TheEffectsEditorOpensInTheFrameAndReceivesIdleCalls)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    ASSERT_TRUE(Frame());
    // The editor's parent is a TmpWindowClass child of the frame. The probe records the parent
    // that the effect was actually given.
    HWND editorParent = FindWindowExA(Frame(), nullptr, "TmpWindowClass", nullptr);
    ASSERT_TRUE(editorParent);
    EXPECT_EQ(hosttest::Probe().editorParent.load(), editorParent);
    ASSERT_TRUE(hosttest::Probe().editorWindow.load());
    EXPECT_EQ(GetParent(static_cast<HWND>(hosttest::Probe().editorWindow.load())), editorParent);
    const RECT framePlace = WindowPlace(Frame());
    EXPECT_EQ(framePlace.left, kPageRect.left);
    EXPECT_EQ(framePlace.top, kPageRect.top);
    // The frame takes the editor's 300 by 120 size instead of the panel size.
    EXPECT_EQ(framePlace.right - framePlace.left, 300);
    EXPECT_EQ(framePlace.bottom - framePlace.top, 120);
    const RECT editorPlace = WindowPlace(editorParent);
    EXPECT_EQ(editorPlace.right - editorPlace.left, 300) << "sized from the configuration entry";
    EXPECT_EQ(editorPlace.bottom - editorPlace.top, 120);
    // A return of 0 means the editor's parent asks for no keys from dialog navigation.
    EXPECT_EQ(SendMessageA(editorParent, WM_GETDLGCODE, 0, 0), 0);

    std::vector<std::int32_t> codes = hosttest::LogCodes();
    // The idle call is searched for only after effEditOpen in the log, so it must come after the
    // open.
    const auto open = std::find(codes.begin(), codes.end(), effEditOpen);
    ASSERT_NE(open, codes.end());
    EXPECT_NE(std::find(open, codes.end(), effEditIdle), codes.end()) << "one idle call right after opening";

    // The 40 ms timer keeps the editor alive while the page's thread runs its message loop.
    const int idleBefore = hosttest::CountCode(effEditIdle);
    ASSERT_TRUE(PumpUntil([&] { return hosttest::CountCode(effEditIdle) >= idleBefore + 5; }, 3000));
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("editor_page"));

    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(hosttest::CountCode(effEditClose), 1);
    EXPECT_EQ(hosttest::Probe().editorWindow.load(), nullptr);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_EQ(Strip(), nullptr);
    // After the close, 200 rounds of pumping must add no idle calls.
    const int idleAfterClose = hosttest::CountCode(effEditIdle);
    PumpMessages(200);
    EXPECT_EQ(hosttest::CountCode(effEditIdle), idleAfterClose) << "no idle calls for a closed editor";
}

TEST_F(EditorPage, TheFramesCloseCommandEndsTheEditorLikeDeactivate)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    ASSERT_TRUE(Frame());
    // Sent synchronously, so the frame and editor are gone when the call returns.
    SendMessageA(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_EQ(hosttest::CountCode(effEditClose), 1);
    EXPECT_EQ(hosttest::Probe().editorWindow.load(), nullptr);
    // The closed frame was the only one, so the class is unregistered.
    EXPECT_FALSE(FrameClassRegistered());

    ASSERT_EQ(page->Deactivate(), S_OK);
    // Deactivate after the frame already closed does not close the editor a second time.
    EXPECT_EQ(hosttest::CountCode(effEditClose), 1) << "closed once only";
    // Opened again, it is a new editor.
    Activate(page.Get());
    EXPECT_TRUE(Frame());
    // A second effEditOpen shows that the editor was opened anew.
    EXPECT_EQ(hosttest::CountCode(effEditOpen), 2);
    ASSERT_EQ(page->Deactivate(), S_OK);
}

TEST_F(EditorPage, OpenFramesShareOneClassRegistration)
{
    ComPtr<IBaseFilter> first = NewFilter();
    ComPtr<IBaseFilter> second = NewFilter();
    ComPtr<IPropertyPage> firstPage = NewPage(first.Get());
    ComPtr<IPropertyPage> secondPage = NewPage(second.Get());
    // Merely making pages registers nothing; the class appears only with a frame.
    EXPECT_FALSE(FrameClassRegistered());

    Activate(firstPage.Get());
    // The second page gets its own rectangle so the two frames don't overlap.
    Activate(secondPage.Get(), RECT{8, 160, 308, 280});
    EXPECT_TRUE(FrameClassRegistered());
    ASSERT_EQ(firstPage->Deactivate(), S_OK);
    EXPECT_TRUE(FrameClassRegistered()) << "the second frame still uses the class";
    ASSERT_EQ(secondPage->Deactivate(), S_OK);
    EXPECT_FALSE(FrameClassRegistered()) << "the last frame unregistered it";
    Activate(firstPage.Get());
    EXPECT_TRUE(FrameClassRegistered()) << "registered again";
    EXPECT_TRUE(Frame());
    ASSERT_EQ(firstPage->Deactivate(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// Our tremolo on the page, for the screenshots a person looks at.

class TremoloPage : public PageTest {
protected:
    // The tremolo effect with a 240 by 90 panel.
    TremoloPage() : PageTest(EffectPath(KS_PLUGIN_KSTREMOLO), "KSTremolo.dll", 240, 90) {}
};

TEST_F(TremoloPage, ScreenshotsOfThePanelAndStrip)
{
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPropertyPage> page = NewPage(filter.Get());
    Activate(page.Get());
    HWND panel = Frame();
    ASSERT_TRUE(panel);
    PumpMessages(60);
    const Picture still = TakePicture(frame->Handle());
    EXPECT_TRUE(still.Save("tremolo_page"));
    // The strip's program name field is the light field of the strip bitmap.
    const Picture strip = TakePicture(Strip());
    // The checks at column 150 and at (10, 20) check that the strip bitmap is drawn at all.
    EXPECT_EQ(strip.At(150, 6), kMint);
    EXPECT_NE(strip.At(10, 20), kMint);

    // y = 45 lies in a row; six moves of 8 pixels end at x = 168, where the button is released.
    MouseDown(panel, 120, 45);
    for (int step = 1; step <= 6; ++step) {
        MouseMove(panel, 120 + 8 * step, 45);
    }
    PumpMessages(30);
    EXPECT_TRUE(TakePicture(frame->Handle()).Save("tremolo_page_dragging"));
    MouseUp(panel, 168, 45);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// plexgraph --page: the page in the system's own property frame, in a process of its own.

struct ChildSearch {
    const char* className;
    HWND found;
};

// Callback for EnumChildWindows. Returning FALSE stops at the first window whose class name
// matches exactly. The name buffer holds 63 characters, so longer class names are cut.
BOOL CALLBACK FindChildOfClass(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ChildSearch*>(context);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumChildWindows also visits children of children, so the match can lie at any depth; the result
// is null when none matches.
HWND Descendant(HWND window, const char* className)
{
    ChildSearch search = {className, nullptr};
    EnumChildWindows(window, FindChildOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The visible top-level window of process that holds the page's strip, or null.
HWND PageFrameOf(DWORD process)
{
    // Returns the first of the process's windows that contains a PanelClass window somewhere below
    // it.
    for (HWND window : test::WindowsOfProcess(process)) {
        if (Descendant(window, "PanelClass")) {
            return window;
        }
    }
    return nullptr;
}

// Runs plexgraph with options (the module and --page added) and expects the system's property frame
// with the page, its strip and the panel's frame; closes it. picture: the screenshot's name.
void ExpectPlexgraphPage(const std::string& modulePath, const std::string& options, const char* picture)
{
    // The program path and the module path are quoted so spaces in them survive.
    std::string command(1, '"');
    command += EffectPath(KS_PLEXGRAPH) + "\" --dll \"" + modulePath + "\" " + options + " --page";
    test::ChildProcess plexgraph(command);
    ASSERT_TRUE(plexgraph.Started()) << command;
    HWND found = nullptr;
    // Polls up to 400 times 50 ms, about 20 seconds, for the frame to appear.
    for (int i = 0; i < 400 && found == nullptr; ++i) {
        Sleep(50);
        found = PageFrameOf(plexgraph.Id());
    }
    EXPECT_TRUE(found) << "a property frame showing the page and its strip";
    if (found) {
        // A short wait before the check and the screenshot lets the frame finish drawing.
        Sleep(300);
        EXPECT_TRUE(Descendant(found, "VSTPWindowClass")) << "the panel's frame";
        EXPECT_TRUE(TakePicture(found).Save(picture));
        // Posting IDCANCEL closes the frame as its Cancel button would.
        PostMessageA(found, WM_COMMAND, IDCANCEL, 0);
    }
    // Waits up to 20 seconds for plexgraph to end with exit code 0.
    EXPECT_EQ(plexgraph.Wait(20000), 0) << "the frame closed and plexgraph ended";
}

TEST_F(TremoloPage, PlexgraphShowsThePageInTheSystemsPropertyFrame)
{
    // The filter's class id is passed as literal text.
    ExpectPlexgraphPage(folder->ModulePath(), "--clsid {6F2C1D40-1B2A-4C3D-9E8F-102132435465}",
                        "plexgraph_property_frame");
}

// The same page for the media object face, inside the system's DMO Wrapper filter.
TEST_F(TremoloPage, PlexgraphShowsTheMediaObjectsPageInsideTheWrapper)
{
    // The media object's class id is derived from the Dmo kind and "Page Test", then written as
    // text for the command line.
    const std::string dmoClass =
        ClassText(plex::AsClsid(plex::DeriveClassId(plex::ClassKind::Dmo, "Page Test")));
    ExpectPlexgraphPage(folder->ModulePath(), "--dmo --clsid " + dmoClass, "plexgraph_property_frame_dmo");
}

}  // namespace
}  // namespace plexwrap_test
