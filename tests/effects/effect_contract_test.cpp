// What every effect of the suite promises a host, checked through the built library's "main".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect_table.h"
#include "test_host.h"

namespace {

class EffectContract : public ::testing::TestWithParam<test::EffectInfo> {
protected:
    // The host state is shared by all tests, so it is reset before each one. Otherwise requests
    // recorded by earlier tests would sit ahead of this test's, and a changed version answer would
    // carry over.
    void SetUp() override { test::hostState() = test::HostState{}; }
};

TEST_P(EffectContract, RecordAnnouncesTheEffect)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    ASSERT_TRUE(library.loaded()) << info.path;
    test::Instance fx(library);
    ASSERT_NE(fx.get(), nullptr);

    // Each field of the returned record is compared with the effect's table row, or with the fixed
    // values every effect must report: two inputs, two outputs, version 1, ratio 1 and no initial
    // delay.
    EXPECT_EQ(fx->magic, kEffectMagic);
    EXPECT_EQ(fx->uniqueID, info.uniqueId);
    EXPECT_EQ(fx->numPrograms, info.numPrograms);
    EXPECT_EQ(fx->numParams, info.numParams);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->flags, info.flags);
    EXPECT_EQ(fx->version, 1);
    EXPECT_EQ(fx->ioRatio, 1.0F);
    EXPECT_EQ(fx->resvd1, 0);
    EXPECT_EQ(fx->initialDelay, 0);
    // The reserved bytes must all be zero. The zeros array is sized from the field, so the
    // comparison covers the whole field.
    const char zeros[sizeof fx->future] = {};
    EXPECT_EQ(std::memcmp(fx->future, zeros, sizeof zeros), 0);
    EXPECT_NE(fx->object, nullptr);
    // object holds the effect's own data, while user is left for the host and must start out null.
    EXPECT_EQ(fx->user, nullptr);

    // main asked the host for its version, with no effect yet, before anything else.
    ASSERT_FALSE(test::hostState().requests.empty());
    // The version request must be the first one recorded, made during the entry call before any
    // effect exists.
    EXPECT_EQ(test::hostState().requests.front().opcode, audioMasterVersion);

    // The answer to effIdentify must be the identification constant, and a new instance must start
    // on program 0 under the table's name for it.
    EXPECT_EQ(fx.dispatch(effIdentify), kEffectIdentify);
    EXPECT_EQ(fx.programName(), info.firstProgramName);
    EXPECT_EQ(fx.dispatch(effGetProgram), 0);
}

#if !defined(_WIN32)
// The effect returned here is not held by an Instance, so it is closed by hand, and that close
// must answer 1.
TEST_P(EffectContract, LinuxHostsFindVSTPluginMainToo)
{
    test::PluginLibrary library(GetParam().path);
    auto entry = reinterpret_cast<test::EntryProc>(library.symbol("VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(test::testHostCallback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->uniqueID, GetParam().uniqueId);
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F), 1);
}
#endif

TEST_P(EffectContract, HostAnsweringVersionZeroGetsNoEffect)
{
    test::PluginLibrary library(GetParam().path);
    // A host that reports version 0 gets a null effect from the entry point.
    test::hostState().versionAnswer = 0;
    EXPECT_EQ(library.entry()(test::testHostCallback), nullptr);
}

TEST_P(EffectContract, UnansweredExtensionAndUnknownOpcodesAnswerZero)
{
    test::PluginLibrary library(GetParam().path);
    test::Instance fx(library);
    char buffer[512] = {};
    // Every opcode from 25 up except the few current hosts are answered (extension_opcodes_test),
    // with a buffer that must stay as it was.
    const std::vector<std::int32_t> answered = {
        effCanBeAutomated,  effGetProgramNameIndexed,  effGetPlugCategory,
        effGetVendorString, effGetProductString,       effGetVendorVersion,
        effCanDo,           effGetParameterProperties, effGetVstVersion};
    // 23 and 24 lie just below the scanned range, and 1000 and the negatives lie outside it.
    std::vector<std::int32_t> opcodes = {23, 24, 1000, -1, -100};
    for (std::int32_t opcode = effProcessEvents; opcode <= 80; ++opcode) {
        if (std::find(answered.begin(), answered.end(), opcode) == answered.end()) {
            opcodes.push_back(opcode);
        }
    }
    for (std::int32_t opcode : opcodes) {
        // The buffer is refilled with '#' before each call, so any byte an opcode writes, even a
        // zero, shows up in the count.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(fx.dispatch(opcode, 0, 0, buffer, 0.0F), 0) << "opcode " << opcode;
        EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), '#'), static_cast<long>(sizeof buffer))
            << "opcode " << opcode;
    }
    std::fill(std::begin(buffer), std::end(buffer), 0);
    void* chunk = nullptr;
    // The chunk opcodes must answer 0, both when asked for a chunk and when handed 16 bytes of
    // one.
    EXPECT_EQ(fx.dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(fx.dispatch(effSetChunk, 0, 16, buffer), 0);
    // Editor opcodes without an editor.
    ERect* rect = reinterpret_cast<ERect*>(&buffer);
    // rect points into the local buffer, so a write through it stays inside the test's own memory.
    // Each editor opcode must answer 0.
    EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(fx.dispatch(effEditIdle), 0);
    EXPECT_EQ(fx.dispatch(effEditClose), 0);
}

