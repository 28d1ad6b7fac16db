// KSTremolo through its built library: names, displays, and the gain it applies, compared with the
// LFO and wave shapes computed here from the design.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

constexpr double kRate = 44100.0;

// m(p) for each wave shape, written out region by region.
double expectedShape(int shape, double p, double a)
{
    auto sq = [](double t) { return t * t; };
    switch (shape) {
    case 0:
        return p > 0 ? sq(2 * p - 1) - 1 : 1 - sq(2 * p + 1);
    case 1:
        return p <= -0.5 ? 2 * p + 2 : (p < 0.5 ? -2 * p : 2 * p - 2);
    case 2:
        if (p <= a - 1)
            return 1 - sq((p + 1 - a) / a);
        if (p <= -a)
            return 1;
        if (p <= 0)
            return 1 - sq((p + a) / a);
        if (p <= a)
            return sq((p - a) / a) - 1;
        if (p <= 1 - a)
            return -1;
        return sq((p - 1 + a) / a) - 1;
    case 3:
        if (p <= a - 1)
            return sq((p + 1 - a) / a) - 1;
        if (p <= 1 - a)
            return p / (1 - a);
        return 1 - sq((1 - p - a) / a);
    case 4:
        if (p <= a - 1)
            return 1 - sq((p + 1 - a) / a);
        if (p <= 1 - a)
            return -p / (1 - a);
        return sq((p - 1 + a) / a) - 1;
    case 5:
        return 1 - 2 * p * p;
    default:
        return 2 * p * p - 1;
    }
}

struct Gains {
    std::vector<float> left, right;
};

// The gains the design prescribes for n samples from phase -1: the LFO evaluated every 8 samples.
Gains expectedGains(float frequency, float depth, int shape, bool inverse, int n, float phase = -1.0F,
                    double sampleRate = kRate)
{
    const auto rateHz = static_cast<float>(static_cast<double>(frequency) * frequency * 19.99 + 0.01);
    const auto increment = static_cast<float>(rateHz / (sampleRate * 0.5));
    const double a = static_cast<float>(0.02 * rateHz);
    Gains g;
    float gainL = 1.0F, gainR = 1.0F;
    for (int i = 0; i < n; ++i) {
        if (i % 8 == 0) {
            const auto m = static_cast<float>(expectedShape(shape, phase, a));
            const auto half = static_cast<float>((m - 1.0) * 0.5);
            gainL = static_cast<float>(static_cast<double>(half) * depth + 1.0);
            gainR = inverse ? static_cast<float>(1.0 - depth * (1.0 + half)) : gainL;
        }
        phase += increment;
        if (phase > 1.0F) {
            phase -= 2.0F;
        }
        g.left.push_back(gainL);
        g.right.push_back(gainR);
    }
    return g;
}

class TremoloTest : public ::testing::Test {
protected:
    test::PluginLibrary library{KS_PLUGIN_KSTREMOLO};
    test::Instance fx{library};

    // Runs a block of constant 1.0 (left) and 0.5 (right) through processReplacing.
    void runOnes(int n, std::vector<float>& outL, std::vector<float>& outR)
    {
        std::vector<float> inL(n, 1.0F), inR(n, 0.5F);
        outL.assign(n, 0.0F);
        outR.assign(n, 0.0F);
        fx.run(inL, inR, outL, outR);
    }
};

TEST_F(TremoloTest, NewInstanceShowsItsDefaults)
{
    EXPECT_EQ(fx.display(0), "4.00");
    EXPECT_EQ(fx.display(1), "60.00%");
    EXPECT_EQ(fx.display(2), "SINE    ");
    EXPECT_EQ(fx.display(3), "Normal  ");
    const std::vector<std::string> names = {"Frequency", "Depth    ", "Tremolo  ", "Stereo   "};
    const std::vector<std::string> labels = {"Hz       ", "         ", "Waveform ", "Output   "};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fx.name(i), names[i]);
        EXPECT_EQ(fx.label(i), labels[i]);
    }
    for (int p = 0; p < 16; ++p) {
        fx.dispatch(effSetProgram, 0, p);
        EXPECT_EQ(fx.programName(), "Init");
    }
    EXPECT_EQ(fx.get(0), 0.44677F);
    EXPECT_EQ(fx.get(1), 0.6F);
    EXPECT_EQ(fx.dispatch(effGetVu), 0);
}

