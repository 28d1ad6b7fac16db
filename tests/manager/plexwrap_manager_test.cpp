// plexwrap-manager run as a user runs it, as a program of its own with its output read: a folder with
// our five effects, a third-party-like effect, an effect that crashes and one that hangs while they
// load, a library that is no VST effect, one of the other width and a text file named .dll; then
// the Plexwrap.ini it writes (next to the adapter's own reading of it) and the registry after
// register and unregister.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "class_id.h"
#include "derived_class_id.h"
#include "ini_config.h"
#include "manager_support.h"
#include "plexwrap_support.h"
#include "plugin_library.h"
#include "registration_record.h"

namespace {

using manager_test::Contains;
using manager_test::FillScanFolder;
using manager_test::LineWith;
using manager_test::ManagerRun;
using manager_test::ReadFileText;
using manager_test::RunManager;
using manager_test::RunManagerAt;
using manager_test::TempTree;

using plexwrap_test::ClassesRootKeyExists;
using plexwrap_test::ClassesRootValue;
using plexwrap_test::MachineKeyExists;
using plexwrap_test::MapperKey;
using plexwrap_test::ModuleFolder;
using plexwrap_test::RegistryMentions;

// Derives the class id of the given kind from an entry's display name and renders it as text with
// ClassText; the tests compare this text with Plexwrap.ini values and registry key names, so they
// can predict both without reading the manager's output.
std::string ClassOf(plex::ClassKind kind, const char* name)
{
    return plexwrap_test::ClassText(plex::AsClsid(plex::DeriveClassId(kind, name)));
}

// Same derivation as ClassOf, but keeps the binary CLSID, which MapperKey takes to build the
// filter mapper key.
CLSID ClassOfName(plex::ClassKind kind, const char* name)
{
    return plex::AsClsid(plex::DeriveClassId(kind, name));
}

// Everything the registry still holds of the classes of the entry named name, one finding a line.
std::string LeftOf(const char* name)
{
    std::string left;
    // An entry owns one class of each of these three kinds (filter, property page, media object),
    // so all three are searched; an empty result means nothing of the entry is left, which is what
    // the tests compare against "".
    for (plex::ClassKind kind : {plex::ClassKind::Filter, plex::ClassKind::Page, plex::ClassKind::Dmo}) {
        // Each finding goes on a line of its own, so a failing EXPECT_EQ prints every key that was
        // left behind.
        for (const std::string& found : RegistryMentions(ClassOf(kind, name))) {
            left += found + "\n";
        }
    }
    return left;
}

// Opens in binary mode so the "\r\n" in text reaches the file unchanged, letting a test put
// Plexwrap.ini back byte for byte.
void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on, with
    // the failure recorded.
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// True in a 64-bit build; it picks the expected wording for the other-width library and which
// install folder is x64\.
constexpr bool k64 = sizeof(void*) == 8;

// Scans one flat folder, then the same folder with --recursive, checking each effect's line, each
// skipped library's reason and the totals.
TEST(ManagerScan, ListsTheEffectsAndReportsAndSkipsTheRest)
{
    TempTree tree;
    FillScanFolder(tree);
    // --timeout 4 bounds each library's load; the hanging fixture's expected reason names the same
    // 4 seconds.
    const ManagerRun run = RunManager("scan \"" + tree.Root() + "\" --timeout 4");
    SCOPED_TRACE(run.output);
    // A scan that skipped anything ends with status 4, not 0, even though effects were found.
    EXPECT_EQ(run.status, 4) << "some libraries were skipped";

    // The columns expected on an effect's line; io is inputs/outputs as "in/out" and editor is yes
    // or no.
    struct Row {
        const char* file;
        const char* name;
        const char* id;
        const char* io;
        const char* editor;
    };
    const Row effects[] = {
        {"KSTremolo.dll", "KSTremolo", "7254534B (KSTr)", "2/2", "no"},
        {"KSLoFi.dll", "KSLoFi", "464C534B (KSLF)", "2/2", "no"},
        {"KSOverdrive.dll", "KSOverdrive", "764F534B (KSOv)", "2/2", "no"},
        {"Caromel.dll", "Caromel", "4C4D5243 (CRML)", "2/2", "no"},
        {"Vorlune.dll", "Vorlune", "525A5453 (STZR)", "2/2", "no"},
        {"Chorus.dll", "Thirdparty Chorus", "68635054 (TPch)", "1/2", "yes"},
    };
    for (const Row& row : effects) {
        SCOPED_TRACE(row.file);
        // Searching for a backslash before the file name ties the match to the path's last part,
        // so "Chorus.dll" cannot match a longer name ending in it.
        const std::string line = LineWith(run.output, std::string("\\").append(row.file));
        ASSERT_FALSE(line.empty());
        // rfind with position 0 is a starts-with check: the line begins with the effect's name,
        // not its file name (the third-party effect's name differs from its file).
        EXPECT_EQ(line.rfind(row.name, 0), 0u) << line;
        EXPECT_TRUE(Contains(line, row.id)) << line;
        // The io and editor values are matched with a space on each side so that "no" or "2/2"
        // cannot be found inside other words or numbers on the line.
        EXPECT_TRUE(Contains(line, std::string(" ") + row.io + " ")) << line;
        EXPECT_TRUE(Contains(line, std::string(" ") + row.editor + " ")) << line;
        EXPECT_FALSE(Contains(line, "skipped")) << line;
    }

    // Each skipped library and the reason the manager gives for it; the crash reason carries the
    // exception code the probe reported.
    const struct {
        const char* file;
        const char* reason;
    } skipped[] = {
        {"Crasher.dll", "crashed while it was loaded (code C0000005)"},
        {"Hanger.dll", "did not finish loading within 4 seconds"},
        {"Helper.dll", "not a VST 2 effect: Not a valid VST plug-in (bad entry point)"},
        {"OtherWidth.dll", k64 ? "a 32-bit library; this manager and its Plexwrap.dll are 64-bit"
                               : "a 64-bit library; this manager and its Plexwrap.dll are 32-bit"},
        {"Readme.dll", "not a Windows library"},
    };
    for (const auto& s : skipped) {
        SCOPED_TRACE(s.file);
        const std::string line = LineWith(run.output, std::string("\\").append(s.file));
        // Skipped libraries are listed with the prefix "skipped: " at the start of the line rather
        // than under an effect name.
        EXPECT_EQ(line.rfind("skipped: ", 0), 0u) << line;
        EXPECT_TRUE(Contains(line, s.reason)) << line;
    }
    // Editor.dll sits two folders down, so a scan without --recursive must not mention it at all.
    EXPECT_TRUE(LineWith(run.output, "Editor.dll").empty()) << "subfolders only on request";
    // The totals agree with the two tables: six rows of effects and five skipped libraries.
    EXPECT_TRUE(Contains(run.output, "6 effects, 5 skipped"));

    // With the subfolders: the fixture with an editor two levels down is found as well.
    const ManagerRun deep = RunManager("scan \"" + tree.Root() + "\" --recursive --timeout 4");
    const std::string line = LineWith(deep.output, "\\Sub\\Deeper\\Editor.dll");
    // The id is checked only as its hexadecimal text, and the editor column must say yes.
    EXPECT_TRUE(Contains(line, "46784564")) << deep.output;
    EXPECT_TRUE(Contains(line, " yes ")) << line;
    // Going into subfolders adds exactly Editor.dll: seven effects, the skipped count unchanged.
    EXPECT_TRUE(Contains(deep.output, "7 effects, 5 skipped")) << deep.output;
}

// A Plexwrap.ini with a comment line, a section the manager has no use for and an effect entry
// with an unknown key and an inner comment; tests expect all of it kept byte for byte. It ends
// with "\r\n" and no blank line, so an appended section begins with a blank "\r\n" line.
const char* const kStudioIni = "; Plexwrap.ini of the studio: keep the comments\r\n"
                               "[Studio]\r\n"
                               "Owner=Ana\r\n"
                               "\r\n"
                               "[Effect1]\r\n"
                               "Name=Old Tremolo\r\n"
                               "Dll=C:\\Old\\KSTremolo.dll\r\n"
                               "; projects use these\r\n"
                               "Colour=blue\r\n";

// A folder that is not there and a file given as the folder are told apart, each with what to do.
TEST(ManagerScan, AMissingFolderAndAFileAreToldApart)
{
    // A real file inside the tree, so the second case names something that exists but is not a
    // folder.
    TempTree tree;
    const std::string file = tree.Write("Effects.txt", "not a folder");
    const struct {
        std::string folder;
        const char* message;
    } cases[] = {
        {tree.Root() + "\\Missing",
         "\\Missing\" does not exist: choose the folder that holds the VST effects."},
        {file, "Effects.txt\" is a file, not a folder: choose the folder that holds it."},
    };
    for (const auto& c : cases) {
        const ManagerRun run = RunManager("scan \"" + c.folder + "\"");
        // Both are refusals: status 2, with a message that names the path and says what to choose
        // instead.
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
    }
}

// The probe has no console: under Wine the console host of a probe ended before it had started
// stayed behind holding the manager's output open, so that whatever read it never saw its end.
TEST(ManagerScan, ProbesRunWithoutAConsole)
{
    TempTree tree;
    // A fixture effect that reports, when loaded, what console it has.
    tree.Copy(KS_PLUGIN_MF_CONSOLE_REPORTER, "Console.dll");
    const ManagerRun run = RunManager("scan \"" + tree.Root() + "\"");
    EXPECT_EQ(run.status, 0) << run.output;
    // The probe that loaded the fixture passed on its report; "none" shows it ran with no console.
    EXPECT_TRUE(Contains(run.output, "Console: none")) << run.output;
}

TEST(ManagerIni, AddSetAndRemoveKeepTheRestOfTheFile)
{
    // The adapter folder starts out with kStudioIni as its Plexwrap.ini.
    ModuleFolder adapter(kStudioIni);
    TempTree effects;
    // The chorus stays outside the adapter folder while KSLoFi is copied into it; the expected
    // file shows the difference: Dll=KSLoFi.dll is written relative, the chorus by its full path.
    const std::string chorus = effects.Copy(KS_PLUGIN_MF_THIRD_PARTY, "Chorus.dll");
    adapter.Add(test::nativePath(KS_PLUGIN_KSLOFI), "KSLoFi.dll");
    // Every command gets this prefix, so the manager works on the Plexwrap.ini beside this adapter
    // rather than its own.
    const std::string option = "--adapter \"" + adapter.ModulePath() + "\" ";
    const std::string ini = adapter.Folder() + "\\Plexwrap.ini";

    // Without --name the entry takes the effect's own name, here "KSLoFi".
    ManagerRun run = RunManager(option + "add \"" + adapter.Folder() + "\\KSLoFi.dll\"");
    EXPECT_EQ(run.status, 0) << run.output;
    run = RunManager(option + "add \"" + chorus + "\" --name \"Wide Chorus\"");
    EXPECT_EQ(run.status, 0) << run.output;
    // One set can change several keys; they are written after the class keys in the order given.
    run = RunManager(option + "set \"Wide Chorus\" FixedBlocks=1 EditorWidth=600");
    EXPECT_EQ(run.status, 0) << run.output;

    const std::string loFiFilter = ClassOf(plex::ClassKind::Filter, "KSLoFi");
    const std::string loFiPage = ClassOf(plex::ClassKind::Page, "KSLoFi");
    const std::string chorusFilter = ClassOf(plex::ClassKind::Filter, "Wide Chorus");
    const std::string chorusPage = ClassOf(plex::ClassKind::Page, "Wide Chorus");
    const std::string loFiDmo = ClassOf(plex::ClassKind::Dmo, "KSLoFi");
    const std::string chorusDmo = ClassOf(plex::ClassKind::Dmo, "Wide Chorus");
    // New entries are numbered after the existing [Effect1] and appended with a blank line before
    // each; every entry gets Name, Dll and its three class ids, in that order, and nothing of the
    // original text changes.
    EXPECT_EQ(ReadFileText(ini), std::string(kStudioIni) +
                                     "\r\n[Effect2]\r\nName=KSLoFi\r\nDll=KSLoFi.dll\r\n"
                                     "FilterClsid=" +
                                     loFiFilter + "\r\nPageClsid=" + loFiPage + "\r\nDmoClsid=" + loFiDmo +
                                     "\r\n\r\n[Effect3]\r\nName=Wide Chorus\r\nDll=" + chorus +
                                     "\r\nFilterClsid=" + chorusFilter + "\r\nPageClsid=" + chorusPage +
                                     "\r\nDmoClsid=" + chorusDmo +
                                     "\r\nFixedBlocks=1\r\nEditorWidth=600\r\n");

    // Renaming keeps the classes projects know the entry by, also the ones derived from the old name.
    run = RunManager(option + "set \"Old Tremolo\" \"Name=Studio Tremolo\"");
    // After the rename, the entry named "Studio Tremolo" is the one the next remove finds.
    EXPECT_EQ(run.status, 0) << run.output;
    // The old first entry goes; the others move up and keep everything.
    run = RunManager(option + "remove \"Studio Tremolo\"");
    EXPECT_EQ(run.status, 0) << run.output;
    // The file after the remove is the baseline that every refusal below must leave untouched.
    const std::string afterRemove = ReadFileText(ini);
    // The removed [Effect1] takes its unknown Colour key and inner comment with it, the other
    // entries are renumbered 1 and 2, and the [Studio] section and opening comment stay.
    EXPECT_EQ(afterRemove, "; Plexwrap.ini of the studio: keep the comments\r\n[Studio]\r\nOwner=Ana\r\n\r\n"
                           "[Effect1]\r\nName=KSLoFi\r\nDll=KSLoFi.dll\r\nFilterClsid=" +
                               loFiFilter + "\r\nPageClsid=" + loFiPage + "\r\nDmoClsid=" + loFiDmo +
                               "\r\n\r\n[Effect2]\r\nName=Wide Chorus\r\nDll=" + chorus +
                               "\r\nFilterClsid=" + chorusFilter + "\r\nPageClsid=" + chorusPage +
                               "\r\nDmoClsid=" + chorusDmo + "\r\nFixedBlocks=1\r\nEditorWidth=600\r\n");

    // The adapter's own reader sees the entries as the manager listed them.
    const std::vector<plex::PluginConfig> entries = plex::ReadIniEntries(adapter.ModulePath().c_str());
    // The reader counts only effect entries; the [Studio] section is not one.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].displayName, "KSLoFi");
    // The reader turns the relative Dll into a path in the adapter's folder; paths are compared
    // case-insensitively, as Windows treats them.
    EXPECT_EQ(_stricmp(entries[0].dllPath, (adapter.Folder() + "\\KSLoFi.dll").c_str()), 0);
    // The reader's filterClsid is compared with the raw derived id, the same value ClassOf renders
    // as text.
    EXPECT_EQ(entries[0].filterClsid, plex::DeriveClassId(plex::ClassKind::Filter, "KSLoFi"));
    EXPECT_EQ(entries[1].fixedBlocks, 1);
    EXPECT_EQ(entries[1].editorWidth, 600);
    // entries prints each entry's name with its details on indented lines below it, and also lists
    // an entry that is not in this Plexwrap.ini (the registration test treats it as built in).
    run = RunManager(option + "entries");
    EXPECT_TRUE(Contains(run.output, "Wide Chorus\r\n  effect " + chorus)) << run.output;
    EXPECT_TRUE(Contains(run.output, "Halvard Meter")) << run.output;
    EXPECT_TRUE(Contains(run.output, "  media object " + ClassOf(plex::ClassKind::Dmo, "KSLoFi")))
        << run.output;

    // Refusals change nothing.
    const struct {
        const char* what;
        std::string args;
        const char* message;
    } refusals[] = {
        {"a name taken", "add \"" + chorus + "\" --name kslofi", "already has an entry named \"kslofi\""},
        {"a library wrapped already", "add \"" + chorus + "\"", "is already wrapped as \"Wide Chorus\""},
        {"no VST effect", "add \"" + test::nativePath(KS_PLUGIN_FX_NO_ENTRY) + "\"", "bad entry point"},
        {"a bad flag", "set KSLoFi StereoOnly=2", "StereoOnly takes 0 or 1"},
        {"a bad isolation", "set KSLoFi Isolate=yes", "Isolate takes 0 or 1"},
        {"an unknown key", "set KSLoFi Colour=red", "unknown key \"Colour\""},
        {"an unknown entry", "remove Nothing", "no entry named \"Nothing\""},
    };
    // Each refusal must exit with 2, say why, and leave the file exactly as it was; names are
    // matched without regard to case ("kslofi" is taken by KSLoFi), set accepts known keys only
    // (Colour, though it stood in the file before, is refused), and a library already wrapped is
    // refused when no --name is given.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        run = RunManager(option + refusal.args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(Contains(run.output, refusal.message)) << run.output;
        EXPECT_EQ(ReadFileText(ini), afterRemove);
    }

