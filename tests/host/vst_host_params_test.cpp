// Parameters, programs, chunks, capture notifications, Randomize and the host callback's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "effect_text.h"

#include "host_callback.h"
#include "host_test_support.h"

using hosttest::CaptureNote;
using hosttest::FixturePath;
using plex::VstHost;

namespace {

// The owner is declared before the host, so it is built first and destroyed last, and the host's
// pointer to it stays valid for the host's whole life. Assigning owner = {} after loading clears
// what the load recorded, so each test counts only its own calls.
struct Loaded {
    hosttest::RecordingOwner owner;
    VstHost host;
    explicit Loaded(const char* fixtureName = "fx_working") : host(&owner, false)
    {
        hosttest::FreshProbe();
        host.LoadPlugin(FixturePath(fixtureName).c_str());
        EXPECT_TRUE(host.HasEffect());
        owner = {};
    }
    AEffect* Record() const { return hosttest::Probe().effect; }
    // This goes through plex::HostCallback with the probe's record, the same way the effect itself
    // calls back into its host.
    VstIntPtr Call(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, float opt = 0.0F)
    {
        return plex::HostCallback(Record(), opcode, index, value, nullptr, opt);
    }
};

// Index 4 equals the count of four, and 100 and -1 are also out of range. None of them reaches the
// effect, and their texts stay "keep". Each SetParameter still marks the state changed, so the
// count goes from 1 to 4.
TEST(VstHostParameters, ForwardsInRangeAndIgnoresTheRest)
{
    Loaded fx;
    EXPECT_EQ(fx.host.GetParameterCount(), 4);
    fx.host.SetParameter(2, 0.75F);
    EXPECT_EQ(fx.host.GetParameter(2), 0.75F);
    EXPECT_EQ(fx.owner.stateChanges, 1);

    // The probe log is reset so that the SetParameter count covers only the out-of-range loop.
    hosttest::FreshProbe();
    for (std::int32_t index : {4, 100, -1}) {
        fx.host.SetParameter(index, 0.5F);
        EXPECT_EQ(fx.host.GetParameter(index), 0.0F);
        char text[16] = "keep";
        fx.host.GetParameterName(index, text);
        fx.host.GetParameterDisplay(index, text);
        fx.host.GetParameterLabel(index, text);
        EXPECT_STREQ(text, "keep");
    }
    EXPECT_EQ(hosttest::CountCode(fixture::kLogSetParameter), 0);
    EXPECT_EQ(fx.owner.stateChanges, 4);  // marked changed even when nothing was set

    char name[16] = {};
    char display[16] = {};
    char label[16] = {};
    fx.host.GetParameterName(1, name);
    fx.host.GetParameterDisplay(2, display);
    fx.host.GetParameterLabel(3, label);
    EXPECT_STREQ(name, "Param 1");
    EXPECT_STREQ(display, "0.75");
    EXPECT_STREQ(label, "dB");
}

// Only program 2 is accepted, yet all three calls repaint the strip, so the invalid numbers 3 and
// -1 also produce an invalidation.
TEST(VstHostPrograms, SelectingAProgramRepaintsTheStrip)
{
    Loaded fx;
    fx.host.SetProgram(2);
    EXPECT_EQ(fx.host.GetProgram(), 2);
    fx.host.SetProgram(3);   // beyond the count: the effect is not asked
    fx.host.SetProgram(-1);  // nor for a negative one
    EXPECT_EQ(fx.host.GetProgram(), 2);
    EXPECT_EQ(fx.owner.stripInvalidations, (std::vector<bool>{true, true, true}));
}

TEST(VstHostPrograms, RenamingUpdatesCacheAndEffect)
{
    Loaded fx;
    fx.host.SetProgram(1);
    char name[] = "Bright";
    fx.host.SetProgramName(1, name);
    char cached[64] = {};
    fx.host.GetProgramName(1, cached);
    EXPECT_STREQ(cached, "Bright");
    char fromEffect[64] = {};
    // This asks the effect directly for the name of its current program, which is program 1 after
    // the SetProgram above.
    fx.Record()->dispatcher(fx.Record(), effGetProgramName, 0, 0, fromEffect, 0.0F);
    EXPECT_STREQ(fromEffect, "Bright");
    EXPECT_EQ(fx.owner.stateChanges, 1);

    // A name longer than the cache's buffer is cut, not overrun.
    std::string longName(200, 'x');
    // The name is 200 characters long. The cached copy keeps 63 of them plus the terminator, which
    // fits the 64-byte buffer used here.
    fx.host.SetProgramName(0, longName.data());
    fx.host.GetProgramName(0, cached);
    EXPECT_EQ(std::strlen(cached), 63U);

    fx.host.UnloadPlugin();
    char lost[] = "Lost";
    fx.host.SetProgramName(0, lost);
    // Without an effect, SetProgramName clears the caller's own buffer.
    EXPECT_STREQ(lost, "");  // without an effect the name is cleared
    fx.host.GetProgramName(1, cached);
    EXPECT_STREQ(cached, "Bright");  // the cache outlives the effect
}

// The program chunk (true) is 9 bytes starting with "PRESET", and the bank chunk is 13 bytes.
// SetChunk passes the size and the bank-or-program flag on unchanged. After an unload no chunk is
// returned.
TEST(VstHostChunks, PassesChunksBothWays)
{
    Loaded fx("fx_chunks");
    EXPECT_TRUE(fx.host.ProgramChunks());
    void* data = nullptr;
    const std::int32_t size = fx.host.GetChunk(true, &data);
    ASSERT_EQ(size, 9);
    EXPECT_EQ(std::memcmp(data, "PRESET", 6), 0);
    EXPECT_EQ(fx.host.GetChunk(false, &data), 13);
    char bytes[] = "abc";
    fx.host.SetChunk(false, 3, bytes);
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), 3);
    EXPECT_FALSE(hosttest::Probe().setChunkIsPreset.load());
    fx.host.UnloadPlugin();
    EXPECT_EQ(fx.host.GetChunk(true, &data), 0);
}