TEST_P(EffectContract, OutOfRangeIndicesAndProgramsAreIgnored)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);

    // These are the values before the out-of-range calls, kept to show afterwards that no valid
    // parameter was touched.
    std::vector<float> before;
    for (std::int32_t i = 0; i < info.numParams; ++i) {
        before.push_back(fx.get(i));
    }
    // Tries indices just past the end, far past it, and negative. set must be ignored, get must
    // answer 0, and the three text opcodes must leave the buffer unchanged; it is terminated at
    // its last byte.
    for (std::int32_t index : {info.numParams, info.numParams + 1, 1000, -1, -1000}) {
        fx.set(index, 0.75F);
        EXPECT_EQ(fx.get(index), 0.0F);
        char text[64];
        std::memset(text, '#', sizeof text);
        text[63] = '\0';
        for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            fx.dispatch(opcode, index, 0, text);
            EXPECT_EQ(std::string(text), std::string(63, '#')) << "opcode " << opcode << " index " << index;
        }
    }
    for (std::int32_t i = 0; i < info.numParams; ++i) {
        EXPECT_EQ(fx.get(i), before[i]);
    }

    // Program 1 is made current first, so an ignored change can be told apart from one that fell
    // back to program 0.
    fx.dispatch(effSetProgram, 0, 1);
    // numPrograms is the first invalid program index, and 1 << 20 is far beyond it.
    for (VstIntPtr program : {VstIntPtr{info.numPrograms}, VstIntPtr{-1}, VstIntPtr{1} << 20}) {
        fx.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(fx.dispatch(effGetProgram), 1);
    }
}

TEST_P(EffectContract, ProgramNamesAreKeptPerProgramAndCut)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);

    // Program 0 gets a short name and program 1 one longer than 23 characters, of which only the
    // first 23 are kept. Program 0's name must come back after switching to it.
    char name[64] = "Warm and wide";
    fx.dispatch(effSetProgramName, 0, 0, name);
    char longName[64] = "A name much longer than twenty-three characters";
    fx.dispatch(effSetProgram, 0, 1);
    fx.dispatch(effSetProgramName, 0, 0, longName);
    EXPECT_EQ(fx.programName(), std::string(longName, 23));
    fx.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(fx.programName(), "Warm and wide");
}

TEST_P(EffectContract, ANullProgramNameChangesNothing)
{
    test::PluginLibrary library(GetParam().path);
    test::Instance fx(library);

    char name[64] = "Kept";
    fx.dispatch(effSetProgramName, 0, 0, name);
    // A null name pointer must leave the stored name unchanged.
    fx.dispatch(effSetProgramName, 0, 0, nullptr);
    EXPECT_EQ(fx.programName(), "Kept");
}

// Renders four blocks of a fixed stereo signal with processReplacing.
std::vector<float> renderSignal(const test::Instance& fx)
{
    // Four blocks of 1024 frames. Each block's left output and then its right output are appended,
    // so the result holds 8192 values.
    constexpr int kBlock = 1024;
    std::vector<float> rendered;
    for (int block = 0; block < 4; ++block) {
        std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
        for (int i = 0; i < kBlock; ++i) {
            const int n = block * kBlock + i;
            inL[i] = 0.7F * std::sin(0.021F * n) + 0.2F * std::sin(0.33F * n);
            inR[i] = 0.6F * std::cos(0.013F * n);
        }
        fx.run(inL, inR, outL, outR);
        rendered.insert(rendered.end(), outL.begin(), outL.end());
        rendered.insert(rendered.end(), outR.begin(), outR.end());
    }
    return rendered;
}