    // A write that fails (here the temporary file cannot be made: a folder has its name) loses
    // nothing; once it can be written, the change is made and no temporary file is left behind.
    const std::string temporary = ini + ".new";
    // The test uses Plexwrap.ini with ".new" added as the temporary file's name; a folder of that
    // name stops the manager from creating it.
    ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
    run = RunManager(option + "remove KSLoFi");
    EXPECT_EQ(run.status, 2) << run.output;
    // The failed write is reported as leaving the file unchanged, with status 2, and the content
    // matches the baseline.
    EXPECT_TRUE(Contains(run.output, "Plexwrap.ini was not changed")) << run.output;
    EXPECT_EQ(ReadFileText(ini), afterRemove);
    // With the folder gone, the same remove must go through.
    RemoveDirectoryA(temporary.c_str());
    run = RunManager(option + "remove KSLoFi");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(plex::ReadIniEntries(adapter.ModulePath().c_str()).size(), 1u);
    // The successful write leaves nothing at the temporary path.
    EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The setup's steps: adding an effect that is wrapped already changes nothing and succeeds; an
// effect installed into another folder takes over the entry of its old copy (name, classes and
// settings stay); --log appends each command, its output and its exit status to a file.
TEST(ManagerIni, AnEffectThatMovedKeepsItsEntry)
{
    ModuleFolder adapter;
    TempTree before;
    TempTree after;
    // The same effect copied into two folders, standing for an install before and after it moved.
    const std::string oldCopy = before.Copy(KS_PLUGIN_KSTREMOLO, "KSTremolo.dll");
    const std::string newCopy = after.Copy(KS_PLUGIN_KSTREMOLO, "KSTremolo.dll");
    // The log lives outside the adapter folder; every command below appends to it.
    const std::string log = after.Root() + "\\Setup.log";
    const std::string option = "--adapter \"" + adapter.ModulePath() + "\" --log \"" + log + "\" ";
    const std::string ini = adapter.Folder() + "\\Plexwrap.ini";
    // These two steps only build the starting entry, so a failure ends the test.
    ASSERT_EQ(RunManager(option + "add \"" + oldCopy + "\" --name \"Plex Tremolo\"").status, 0);
    ASSERT_EQ(RunManager(option + "set \"Plex Tremolo\" FixedBlocks=1").status, 0);
    const std::string wrapped = ReadFileText(ini);

    // Unlike the refusal in the previous test, adding a library already wrapped under the same
    // --name it already has is a success with status 0 and no change.
    ManagerRun run = RunManager(option + "add \"" + oldCopy + "\" --name \"Plex Tremolo\"");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "is already wrapped as \"Plex Tremolo\"; nothing changed"))
        << run.output;
    EXPECT_EQ(ReadFileText(ini), wrapped);

    // --instead-of hands the old copy's entry to the new copy instead of adding a second entry.
    run = RunManager(option + "add \"" + newCopy + "\" --instead-of \"" + oldCopy + "\"");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "moved [Effect1] \"Plex Tremolo\" from " + oldCopy + " to " + newCopy))
        << run.output;
    std::string expected = wrapped;
    // The old path appears once in the file, on the Dll line, so replacing its first occurrence
    // gives the expected file with everything else unchanged.
    expected.replace(expected.find(oldCopy), oldCopy.size(), newCopy);
    EXPECT_EQ(ReadFileText(ini), expected) << "only the library's path changes";

    // Once more, as a setup run again would: nothing to do.
    run = RunManager(option + "add \"" + newCopy + "\" --instead-of \"" + oldCopy + "\"");
    // Run again, the new copy is already wrapped and the old one no longer has an entry, so it
    // succeeds with nothing written.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFileText(ini), expected);

    const std::string logged = ReadFileText(log);
    // The log records the command line with each argument in quotes after "> plexwrap-manager",
    // then the output, then the exit status.
    EXPECT_TRUE(Contains(logged, "> plexwrap-manager \"--adapter\" \"" + adapter.ModulePath() + "\""))
        << logged;
    EXPECT_TRUE(Contains(logged, "moved [Effect1] \"Plex Tremolo\"")) << logged;
    EXPECT_TRUE(Contains(logged, "exit status 0")) << logged;

    // A failure is logged with its reason and status.
    run = RunManager(option + "remove Nothing");
    EXPECT_EQ(run.status, 2);
    // A failure's message and its "exit status 2" are on consecutive lines, separated by "\r\n".
    EXPECT_TRUE(Contains(ReadFileText(log), "Plexwrap.ini has no entry named \"Nothing\"\r\nexit status 2"))
        << ReadFileText(log);
}