TEST(VstHostCapture, EditsFromTheEditorBecomeCaptureNotifications)
{
    Loaded fx;
    // The first report on index 3 opens a capture ('B') before its change ('C'). A report on a
    // different index closes index 3 ('E') and opens index 1. Each report marks the state changed,
    // which gives the count of 3.
    fx.Call(audioMasterAutomate, 3, 0, 0.25F);
    fx.Call(audioMasterAutomate, 3, 0, 0.5F);
    fx.Call(audioMasterAutomate, 1, 0, 0.125F);
    const std::vector<CaptureNote> started = {{'B', 3, 0}, {'C', 3, 0.25F}, {'C', 3, 0.5F},
                                              {'E', 3, 0}, {'B', 1, 0},     {'C', 1, 0.125F}};
    EXPECT_EQ(fx.owner.notes, started);
    // The open capture on index 1 survives four idle ticks, is closed by the fifth, and the sixth
    // adds nothing more.
    for (int tick = 0; tick < 4; ++tick) {
        fx.host.Idle();
    }
    EXPECT_EQ(fx.owner.notes.size(), started.size());
    fx.host.Idle();
    ASSERT_EQ(fx.owner.notes.size(), started.size() + 1);
    EXPECT_EQ(fx.owner.notes.back(), (CaptureNote{'E', 1, 0}));
    fx.host.Idle();
    EXPECT_EQ(fx.owner.notes.size(), started.size() + 1);
    EXPECT_EQ(fx.owner.stateChanges, 3);
}

TEST(VstHostCapture, ReportsThatStartInTheHostOrOutOfRangeAreNotCaptured)
{
    Loaded fx;
    // With echoing on, the effect reports the host's own SetParameter back through
    // audioMasterAutomate. That echo, along with index 4 (equal to the count) and index -2,
    // produces no capture note but still marks the state changed.
    hosttest::Probe().automateFromSetParameter.store(true);
    fx.host.SetParameter(0, 0.3F);  // the effect echoes it through audioMasterAutomate
    fx.Call(audioMasterAutomate, 4, 0, 0.3F);
    fx.Call(audioMasterAutomate, -2, 0, 0.3F);
    EXPECT_TRUE(fx.owner.notes.empty());
    EXPECT_EQ(fx.owner.stateChanges, 4);  // SetParameter, its echo and both reports

    // With no capture sink, even a valid report produces no note.
    fx.owner.hasSink = false;
    fx.Call(audioMasterAutomate, 0, 0, 0.3F);
    EXPECT_TRUE(fx.owner.notes.empty());
}

