// What the effects with memory promise about silence and about inputs that are not numbers:
// silence in gives silence (or the anti-denormal level) out, however long it lasts, without
// denormal numbers; and after non-finite input, suspend and resume bring clean output back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

struct Subject {
    std::string name;
    std::string path;
    // After suspend the effect holds nothing of what it heard before (Caromel keeps its echo
    // filters' memories and LoFi its last captured values, as designed).
    bool suspendForgetsAll;
};

void PrintTo(const Subject& subject, std::ostream* os)
{
    *os << subject.name;
}

class MemoryEffect : public ::testing::TestWithParam<Subject> {
protected:
    test::PluginLibrary library{GetParam().path};
};

constexpr int kBlock = 4096;

struct Block {
    std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
    std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
};

// Each setting gives every parameter the same value: the range's ends (for Caromel the most
// negative and the most positive coefficients) and the defaults.
const float kSettings[] = {-1.0F, 0.0F, 1.0F, 0.7F};

void applySetting(const test::Instance& fx, float value)
{
    if (value < 0.0F) {
        return;  // the defaults
    }
    for (std::int32_t p = 0; p < fx->numParams; ++p) {
        fx.set(p, value);
    }
}

bool isDenormal(float v)
{
    return v != 0.0F && std::fabs(v) < std::numeric_limits<float>::min();
}

TEST_P(MemoryEffect, SilenceInGivesSilenceOut)
{
    for (float setting : kSettings) {
        test::Instance fx(library);
        applySetting(fx, setting);
        Block b;
        for (int call = 0; call < 20; ++call) {
            fx.run(b.inL, b.inR, b.outL, b.outR);
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_LE(std::fabs(b.outL[i]), 1e-28F) << "setting " << setting << " sample " << i;
                ASSERT_LE(std::fabs(b.outR[i]), 1e-28F) << "setting " << setting << " sample " << i;
            }
        }
    }
}

// Two seconds of music-like signal, then a minute of silence: no output sample is ever a denormal
// number (the outputs carry the echo lines and combs, so a decay into denormals would show). The
// cost of processing after such a minute is measured in bench/effects_bench.
TEST_P(MemoryEffect, AMinuteOfSilenceNeverDecaysIntoDenormals)
{
    for (float setting : kSettings) {
        test::Instance fx(library);
        applySetting(fx, setting);
        Block b;
        for (int call = 0; call < 22; ++call) {
            for (int i = 0; i < kBlock; ++i) {
                const int t = call * kBlock + i;
                b.inL[i] = static_cast<float>(0.6 * std::sin(0.031 * t) * std::exp(-0.0001 * (t % 20000)));
                b.inR[i] = static_cast<float>(0.5 * std::sin(0.0123 * t));
            }
            fx.run(b.inL, b.inR, b.outL, b.outR);
        }
        std::fill(b.inL.begin(), b.inL.end(), 0.0F);
        std::fill(b.inR.begin(), b.inR.end(), 0.0F);
        for (int call = 0; call < 60 * 44100 / kBlock; ++call) {
            fx.run(b.inL, b.inR, b.outL, b.outR);
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_FALSE(isDenormal(b.outL[i]) || isDenormal(b.outR[i]))
                    << "setting " << setting << " call " << call << " sample " << i;
            }
        }
    }
}

// Non-finite samples pass through an instance; after suspend and resume its output is finite and
// bounded again, and where suspend forgets everything it answers a sine exactly as a new instance.
TEST_P(MemoryEffect, SuspendAndResumeClearNonFiniteInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float setting : kSettings) {
        test::Instance used(library);
        test::Instance fresh(library);
        applySetting(used, setting);
        applySetting(fresh, setting);
        Block b;
        for (int i = 0; i < kBlock; ++i) {
            b.inL[i] = static_cast<float>(std::sin(0.02 * i));
            b.inR[i] = b.inL[i];
        }
        for (int i : {10, 500, 501, 3000}) {
            b.inL[i] = nan;
            b.inR[i + 1] = i % 2 == 0 ? inf : -inf;
        }
        used.run(b.inL, b.inR, b.outL, b.outR);
        used.run(b.inL, b.inR, b.outL, b.outR, true);
        used.dispatch(effMainsChanged, 0, 0);
        used.dispatch(effMainsChanged, 0, 1);

        Block clean, expected;
        for (int i = 0; i < kBlock; ++i) {
            clean.inL[i] = static_cast<float>(0.5 * std::sin(0.013 * i));
            clean.inR[i] = static_cast<float>(0.5 * std::cos(0.007 * i));
        }
        for (int call = 0; call < 12; ++call) {  // longer than the longest echo
            used.run(clean.inL, clean.inR, clean.outL, clean.outR);
            fresh.run(clean.inL, clean.inR, expected.outL, expected.outR);
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_TRUE(std::fabs(clean.outL[i]) < 100.0F && std::fabs(clean.outR[i]) < 100.0F)
                    << "setting " << setting << " call " << call << " sample " << i;
                if (GetParam().suspendForgetsAll) {
                    ASSERT_NEAR(clean.outL[i], expected.outL[i], 1e-6)
                        << "setting " << setting << " call " << call;
                    ASSERT_NEAR(clean.outR[i], expected.outR[i], 1e-6)
                        << "setting " << setting << " call " << call;
                }
            }
        }
    }
}

std::string subjectName(const ::testing::TestParamInfo<Subject>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, MemoryEffect,
                         ::testing::Values(Subject{"KSLoFi", KS_PLUGIN_KSLOFI, false},
                                           Subject{"Caromel", KS_PLUGIN_CAROMEL, false},
                                           Subject{"Vorlune", KS_PLUGIN_VORLUNE, true}),
                         subjectName);

}  // namespace