TEST(ManagerRegistration, RegistersAndUnregistersEveryEntryThroughTheAdapter)
{
    // A default adapter folder; register also covers an entry whose library is missing there, as
    // the output below checks.
    ModuleFolder adapter;
    adapter.Add(test::nativePath(KS_PLUGIN_KSTREMOLO), "KSTremolo.dll");
    const std::string option = "--adapter \"" + adapter.ModulePath() + "\" ";
    ASSERT_EQ(
        RunManager(option + "add \"" + adapter.Folder() + "\\KSTremolo.dll\" --name \"Plex Tremolo\"").status,
        0);
    const std::string filter = ClassOf(plex::ClassKind::Filter, "Plex Tremolo");
    const std::string page = ClassOf(plex::ClassKind::Page, "Plex Tremolo");

    // register goes through the adapter, so one run registers every entry, including the one whose
    // library is missing.
    ManagerRun run = RunManager(option + "register");
    // A missing effect library is reported but does not fail the run: its classes are still
    // registered.
    EXPECT_EQ(run.status, 0) << "the built-in entry's effect is missing, but its classes are registered\n"
                             << run.output;
    // Each result line has a padded label ("registered:", "removed:") followed by the entry name
    // and its filter class.
    EXPECT_TRUE(
        Contains(LineWith(run.output, "Plex Tremolo"), "registered:     Plex Tremolo (filter " + filter))
        << run.output;
    EXPECT_TRUE(Contains(LineWith(run.output, "Halvard Meter"), "Halvard_Meter.dll is missing"))
        << run.output;
    // The filter class is served in-process by the adapter DLL; nullptr reads the key's default
    // value.
    EXPECT_EQ(_stricmp(ClassesRootValue("CLSID\\" + filter + "\\InprocServer32", nullptr).c_str(),
                       adapter.ModulePath().c_str()),
              0);
    // The page class's default value is the entry name with "_P" added.
    EXPECT_EQ(ClassesRootValue("CLSID\\" + page, nullptr), "Plex Tremolo_P");
    CLSID filterClass = {};
    // The class text is plain ASCII, so widening char by char gives the string CLSIDFromString
    // parses back into the binary CLSID.
    std::wstring wide(filter.begin(), filter.end());
    CLSIDFromString(wide.c_str(), &filterClass);
    // The filter is also listed under the filter mapper's key with the entry name as FriendlyName.
    EXPECT_EQ(ClassesRootValue(MapperKey(filterClass), "FriendlyName"), "Plex Tremolo");

    run = RunManager(option + "unregister");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "removed:        Plex Tremolo")) << run.output;
    // unregister removes all three places checked above: both class keys and the filter mapper
    // entry.
    EXPECT_FALSE(ClassesRootKeyExists("CLSID\\" + filter));
    EXPECT_FALSE(ClassesRootKeyExists("CLSID\\" + page));
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(filterClass)));
}