// An owner for hosts driven from several threads at once, as the filter is: the page's thread, a
// host thread setting parameters through the media-parameter interfaces and the idle timer's thread.
class SharedOwner : public plex::VstHostOwner, public plex::ParamCaptureSink {
public:
    // Handing itself out as the sink sends all three kinds of capture call through Note, which
    // records only the first index of each call.
    plex::ParamCaptureSink* CaptureSink() override { return this; }
    void MarkStateChanged() override { stateChanges.fetch_add(1); }
    void InvalidateProgramStrip(bool) override {}
    void BeginCapture(const std::int32_t* indices, std::int32_t) override { Note({'B', indices[0], 0.0F}); }
    void ParamsChanged(const std::int32_t* indices, std::int32_t, const float* values) override
    {
        Note({'C', indices[0], values[0]});
    }
    void EndCapture(const std::int32_t* indices, std::int32_t) override { Note({'E', indices[0], 0.0F}); }
    // Returns a copy taken under the lock, so the caller can read it while other threads keep
    // adding notes.
    std::vector<CaptureNote> Notes()
    {
        std::lock_guard guard(lock);
        return notes;
    }

    // The count is atomic because every thread that sets a parameter marks the state changed.
    std::atomic<int> stateChanges{0};

private:
    void Note(CaptureNote note)
    {
        std::lock_guard guard(lock);
        notes.push_back(note);
    }
    std::mutex lock;
    std::vector<CaptureNote> notes;
};

// The page's edits (SetParameter, then OnAutomate, on the page's thread) while another thread sets
// a parameter through the media-parameter interfaces, whose effect echoes every change through
// audioMasterAutomate, and a third ticks the idle timer: every edit is captured, no echo is, and
// (under the thread sanitizer) nothing the threads share is left unguarded.
TEST(VstHostCapture, PageEditsAndMediaParametersOnOtherThreadsStayApart)
{
    SharedOwner owner;
    VstHost host(&owner, false);
    hosttest::FreshProbe();
    host.LoadPlugin(FixturePath("fx_working").c_str());
    ASSERT_TRUE(host.HasEffect());
    // From here on, every change made on the media-parameter thread comes back as an
    // audioMasterAutomate on parameter 0.
    hosttest::Probe().automateFromSetParameter.store(true);

    constexpr int kEdits = 3000;
    std::atomic<bool> editing{true};
    std::atomic<int> sets{0};
    std::thread mediaParameters([&] {
        for (int i = 0; editing.load(); ++i) {
            host.SetParameter(0, static_cast<float>(i % 100) / 100.0F);
            sets.fetch_add(1);
        }
    });
    // Waiting for 100 sets makes sure the page edits overlap with changes already under way on the
    // other thread.
    while (sets.load() < 100) {
        std::this_thread::yield();  // the edits start while parameters are being set
    }
    std::thread timer([&] {
        while (editing.load()) {
            host.Idle();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < kEdits; ++i) {
        const float value = static_cast<float>(i % 50) / 50.0F;
        host.SetParameter(1, value);
        host.OnAutomate(1, value);
        if (i % 16 == 0) {
            std::this_thread::yield();  // lets the other threads in between the edits
        }
    }
    editing.store(false);
    mediaParameters.join();
    timer.join();

    // Each OnAutomate on parameter 1 must give exactly one 'C' note, repeated values included. Any
    // note on another index would be a captured echo of parameter 0.
    const auto notes = owner.Notes();
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const CaptureNote& n) { return n.kind == 'C'; }),
              kEdits);
    EXPECT_TRUE(std::all_of(notes.begin(), notes.end(), [](const CaptureNote& n) { return n.index == 1; }))
        << "an echo of a parameter set on another thread was captured";
}