// Hosts send the sample rate before or after the program and parameters (a DirectShow stream or an
// audio file tells its rate late): the effect renders the same either way.
TEST_P(EffectContract, RateBeforeOrAfterTheSettingsRendersAlike)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    for (float rate : {44100.0F, 48000.0F, 22050.0F}) {
        // Each render builds a new instance, so the two orders start alike and differ only in when
        // the rate arrives.
        auto render = [&](bool rateFirst) {
            test::Instance fx(library);
            if (rateFirst) {
                fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            }
            fx.dispatch(effSetProgram, 0, 1);
            for (std::int32_t p = 0; p < info.numParams; ++p) {
                // Gives each parameter a distinct value: p = 0 gets 0.3, p = 1 gets 0.67, and p =
                // 2 gets 1.04 wrapped to 0.04.
                fx.set(p, std::fmod(0.3F + 0.37F * static_cast<float>(p), 1.0F));
            }
            if (!rateFirst) {
                fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            }
            // Suspend and resume come before rendering, so both renders start from cleared
            // memories under the final settings.
            fx.dispatch(effMainsChanged, 0, 0);
            fx.dispatch(effMainsChanged, 0, 1);
            return renderSignal(fx);
        };
        const std::vector<float> rateFirst = render(true);
        const std::vector<float> rateLast = render(false);
        ASSERT_EQ(rateFirst.size(), rateLast.size());
        // The renders must match exactly, with no tolerance. mismatch points at the first
        // differing value.
        const auto differs = std::mismatch(rateFirst.begin(), rateFirst.end(), rateLast.begin());
        EXPECT_TRUE(differs.first == rateFirst.end())
            << "at " << rate << " Hz the renders part at sample " << (differs.first - rateFirst.begin());
    }
}

// Whatever rate a host announces (none, a negative one, one below an oscillator's own rate), finite
// input gives finite output.
TEST_P(EffectContract, OddHostRatesGiveFiniteOutput)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    // One instance serves every value and rate, so each render also starts from whatever state the
    // previous rate left behind.
    test::Instance fx(library);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float value : {0.0F, 0.5F, 0.9F, 1.0F}) {
        for (std::int32_t p = 0; p < info.numParams; ++p) {
            fx.set(p, value);
        }
        for (float rate :
             {0.0F, -0.0F, -44100.0F, nan, inf, -inf, 1e-30F, 1e-45F, 1.0F, 10.0F, 19.0F, 1e9F, 44100.0F}) {
            fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            const std::vector<float> rendered = renderSignal(fx);
            const auto bad =
                std::find_if(rendered.begin(), rendered.end(), [](float v) { return !std::isfinite(v); });
            // The streamed message reads *bad, but it is evaluated only when the assertion fails,
            // which is only when bad points at a sample.
            ASSERT_TRUE(bad == rendered.end()) << "value " << value << ", rate " << rate << ": sample "
                                               << (bad - rendered.begin()) << " is " << *bad;
            for (std::int32_t p = 0; p < info.numParams; ++p) {
                fx.set(p, fx.get(p));  // the rate-dependent values recomputed at this rate
            }
        }
    }
}

TEST_P(EffectContract, ProgramsKeepTheirParameterValues)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);

    // The value set in program 1 must stay with program 1 and must not change what program 0
    // holds.
    fx.dispatch(effSetProgram, 0, 1);
    fx.set(0, 0.125F);
    fx.dispatch(effSetProgram, 0, 0);
    const float inProgramZero = fx.get(0);
    fx.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(fx.get(0), 0.125F);
    fx.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(0), inProgramZero);
}