// Wrap two, register, remove one (with the manager, or by editing Plexwrap.ini by hand), register
// again or not, unregister: nothing of the removed entry is left once it is gone from the
// registration (its COM classes, its filter in the filter mapper's category), and nothing of either
// after unregistering, the adapter's record of what it registered included.
TEST(ManagerRegistration, RemovedEntriesLeaveNoKeyBehind)
{
    // Both ways of removing an entry, each followed either by a new register or straight by
    // unregister.
    const struct {
        const char* what;
        bool withTheManager;
        bool registerAgain;
    } cases[] = {
        {"removed with the manager, registered again", true, true},
        {"removed with the manager, unregistered", true, false},
        {"taken out of the file by hand, registered again", false, true},
        {"taken out of the file by hand, unregistered", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh adapter folder with fresh copies of both effects.
        ModuleFolder adapter;
        adapter.Add(test::nativePath(KS_PLUGIN_KSTREMOLO), "KSTremolo.dll");
        adapter.Add(test::nativePath(KS_PLUGIN_CAROMEL), "Caromel.dll");
        const std::string option = "--adapter \"" + adapter.ModulePath() + "\" ";
        const std::string ini = adapter.Folder() + "\\Plexwrap.ini";
        ASSERT_EQ(
            RunManager(option + "add \"" + adapter.Folder() + "\\KSTremolo.dll\" --name \"Kept Tremolo\"")
                .status,
            0);
        // The file as it stood with only the first entry; the by-hand cases write it back to drop
        // the second entry.
        const std::string keptOnly = ReadFileText(ini);
        ASSERT_EQ(RunManager(option + "add \"" + adapter.Folder() + "\\Caromel.dll\" --name \"Gone Caromel\"")
                      .status,
                  0);
        // Both entries are registered before one of them is removed.
        ManagerRun run = RunManager(option + "register");
        ASSERT_EQ(run.status, 0) << run.output;
        for (const char* name : {"Kept Tremolo", "Gone Caromel"}) {
            EXPECT_EQ(ClassesRootValue(MapperKey(ClassOfName(plex::ClassKind::Filter, name)), "FriendlyName"),
                      name);
            EXPECT_EQ(ClassesRootValue("CLSID\\" + ClassOf(plex::ClassKind::Page, name), nullptr),
                      std::string(name) + "_P");
        }
        // Makes sure LeftOf finds a registration at all, so the later checks that it finds nothing
        // mean something.
        EXPECT_NE(LeftOf("Gone Caromel"), "") << "the search finds a registration";

        if (c.withTheManager) {
            run = RunManager(option + "remove \"Gone Caromel\"");
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(Contains(run.output,
                                 "removed \"Gone Caromel\" from Plexwrap.ini and unregistered its classes"))
                << run.output;
            // remove unregisters the entry as part of the command, so nothing of it is in the
            // registry right after.
            EXPECT_EQ(LeftOf("Gone Caromel"), "") << "unregistered before it leaves the file";
            const std::vector<plex::PluginConfig> left = plex::ReadIniEntries(adapter.ModulePath().c_str());
            ASSERT_EQ(left.size(), 1u);
            EXPECT_STREQ(left[0].displayName, "Kept Tremolo");
        } else {
            // Restores the one-entry file directly, without the manager, so the registry still
            // holds the second entry's classes.
            WriteText(ini, keptOnly);
        }

        // A new register must take away classes of entries no longer in the file while keeping the
        // remaining entry.
        if (c.registerAgain) {
            run = RunManager(option + "register");
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(LeftOf("Gone Caromel"), "");
            if (!c.withTheManager) {
                // Only in the by-hand case is there something left to remove, so only there does
                // register report it.
                EXPECT_TRUE(Contains(run.output, "removed:        Gone Caromel (filter ")) << run.output;
            }
            EXPECT_EQ(ClassesRootValue(MapperKey(ClassOfName(plex::ClassKind::Filter, "Kept Tremolo")),
                                       "FriendlyName"),
                      "Kept Tremolo");
        }

        // Unregister must leave nothing of either entry, even in the by-hand case without a new
        // register, where the file no longer names the removed entry.
        run = RunManager(option + "unregister");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(LeftOf("Gone Caromel"), "");
        EXPECT_EQ(LeftOf("Kept Tremolo"), "");
        // The adapter's record of what it registered, kept under a key derived from the adapter's
        // path, is deleted as well.
        EXPECT_FALSE(MachineKeyExists(plex::RegistrationRecordKey(adapter.ModulePath())));
    }
}

TEST(ManagerRegistration, AnAdapterOfTheOtherWidthIsExplained)
{
    TempTree tree;
    // A library of the other width given the adapter's file name; register must refuse it with
    // status 2 and say why.
    const std::string other = tree.Copy(KS_OTHER_WIDTH, "Plexwrap.dll");
    const ManagerRun run = RunManager("--adapter \"" + other + "\" register");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.output, "it is of the other width")) << run.output;
}