// Effects that write texts longer than any field, up to the whole buffer without a terminator: each
// reader gets what fits, terminated.
TEST(VstHostTexts, LongTextsAreCutToTheField)
{
    // Each field is filled with 'x' and has no terminator. ReadEffectText must still return 31
    // characters and a terminator. Index 0's display text is 47 characters, and the others fill
    // 255.
    Loaded fx("fx_long_texts");
    for (std::int32_t index = 0; index < 3; ++index) {
        char field[32];
        std::memset(field, 'x', sizeof field);
        plex::ReadEffectText(field, [&](char* text) { fx.host.GetParameterName(index, text); });
        EXPECT_EQ(std::strlen(field), 31U) << index;
        const char head[] = {'N', static_cast<char>('0' + index), ':', '\0'};
        EXPECT_EQ(std::string(field, 3), head);
        char whole[plex::kEffectTextSize];
        plex::ReadEffectText(whole, [&](char* text) { fx.host.GetParameterDisplay(index, text); });
        EXPECT_EQ(std::strlen(whole), index == 0 ? 47U : 255U) << index;
    }
    // Program 0's name is 47 characters. The others are cut to kProgramNameSize - 1, each keeping
    // its "P<n>:" head.
    char program[VstHost::kProgramNameSize];
    for (std::int32_t p = 0; p < 3; ++p) {
        fx.host.GetProgramName(p, program);
        EXPECT_EQ(std::strlen(program), p == 0 ? 47U : VstHost::kProgramNameSize - 1) << p;
        const char head[] = {'P', static_cast<char>('0' + p), ':', '\0'};
        EXPECT_EQ(std::string(program, 3), head);
    }
    char name[VstHost::kNameSize];
    fx.host.GetEffectName(name);
    EXPECT_EQ(std::strlen(name), 47U);
}

TEST(VstHostRandomize, SetsEveryParameterWithinRange)
{
    Loaded fx;
    // The fixed seed makes any values drawn from std::rand the same on every run. Each of the four
    // parameters is set exactly once, with one state change each.
    std::srand(7);
    fx.host.Randomize();
    EXPECT_EQ(hosttest::CountCode(fixture::kLogSetParameter), 4);
    EXPECT_EQ(fx.owner.stateChanges, 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        const float value = fx.host.GetParameter(i);
        EXPECT_GE(value, 0.0F);
        EXPECT_LE(value, 1.0F);
    }
}

// The answer expected for each opcode is the same with a null effect and with a loaded record. For
// the pin cases, index 0 and index 1 answer 0 and index 2 and index 7 answer 1, whichever of the
// two value settings is passed.
struct CallbackCase {
    const char* what;
    std::int32_t opcode;
    std::int32_t index;
    VstIntPtr value;
    VstIntPtr answer;
};

class HostCallbackAnswers : public testing::TestWithParam<CallbackCase> {};

TEST_P(HostCallbackAnswers, WithAndWithoutAnEffect)
{
    const CallbackCase& c = GetParam();
    EXPECT_EQ(plex::HostCallback(nullptr, c.opcode, c.index, c.value, nullptr, 0.0F), c.answer);
    Loaded fx;
    EXPECT_EQ(fx.Call(c.opcode, c.index, c.value), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Opcodes, HostCallbackAnswers,
                         testing::Values(CallbackCase{"Version", audioMasterVersion, 0, 0, 2},
                                         CallbackCase{"CurrentId", audioMasterCurrentId, 0, 0, 0x54455354},
                                         CallbackCase{"InputPin0", audioMasterPinConnected, 0, 0, 0},
                                         CallbackCase{"OutputPin1", audioMasterPinConnected, 1, 1, 0},
                                         CallbackCase{"InputPin2", audioMasterPinConnected, 2, 0, 1},
                                         CallbackCase{"OutputPin7", audioMasterPinConnected, 7, 1, 1},
                                         CallbackCase{"Unassigned5", 5, 0, 0, 0},
                                         CallbackCase{"WantMidi", audioMasterWantMidi, 0, 0, 0},
                                         CallbackCase{"GetTime", audioMasterGetTime, 0, 0, 0},
                                         CallbackCase{"Idle", audioMasterIdle, 0, 0, 0},
                                         CallbackCase{"Automate", audioMasterAutomate, 0, 0, 0},
                                         CallbackCase{"Unknown", 99, 0, 0, 0}),
                         [](const testing::TestParamInfo<CallbackCase>& info) {
                             return std::string(info.param.what);
                         });

TEST(HostCallback, AutomateFromARecordWithoutHostDoesNothing)
{
    // A zeroed record carries no host link, so the automate and idle callbacks have nothing to
    // reach and return 0.
    AEffect record = {};
    EXPECT_EQ(plex::HostCallback(&record, audioMasterAutomate, 0, 0, nullptr, 0.5F), 0);
    EXPECT_EQ(plex::HostCallback(&record, audioMasterIdle, 0, 0, nullptr, 0.0F), 0);
}

TEST(VstHostMisc, TimeInfoIsNeverGiven)
{
    VstHost host(nullptr, false);
    // Any request for time information returns null. Reserved only has to return.
    EXPECT_EQ(host.GetTimeInfo(0xFFFF), nullptr);
    host.Reserved();
}

}  // namespace