TEST_F(TremoloTest, ParameterMappings)
{
    struct Case {
        int index;
        float value;
        const char* display;
    };
    const std::vector<Case> cases = {
        {0, 0.0F, "0.01"},      {0, 1.0F, "20.00"},    {1, 0.25F, "25.00%"},   {2, 0.0F, "SINE    "},
        {2, 0.15F, "TRI     "}, {2, 0.3F, "SQUARE  "}, {2, 0.45F, "SAW UP  "}, {2, 0.6F, "SAW DOWN"},
        {2, 0.75F, "EXP UP  "}, {2, 1.0F, "EXP DOWN"}, {3, 0.5F, "Normal  "},  {3, 1.0F, "Inverse "},
    };
    for (const Case& c : cases) {
        fx.set(c.index, c.value);
        EXPECT_EQ(fx.display(c.index), c.display) << c.index << " at " << c.value;
        EXPECT_EQ(fx.get(c.index), c.value);
    }
}

TEST_F(TremoloTest, EveryShapeGivesTheDesignedGains)
{
    constexpr int n = 4000;
    for (int shape = 0; shape < 7; ++shape) {
        for (bool inverse : {false, true}) {
            for (float frequency : {0.3F, 0.9F}) {
                fx.dispatch(effMainsChanged, 0, 0);  // phase back to -1
                const float wave = (shape + 0.5F) / 7.0F / 0.999F;
                fx.set(0, frequency);
                fx.set(1, 0.8F);
                fx.set(2, wave);
                fx.set(3, inverse ? 1.0F : 0.0F);
                std::vector<float> outL, outR;
                runOnes(n / 2, outL, outR);
                std::vector<float> moreL, moreR;
                runOnes(n / 2, moreL, moreR);  // the phase carries over; the countdown restarts
                outL.insert(outL.end(), moreL.begin(), moreL.end());
                outR.insert(outR.end(), moreR.begin(), moreR.end());

                const Gains g = expectedGains(frequency, 0.8F, shape, inverse, n);
                for (int i = 0; i < n; ++i) {
                    ASSERT_NEAR(outL[i], g.left[i], 2e-6) << "shape " << shape << " sample " << i;
                    ASSERT_NEAR(outR[i], 0.5F * g.right[i], 2e-6) << "shape " << shape << " sample " << i;
                }
            }
        }
    }
}

TEST_F(TremoloTest, DepthExtremes)
{
    constexpr int n = 3000;
    std::vector<float> outL, outR;
    fx.set(1, 0.0F);
    for (float wave : {0.0F, 0.3F, 0.6F, 1.0F}) {
        fx.set(2, wave);
        runOnes(n, outL, outR);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(outL[i], 1.0F);
            ASSERT_EQ(outR[i], 0.5F);
        }
    }
    // Depth 1, square at 20 Hz: the gain is exactly 0 on the low plateau and exactly 1 on the high
    // one, each about a tenth of the period long.
    fx.set(0, 1.0F);
    fx.set(1, 1.0F);
    fx.set(2, 0.3F);
    runOnes(44100, outL, outR);
    int zeros = 0, ones = 0;
    for (float v : outL) {
        zeros += v == 0.0F;
        ones += v == 1.0F;
    }
    EXPECT_GT(zeros, 3500);
    EXPECT_GT(ones, 3500);
}

TEST_F(TremoloTest, SuspendRestartsThePhase)
{
    struct Case {
        float wave;
        float gain;
    };
    // At phase -1 the shapes 0..4 give m = 0, shape 5 gives -1, shape 6 gives +1.
    const std::vector<Case> cases = {{0.0F, 0.7F}, {0.3F, 0.7F}, {0.6F, 0.7F}, {0.75F, 0.4F}, {1.0F, 1.0F}};
    fx.set(1, 0.6F);
    for (const Case& c : cases) {
        fx.set(2, c.wave);
        std::vector<float> outL, outR;
        runOnes(100, outL, outR);
        fx.dispatch(effMainsChanged, 0, 0);
        runOnes(1, outL, outR);
        EXPECT_FLOAT_EQ(outL[0], c.gain) << c.wave;
    }
}