// Isolate=1 is written only when asked for, and the adapter's reader sees it; set turns it off and on.
TEST(ManagerIni, IsolateIsWrittenOnlyWhenAskedFor)
{
    ModuleFolder adapter;
    TempTree effects;
    const std::string chorus = effects.Copy(KS_PLUGIN_MF_THIRD_PARTY, "Chorus.dll");
    const std::string tremolo = effects.Copy(KS_PLUGIN_KSTREMOLO, "KSTremolo.dll");
    const std::string option = "--adapter \"" + adapter.ModulePath() + "\" ";
    const std::string ini = adapter.Folder() + "\\Plexwrap.ini";

    ManagerRun run = RunManager(option + "add \"" + chorus + "\" --name Chorus");
    EXPECT_EQ(run.status, 0) << run.output;
    // A plain add writes no Isolate key at all, not even Isolate=0.
    EXPECT_FALSE(Contains(ReadFileText(ini), "Isolate")) << ReadFileText(ini);
    run = RunManager(option + "add \"" + tremolo + "\" --isolate --name \"Own Tremolo\"");
    EXPECT_EQ(run.status, 0) << run.output;
    // The add's output shows the Isolate=1 it wrote.
    EXPECT_TRUE(Contains(run.output, "Isolate=1")) << run.output;

    // The expected Isolate state of both entries after each step; entries stay in the order they
    // were added, Chorus first.
    const struct {
        const char* args;  // empty: as added
        int chorus;
        int tremolo;
    } steps[] = {
        {"", 0, 1},
        {"set \"Own Tremolo\" Isolate=0", 0, 0},
        {"set Chorus Isolate=1", 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args);
        // An empty args string means no command: the first step checks the state as added.
        if (*step.args != 0) {
            run = RunManager(option + step.args);
            EXPECT_EQ(run.status, 0) << run.output;
        }
        const std::vector<plex::PluginConfig> entries = plex::ReadIniEntries(adapter.ModulePath().c_str());
        ASSERT_EQ(entries.size(), 2u);
        // Compared as truth values, so any nonzero isolate counts as on.
        EXPECT_EQ(entries[0].isolate != 0, step.chorus != 0);
        EXPECT_EQ(entries[1].isolate != 0, step.tremolo != 0);
        run = RunManager(option + "entries");
        // The entry's line in the listing is found by its page class text and must show Isolate=1
        // exactly when it is on.
        EXPECT_EQ(Contains(LineWith(run.output, ClassOf(plex::ClassKind::Page, "Chorus")), "Isolate=1"),
                  step.chorus != 0)
            << run.output;
        EXPECT_EQ(Contains(LineWith(run.output, ClassOf(plex::ClassKind::Page, "Own Tremolo")), "Isolate=1"),
                  step.tremolo != 0)
            << run.output;
    }
}

