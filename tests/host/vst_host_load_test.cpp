// Loading effects through VstHost: the entry-point names, what the host sends while opening, the
// program-name cache, broken libraries with their messages, and our own built effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "host_test_support.h"
#include "platform.h"

using hosttest::FixturePath;
using hosttest::IsLoaded;
using hosttest::LogCodes;
using plex::VstHost;

namespace {

// The buffer starts as "untouched", so each result shows what the host actually wrote. An empty
// string for index 3 (equal to the count of three) or for -1 means the host cleared the buffer for
// an out-of-range index rather than leaving it alone.
std::string ProgramName(VstHost& host, std::int32_t index)
{
    char text[256] = "untouched";
    host.GetProgramName(index, text);
    return text;
}

// Positions in the expected log that are checked below: 1 and 2 are the first rate and block size
// (44100 in the float argument, 128 in the value), 5 is a resume with value 1, 6 to 11 are one
// select-and-read pair for each of the three programs, 14 and 15 are the final rate and block size
// in the value, and 17 is a mains-changed with value 0, so the effect ends up suspended.
TEST(VstHostLoad, OpensTheEffectWithItsCallsInLoadOrder)
{
    hosttest::FreshProbe();
    hosttest::RecordingOwner owner;
    VstHost host(&owner, false);
    const std::string path = FixturePath("fx_working");
    host.LoadPlugin(path.c_str());
    ASSERT_TRUE(host.HasEffect());

    const std::vector<std::int32_t> expected = {
        effOpen,         effSetSampleRate,  effSetBlockSize,   effIdentify,     effSetProgram,
        effMainsChanged, effSetProgram,     effGetProgramName, effSetProgram,   effGetProgramName,
        effSetProgram,   effGetProgramName, effSetProgram,     effMainsChanged, effSetSampleRate,
        effSetBlockSize, effMainsChanged,   effMainsChanged};
    EXPECT_EQ(LogCodes(), expected);
    const auto log = hosttest::Log();
    EXPECT_EQ(log[1].value, 0);
    EXPECT_EQ(log[1].opt, 44100.0F);
    EXPECT_EQ(log[2].value, 128);
    EXPECT_EQ(log[5].value, 1);
    EXPECT_EQ(log[14].value, 44100);
    EXPECT_EQ(log[15].value, 1024);
    EXPECT_EQ(log[17].value, 0);  // left suspended

    // The unique id, name, block size, rate and channel count are the values the host recorded
    // from the effect while it loaded.
    EXPECT_EQ(host.UniqueId(), 0x46785777);
    EXPECT_STREQ(host.PluginName(), "fx_working");
    EXPECT_EQ(host.BlockSize(), 1024);
    EXPECT_EQ(host.SampleRate(), 44100.0);
    EXPECT_EQ(host.ChannelCount(), 2);
    EXPECT_EQ(host.GetProgramCount(), 3);
    EXPECT_EQ(host.GetProgram(), 0);
    EXPECT_EQ(ProgramName(host, 2), "Fixture 2");
    EXPECT_EQ(ProgramName(host, 3), "");
    EXPECT_EQ(ProgramName(host, -1), "");
    // The record links back to its host for the callback.
    EXPECT_EQ(reinterpret_cast<VstHost*>(hosttest::Probe().effect->resvd1), &host);
}

// For fx_working, position 4 is effSetProgram and position 5 is effMainsChanged. When identify
// gives the wrong answer, position 5 is already effGetProgramName, so the selection and resume
// that follow a correct identify are skipped and the program-name loop starts right away. The loop
// still finds all three programs.
TEST(VstHostLoad, WrongIdentifySkipsOnlyTheFirstProgramAndResume)
{
    hosttest::FreshProbe();
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath("fx_wrong_identify").c_str());
    ASSERT_TRUE(host.HasEffect());
    const auto codes = LogCodes();
    ASSERT_GE(codes.size(), 5U);
    EXPECT_EQ(codes[3], effIdentify);
    EXPECT_EQ(codes[4], effSetProgram);  // the program-name loop, not the identify pair
    EXPECT_EQ(codes[5], effGetProgramName);
    EXPECT_EQ(host.GetProgramCount(), 3);
}