TEST_F(TremoloTest, EmptyBlockLeavesThePhase)
{
    std::vector<float> outL, outR, empty;
    runOnes(37, outL, outR);
    fx.run(empty, empty, empty, empty);
    runOnes(8, outL, outR);
    // The new block evaluates the LFO at once, at the phase 37 samples in.
    const auto increment =
        static_cast<float>(static_cast<float>(0.44677 * 0.44677 * 19.99 + 0.01) / (kRate * 0.5));
    float phase = -1.0F;
    for (int i = 0; i < 37; ++i) {
        phase += increment;
    }
    const Gains g = expectedGains(0.44677F, 0.6F, 0, false, 1, phase);
    EXPECT_NEAR(outL[0], g.left[0], 2e-6);
}

// The LFO follows the host's rate whether the rate comes before or after the frequency.
TEST_F(TremoloTest, ARateChangeAloneRetunesTheLfo)
{
    constexpr int n = 2000;
    std::vector<float> at22, again, right;
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 22050.0F);
    fx.dispatch(effMainsChanged, 0, 0);
    runOnes(n, at22, right);
    const Gains g = expectedGains(0.44677F, 0.6F, 0, false, n, -1.0F, 22050.0);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(at22[i], g.left[i]) << i;
    }
    fx.set(0, fx.get(0));  // setting the frequency again changes nothing more
    fx.dispatch(effMainsChanged, 0, 0);
    runOnes(n, again, right);
    EXPECT_EQ(again, at22);
}

// Where a full-depth square in the left output of runOnes falls through half level.
std::vector<int> fallingEdges(const std::vector<float>& out)
{
    std::vector<int> edges;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i - 1] >= 0.5F && out[i] < 0.5F) {
            edges.push_back(static_cast<int>(i));
        }
    }
    return edges;
}

// Host rates that are not positive numbers, tiny ones and ones below the LFO's own rate, and
// frequency values that are not numbers, keep the gain finite and between 1 - depth and 1; once
// the host gives a real rate again the LFO runs at the displayed rate for that rate, at once and
// without a pause (suspend) in between.
TEST_F(TremoloTest, OddRatesAndValuesKeepTheLfoInRangeAndItRecovers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float hostRate;
        float frequency;
    };
    const std::vector<Case> cases = {
        {0.0F, 0.44677F}, {-48000.0F, 0.44677F}, {nan, 0.44677F},  {inf, 1.0F},   {-inf, 1.0F},
        {1e-30F, 1.0F},   {1e-45F, 0.5F},        {1.0F, 1.0F},     {15.0F, 1.0F}, {19.99F, 1.0F},
        {44100.0F, nan},  {44100.0F, inf},       {44100.0F, -inf}, {10.0F, nan},  {44100.0F, 1e20F},
    };
    fx.set(1, 1.0F);
    for (int shape = 0; shape < 7; ++shape) {
        fx.set(2, (shape + 0.5F) / 7.0F / 0.999F);
        for (const Case& c : cases) {
            fx.dispatch(effSetSampleRate, 0, 0, nullptr, c.hostRate);
            fx.set(0, c.frequency);
            std::vector<float> outL, outR;
            for (int block = 0; block < 3; ++block) {
                runOnes(1500, outL, outR);
                for (float gain : outL) {
                    ASSERT_TRUE(gain >= -1e-6F && gain <= 1.0F + 1e-6F)
                        << "shape " << shape << ", rate " << c.hostRate << ", frequency " << c.frequency
                        << ": gain " << gain;
                }
            }
        }
    }
    // 4.00 Hz at 48 kHz: a period of 12000 samples (give or take the 8 samples between two
    // evaluations), from wherever the phase was left.
    fx.set(0, 0.44677F);
    fx.set(2, 0.3F);
    for (const Case& c : cases) {
        fx.dispatch(effSetSampleRate, 0, 0, nullptr, c.hostRate);
        fx.set(0, c.frequency);
        std::vector<float> outL, outR;
        runOnes(999, outL, outR);
        fx.set(0, 0.44677F);
        fx.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0F);
        runOnes(48000, outL, outR);
        const std::vector<int> edges = fallingEdges(outL);
        ASSERT_GE(edges.size(), 3U) << "after rate " << c.hostRate << ", frequency " << c.frequency;
        for (size_t e = 1; e < edges.size(); ++e) {
            EXPECT_NEAR(edges[e] - edges[e - 1], 12000, 8) << "after rate " << c.hostRate;
        }
        for (float gain : outL) {
            ASSERT_TRUE(gain >= 0.0F && gain <= 1.0F) << gain;
        }
    }
}

}  // namespace