// The install layout (the 32-bit set on top, the 64-bit set in x64\): this width's manager has an
// effect of the other width probed by the other width's manager and offers it as one that runs in
// its own process; add wraps it without Isolate. Needs the other width's build beside this one.
TEST(ManagerScan, OffersEffectsOfTheOtherWidthToRunInTheirOwnProcess)
{
    const std::string otherBin = test::nativePath(std::string(KS_OTHER_BUILD) + "/bin");
    // Skips unless the other width's build has both the manager and the effect.
    if (GetFileAttributesA((otherBin + "\\plexwrap-manager.exe").c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesA((otherBin + "\\KSTremolo.dll").c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "the other width's build is not there";
    }
    TempTree tree;
    const std::string own = k64 ? "x64\\" : "";
    const std::string other = k64 ? "" : "x64\\";
    const std::string manager = tree.Copy(KS_MANAGER, own + "plexwrap-manager.exe");
    const std::string otherManager = tree.Copy(
        (std::string(KS_OTHER_BUILD) + "/bin/plexwrap-manager.exe").c_str(), other + "plexwrap-manager.exe");
    const std::string adapter = tree.Copy(KS_PLUGIN_PLEXWRAP, own + "Plexwrap.dll");
    const std::string effect =
        tree.Copy((std::string(KS_OTHER_BUILD) + "/bin/KSTremolo.dll").c_str(), "Effects\\KSTremolo.dll");
    tree.Copy(KS_OTHER_WIDTH, "Effects\\OtherWidth.dll");
    // A failed copy would make every later check meaningless, so each copied file must exist.
    for (const std::string& file : {manager, otherManager, adapter, effect}) {
        ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    }
    // A negative status means the other width's manager could not be started, which the test
    // treats as a host that cannot run that width and skips.
    if (RunManagerAt(otherManager, "entries").status < 0) {
        GTEST_SKIP() << "this prefix runs no programs of the other width";
    }

    // A longer timeout than the plain scan, since each library of the other width is probed by the
    // other manager.
    const ManagerRun run = RunManagerAt(manager, "scan \"" + tree.Root() + "\\Effects\" --timeout 20");
    SCOPED_TRACE(run.output);
    // The other width's effect gets the same name, id and io as this width's build of it, plus the
    // note that it runs in its own process.
    const std::string line = LineWith(run.output, "\\KSTremolo.dll");
    EXPECT_EQ(line.rfind("KSTremolo", 0), 0u) << line;
    EXPECT_TRUE(Contains(line, "7254534B (KSTr)")) << line;
    EXPECT_TRUE(Contains(line, " 2/2 ")) << line;
    EXPECT_TRUE(Contains(line, "runs in its own process")) << line;
    // A library of the other width that is no effect: the other manager's own reason.
    EXPECT_TRUE(Contains(LineWith(run.output, "\\OtherWidth.dll"), "not a VST 2 effect"));
    // The singular "effect" is checked: one effect and one skipped library.
    EXPECT_TRUE(Contains(run.output, "1 effect, 1 skipped"));

    // Added with no --isolate; the output repeats that the effect runs in its own process.
    const ManagerRun added = RunManagerAt(manager, "--adapter \"" + adapter + "\" add \"" + effect + "\"");
    EXPECT_EQ(added.status, 0) << added.output;
    EXPECT_TRUE(Contains(added.output, "runs in its own process")) << added.output;
    // Plexwrap.ini is read from the folder holding the adapter copy.
    const std::string folder = adapter.substr(0, adapter.find_last_of('\\'));
    EXPECT_FALSE(Contains(ReadFileText(folder + "\\Plexwrap.ini"), "Isolate"))
        << "other-width entries need none";
    const std::vector<plex::PluginConfig> entries = plex::ReadIniEntries(adapter.c_str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].displayName, "KSTremolo");
    EXPECT_EQ(_stricmp(entries[0].dllPath, effect.c_str()), 0);
    // The reader sees the entry as not isolated, matching the file with no Isolate key.
    EXPECT_EQ(entries[0].isolate, 0);
}

}  // namespace