// The unique id each fixture should report, which shows that the library's own entry point ran and
// built its record.
struct EntryCase {
    const char* fixture;
    std::int32_t uniqueId;
};

class VstHostEntry : public testing::TestWithParam<EntryCase> {};

// "main", the older "Main" and the newer "VSTPluginMain", each the library's only entry point.
TEST_P(VstHostEntry, LoadsNormally)
{
    hosttest::FreshProbe();
    hosttest::MessageCatcher catcher;
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath(GetParam().fixture).c_str());
    EXPECT_TRUE(host.HasEffect());
    EXPECT_EQ(host.UniqueId(), GetParam().uniqueId);
    EXPECT_TRUE(catcher.Messages().empty());
}

// Each instance is named after its fixture, so a failure names the entry point that broke.
INSTANTIATE_TEST_SUITE_P(Names, VstHostEntry,
                         testing::Values(EntryCase{"fx_working", 0x46785777},
                                         EntryCase{"fx_capital_main", 0x46784361},
                                         EntryCase{"fx_plugin_main", 0x46785650}),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                             return std::string(info.param.fixture);
                         });

// No message box is shown for a missing file. LoadFailure keeps the reason until the next load
// that succeeds, which resets it to an empty string.
TEST(VstHostLoad, MissingLibraryEndsSilently)
{
    hosttest::MessageCatcher catcher;
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath("no_such_effect").c_str());
    EXPECT_FALSE(host.HasEffect());
    EXPECT_TRUE(catcher.Messages().empty());
    // The loader's reason is kept for a tool to tell, until the next library loads.
    EXPECT_STRNE(plex::platform::LoadFailure(), "");
    host.LoadPlugin(FixturePath("fx_working").c_str());
    EXPECT_STREQ(plex::platform::LoadFailure(), "");
}

#if !defined(_WIN32)
// A bare file name is a file in the current folder, as it is on Windows, not a search of the
// library path.
TEST(VstHostLoad, BareFileNameLoadsFromTheCurrentFolder)
{
    // getcwd with a null buffer allocates the path, which std::free releases at the end. The
    // folder is changed back so later tests resolve relative paths from the same place.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(KS_FIXTURE_DIR), 0);
    VstHost host(nullptr, false);
    host.LoadPlugin("fx_working.so");
    EXPECT_TRUE(host.HasEffect());
    EXPECT_STREQ(host.PluginName(), "fx_working");
    host.UnloadPlugin();
    // This name can be found only through the system's library search, so a refusal here shows
    // that bare names are looked up in the current folder alone, and the failure text names the
    // file.
    host.LoadPlugin("libc.so.6");  // on the library path, not here
    EXPECT_FALSE(host.HasEffect());
    EXPECT_NE(std::string(plex::platform::LoadFailure()).find("libc.so.6"), std::string::npos);
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
}

// The leak checker ignores what is allocated while one of these lives. A plug-in built elsewhere may
// keep memory in its own statics and never free it; once the host unloads the library, nothing points
// at that memory any more and the checker would blame the test for someone else's library.
struct ForeignAllocations {
#if defined(__SANITIZE_ADDRESS__)
    // Leak checking stays off from construction until the destructor runs.
    ForeignAllocations()
    {
        __lsan_disable();
    }
    ~ForeignAllocations()
    {
        __lsan_enable();
    }
    // Copying is deleted so that one disable is matched by exactly one enable.
    ForeignAllocations(const ForeignAllocations&) = delete;
    ForeignAllocations& operator=(const ForeignAllocations&) = delete;
#endif
};

