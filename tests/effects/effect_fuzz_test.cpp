// Every effect under a bounded stream of random host calls: opcodes with random arguments,
// parameter values of every kind, program changes and names, sample rates and block sizes, and
// processing with either function on random signals that include non-finite samples. Nothing may
// crash, write outside its buffers or leak (the sanitizer build checks the last two).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "effect_table.h"
#include "test_host.h"

namespace {

class EffectFuzz : public ::testing::TestWithParam<test::EffectInfo> {};

TEST_P(EffectFuzz, RandomHostCallsInterleavedWithProcessing)
{
    const test::EffectInfo& info = GetParam();
    test::PluginLibrary library(info.path);
    test::Instance fx(library);
    ASSERT_NE(fx.get(), nullptr);

    // Adding the effect's unique ID to a fixed seed gives each effect its own random stream, and
    // the same stream on every run, so a failure can be reproduced.
    std::mt19937 random(0x5EED0000U + static_cast<unsigned>(info.uniqueId));
    auto uniform = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three values in ten fall outside the ordinary range: NaN (one in ten), plus or minus
    // infinity (one in ten) and values up to a million in magnitude (one in ten). Exactly 0 or 1
    // comes one time in ten, and the remaining six in ten are uniform in [0, 1).
    auto anyValue = [&]() -> float {
        switch (uniform(0, 9)) {
        case 0:
            return nan;
        case 1:
            return uniform(0, 1) != 0 ? inf : -inf;
        case 2:
            return std::uniform_real_distribution<float>(-1e6F, 1e6F)(random);
        case 3:
            return static_cast<float>(uniform(0, 1));
        default:
            return std::uniform_real_distribution<float>(0.0F, 1.0F)(random);
        }
    };
    constexpr int kMaxFrames = 5000;
    std::vector<float> inL(kMaxFrames), inR(kMaxFrames), outL(kMaxFrames), outR(kMaxFrames);

    // Each of the 3000 steps picks one of six actions; the default branch (processing) is only one
    // of them, so state changes and queries run between blocks.
    for (int step = 0; step < 3000; ++step) {
        switch (uniform(0, 5)) {
        case 0: {  // any opcode but effClose, with a roomy buffer
            // The range reaches below zero and past the known opcodes. effClose is swapped out
            // because it destroys the instance (see the framework's close test), and every later
            // step uses that instance.
            std::int32_t opcode = uniform(-3, 80);
            if (opcode == effClose) {
                opcode = effIdentify;
            }
            alignas(8) char buffer[1024] = {};
            // Every byte written is in 1..127, never zero, and only indices below 200 are touched,
            // so the zeroed tail of the 1024 bytes ends any string the effect reads from the
            // buffer.
            for (int i = 0; i < uniform(0, 200); ++i) {
                buffer[i] = static_cast<char>(uniform(1, 127));
            }
            // Index and value both range from -5 to 40, so negative and oversized arguments reach
            // every opcode.
            fx.dispatch(opcode, uniform(-5, 40), uniform(-5, 40), buffer, anyValue());
            break;
        }
        case 1:
            // With numParams 4 the index runs from -2 to 6, so -2, -1, 4, 5 and 6 all exercise the
            // out-of-range path.
            fx.set(uniform(-2, info.numParams + 2), anyValue());
            break;
        case 2: {
            char text[256];
            const std::int32_t index = uniform(-2, info.numParams + 2);
            fx.get(index);
            for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                // Clearing the buffer before each opcode stops text left by the previous opcode
                // from deciding the length check.
                std::memset(text, 0, sizeof text);
                fx.dispatch(opcode, index, 0, text);
                ASSERT_LT(std::strlen(text), 24U);
            }
            break;
        }
        case 3: {
            // The index runs from -1 to numPrograms, so both ends are one step out of range.
            fx.dispatch(effSetProgram, 0, uniform(-1, info.numPrograms));
            char name[64] = {};
            // Names of up to 60 characters are longer than the 23 the check below allows, so the
            // effect must cut a stored name short.
            for (int i = 0, n = uniform(0, 60); i < n; ++i) {
                name[i] = static_cast<char>(uniform(32, 126));
            }
            fx.dispatch(effSetProgramName, 0, 0, name);
            char back[64];
            fx.dispatch(effGetProgramName, 0, 0, back);
            ASSERT_LE(std::strlen(back), 23U);
            break;
        }
        case 4: {
            // Zero, negative, NaN and infinite rates are mixed in with real ones.
            const float rates[] = {44100.0F, 48000.0F, 8000.0F, 192000.0F, 0.0F, -1.0F, nan, inf};
            fx.dispatch(effSetSampleRate, 0, 0, nullptr, rates[uniform(0, 7)]);
            fx.dispatch(effSetBlockSize, 0, uniform(-10, 8192));
            // Mains is switched on or off at random, so blocks get processed in either state.
            fx.dispatch(effMainsChanged, 0, uniform(0, 1));
            break;
        }
        default: {
            // One time in four the block has only 0 to 3 frames, which covers empty and tiny
            // blocks; otherwise it can run up to the full buffer.
            const int frames = uniform(0, 3) == 0 ? uniform(0, 3) : uniform(0, kMaxFrames);
            for (int i = 0; i < frames; ++i) {
                // About one sample in 201 per channel comes from anyValue, so NaN and infinity
                // show up inside otherwise ordinary audio.
                inL[i] = uniform(0, 200) == 0 ? anyValue()
                                              : std::uniform_real_distribution<float>(-1.0F, 1.0F)(random);
                inR[i] = uniform(0, 200) == 0 ? anyValue()
                                              : std::uniform_real_distribution<float>(-1.0F, 1.0F)(random);
            }
            float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            // Either entry point is picked with even odds.
            if (uniform(0, 1) == 0) {
                fx->processReplacing(fx.get(), inputs, outputs, frames);
            } else {
                fx->process(fx.get(), inputs, outputs, frames);
            }
            break;
        }
        }
    }
}

// gtest uses the effect's name as the instance name, so a failure names the effect.
std::string effectName(const ::testing::TestParamInfo<test::EffectInfo>& info)
{
    return info.param.name;
}

// One fuzz run is made for each effect in the suite table.
INSTANTIATE_TEST_SUITE_P(Suite, EffectFuzz, ::testing::ValuesIn(test::suiteEffects()), effectName);

}  // namespace