TEST_P(EffectContract, ProcessAddsWhereProcessReplacingWrites)
{
    test::PluginLibrary library(GetParam().path);
    test::Instance fx(library);
    constexpr int n = 300;
    std::vector<float> inL(n), inR(n);
    for (int i = 0; i < n; ++i) {
        inL[i] = 0.5F * std::sin(0.05F * i);
        inR[i] = 0.4F * std::cos(0.031F * i);
    }

    // Two fresh instances in the same state: one replaces, one adds onto a known signal.
    test::Instance other(library);
    // replaced starts at 9.0, so any sample the replacing call leaves unwritten would show. The
    // adding instance starts from 0.25 and -0.25, and each of its samples must equal that offset
    // plus the replaced output.
    std::vector<float> replaced(n, 9.0F), replacedR(n, 9.0F);
    fx.run(inL, inR, replaced, replacedR, false);
    std::vector<float> added(n, 0.25F), addedR(n, -0.25F);
    other.run(inL, inR, added, addedR, true);
    for (int i = 0; i < n; ++i) {
        ASSERT_FLOAT_EQ(added[i], 0.25F + replaced[i]) << i;
        ASSERT_FLOAT_EQ(addedR[i], -0.25F + replacedR[i]) << i;
    }
}

TEST_P(EffectContract, SurvivesNonFiniteInputAndWildValues)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Feeds non-finite, huge, subnormal and out-of-range samples. The right channel gets them in
    // reverse order.
    std::vector<float> inL = {nan, inf, -inf, 1e30F, -1e30F, 0.0F, -0.0F, 1e-40F, 2.0F, -2.0F};
    std::vector<float> inR(inL.rbegin(), inL.rend());
    std::vector<float> outL(inL.size()), outR(inL.size());
    // Each parameter is driven to every wild value in turn, and its display text must stay under
    // 24 characters. The output itself is not checked: processing, adding, suspend, resume and an
    // empty call only have to return.
    for (float value : {nan, inf, -inf, -1.0F, 2.0F, 1e9F, 0.5F}) {
        for (std::int32_t p = 0; p < info.numParams; ++p) {
            fx.set(p, value);
            char text[256];
            fx.dispatch(effGetParamDisplay, p, 0, text);
            EXPECT_LT(std::strlen(text), 24U);
        }
        fx.run(inL, inR, outL, outR);
        fx.run(inL, inR, outL, outR, true);
    }
    fx.dispatch(effMainsChanged, 0, 0);
    fx.dispatch(effMainsChanged, 0, 1);
    std::vector<float> empty;
    // Empty vectors make a zero-frame call.
    fx.run(empty, empty, empty, empty);
}

// Whatever a host or a damaged file hands an effect, its parameters stay within 0.0 to 1.0 (a value
// that is not a number counts as 0.0) and its output stays finite for finite input.
TEST_P(EffectContract, WildParameterValuesAreLimitedAndTheOutputStaysFinite)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float sent;
        float kept;
    };
    // Each case pairs a sent value with the value get must then report. NaN and anything below 0
    // become 0, anything above 1 becomes 1, and 0.25 is kept.
    const Case cases[] = {{nan, 0.0F},    {inf, 1.0F},   {-inf, 0.0F}, {1e30F, 1.0F},
                          {-1e30F, 0.0F}, {-1.0F, 0.0F}, {1.5F, 1.0F}, {0.25F, 0.25F}};
    std::vector<float> inL(512), inR(512);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = 0.5F * std::sin(static_cast<float>(i) * 0.05F);
        inR[i] = -inL[i];
    }
    std::vector<float> outL(inL.size()), outR(inL.size());
    for (const Case& c : cases) {
        for (std::int32_t p = 0; p < info.numParams; ++p) {
            fx.set(p, c.sent);
            EXPECT_EQ(fx.get(p), c.kept) << "parameter " << p << " sent " << c.sent;
        }
        // Four blocks, so the state built from the limited values is run for more than one call.
        for (int block = 0; block < 4; ++block) {
            fx.run(inL, inR, outL, outR);
            for (std::size_t i = 0; i < outL.size(); ++i) {
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]))
                    << "sent " << c.sent << ", block " << block << ", frame " << i;
            }
        }
        // The program keeps the limited value too.
        fx.dispatch(effSetProgram, 0, 0);
        for (std::int32_t p = 0; p < info.numParams; ++p) {
            EXPECT_GE(fx.get(p), 0.0F);
            EXPECT_LE(fx.get(p), 1.0F);
        }
    }
}

// Names each instantiated test after the effect in its table row.
std::string effectName(const ::testing::TestParamInfo<test::EffectInfo>& info)
{
    return info.param.name;
}

// Runs every test once for each effect that suiteEffects lists.
INSTANTIATE_TEST_SUITE_P(Suite, EffectContract, ::testing::ValuesIn(test::suiteEffects()), effectName);

}  // namespace