// A plug-in from Debian (lsp-plugins-vst), built elsewhere, whose only entry point is VSTPluginMain.
TEST(VstHostLoad, DebianPluginWithOnlyVstPluginMainLoads)
{
    // The test is skipped on systems that do not have this package installed.
    const char* path = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
    if (access(path, R_OK) != 0) {
        GTEST_SKIP() << path << " is not installed (lsp-plugins-vst)";
    }
    // Without the address sanitizer the guard is empty and does nothing.
    [[maybe_unused]] const ForeignAllocations foreign;
    hosttest::MessageCatcher catcher;
    VstHost host(nullptr, false);
    host.LoadPlugin(path);
    ASSERT_TRUE(host.HasEffect());
    EXPECT_TRUE(catcher.Messages().empty());
    EXPECT_STREQ(host.PluginName(), "comp-delay-stereo");
    EXPECT_GT(host.GetParameterCount(), 0);
    std::vector<float> left(512, 0.25F);
    std::vector<float> right(512, -0.25F);
    float* channels[2] = {left.data(), right.data()};
    VstEvents none = {};
    // The effect is resumed before 512 frames of constant ±0.25 are processed and suspended
    // afterwards. Unloading must then release the library.
    host.Resume();
    host.Process(channels, channels, 512, &none);
    host.Suspend();
    host.UnloadPlugin();
    EXPECT_FALSE(IsLoaded(path));
}
#endif

// After an unload, a second UnloadPlugin still reports success, and destroying the host sends no
// further effClose, so the count stays at 1.
TEST(VstHostLoad, UnloadClosesTheEffectAndFreesTheLibrary)
{
    hosttest::FreshProbe();
    const std::string path = FixturePath("fx_working");
    {
        VstHost host(nullptr, false);
        host.LoadPlugin(path.c_str());
        ASSERT_TRUE(IsLoaded(path));
        EXPECT_TRUE(host.UnloadPlugin());
        EXPECT_FALSE(host.HasEffect());
        EXPECT_FALSE(IsLoaded(path));
        EXPECT_EQ(hosttest::CountCode(effClose), 1);
        // Without an effect every operation answers empty.
        EXPECT_EQ(host.GetParameterCount(), 0);
        EXPECT_EQ(host.GetProgramCount(), 0);
        EXPECT_EQ(host.GetParameter(0), 0.0F);
        // The text is preset to "keep", so an unchanged buffer shows that nothing is written when
        // there is no effect.
        char text[8] = "keep";
        host.GetParameterName(0, text);
        EXPECT_STREQ(text, "keep");
        host.Resume();
        host.Suspend();
        EXPECT_TRUE(host.UnloadPlugin());
    }
    EXPECT_EQ(hosttest::CountCode(effClose), 1);
}

// Loading a second library closes the first effect exactly once, frees its library and rebuilds
// the program-name cache from the new effect's two programs.
TEST(VstHostLoad, ReloadingReplacesTheEffectAndItsProgramNames)
{
    hosttest::FreshProbe();
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath("fx_working").c_str());
    host.LoadPlugin(FixturePath("fx_mono").c_str());
    EXPECT_EQ(hosttest::CountCode(effClose), 1);
    EXPECT_FALSE(IsLoaded(FixturePath("fx_working")));
    EXPECT_EQ(host.GetProgramCount(), 2);
    EXPECT_EQ(ProgramName(host, 1), "Fixture 1");
    EXPECT_EQ(ProgramName(host, 2), "");  // the earlier table of three is gone
    EXPECT_STREQ(host.PluginName(), "fx_mono");
}

// The destructor alone must close the effect and free the library.
TEST(VstHostLoad, DestructionUnloads)
{
    hosttest::FreshProbe();
    const std::string path = FixturePath("fx_working");
    {
        VstHost host(nullptr, false);
        host.LoadPlugin(path.c_str());
    }
    EXPECT_EQ(hosttest::CountCode(effClose), 1);
    EXPECT_FALSE(IsLoaded(path));
}

struct BrokenCase {
    const char* fixture;
    const char* title;
    const char* text;
};

class VstHostBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(VstHostBroken, ShowsItsMessageAndLeavesNothingLoaded)
{
    // The catcher cannot see message boxes without a display, so the test is skipped there.
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const BrokenCase& broken = GetParam();
    hosttest::FreshProbe();
    const std::string path = FixturePath(broken.fixture);
    hosttest::MessageCatcher catcher;
    VstHost host(nullptr, false);
    host.LoadPlugin(path.c_str());
    const auto messages = catcher.Messages();
    EXPECT_FALSE(host.HasEffect());
    EXPECT_FALSE(IsLoaded(path));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].title, broken.title);
    EXPECT_EQ(messages[0].text, broken.text);
#if defined(_WIN32)
    EXPECT_TRUE(messages[0].systemModal);
#endif
    // Nothing reaches a broken effect afterwards.
    EXPECT_EQ(hosttest::CountCode(effOpen), 0);
    // The buffers are set to 1 before processing. Unchanged values show that Process did nothing
    // without an effect.
    float left[4] = {1, 1, 1, 1};
    float right[4] = {1, 1, 1, 1};
    float* channels[2] = {left, right};
    VstEvents none = {};
    host.Process(channels, channels, 4, &none);
    EXPECT_EQ(left[0], 1.0F);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, VstHostBroken,
    testing::Values(BrokenCase{"fx_no_entry", "Dravlin Error", "Not a valid VST plug-in (bad entry point)"},
                    BrokenCase{"fx_null_record", "Dravlin Error", "Not a valid VST plug-in (invalid effect)"},
                    BrokenCase{"fx_null_dispatcher", "Dravlin Error",
                               "Not a valid VST plug-in (invalid effect)"},
                    BrokenCase{"fx_bad_magic", "Not a valid VST plug-in (bad magic)", "Error"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.fixture); });

#if defined(_WIN32)
// Only effOpen is logged before the crash, so the host sends nothing more to an effect that
// faulted while opening.
TEST(VstHostLoad, CrashInsideOpenIsCaughtSilently)
{
    hosttest::FreshProbe();
    VstHost host(nullptr, false);
    hosttest::ExpectRefusedSilently(host, FixturePath("fx_crash_open"));
    EXPECT_EQ(LogCodes(), std::vector<std::int32_t>{effOpen});
    // The host stays usable: a working effect loads afterwards.
    host.LoadPlugin(FixturePath("fx_working").c_str());
    EXPECT_TRUE(host.HasEffect());
}
#endif

// The path, unique id and name of an effect built with this project. Each one has 16 programs.
struct OwnEffect {
    const char* path;
    std::int32_t uniqueId;
    const char* name;
};

class VstHostOwnEffect : public testing::TestWithParam<OwnEffect> {};

TEST_P(VstHostOwnEffect, LoadsAndAnswersThroughTheHost)
{
    const OwnEffect& own = GetParam();
    VstHost host(nullptr, false);
    const std::string path = hosttest::NativePath(own.path);
    host.LoadPlugin(path.c_str());
    ASSERT_TRUE(host.HasEffect());
    EXPECT_EQ(host.UniqueId(), own.uniqueId);
    EXPECT_STREQ(host.PluginName(), own.name);
    EXPECT_EQ(host.GetProgramCount(), 16);
    EXPECT_GT(host.GetParameterCount(), 0);
    char name[64] = {};
    host.GetProgramName(0, name);
    EXPECT_NE(name[0], '\0');
    host.UnloadPlugin();
    EXPECT_FALSE(IsLoaded(path));
}

// Instances are named after the effect.
INSTANTIATE_TEST_SUITE_P(Ours, VstHostOwnEffect,
                         testing::Values(OwnEffect{KS_PLUGIN_KSTREMOLO, 0x7254534B, "KSTremolo"},
                                         OwnEffect{KS_PLUGIN_KSOVERDRIVE, 0x764F534B, "KSOverdrive"}),
                         [](const testing::TestParamInfo<OwnEffect>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
