// Vorlune through its built library: names, labels, displays, programs and the comb response,
// against values worked out here and a plain sample-by-sample comb written from the design.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

// Each test gets a fresh fixture, so every test starts from a newly loaded library and an instance
// at its default program and parameter values.
class VorluneTest : public ::testing::Test {
protected:
    test::PluginLibrary library{KS_PLUGIN_VORLUNE};
    test::Instance fx{library};

    // Both output buffers are sized from the left input, so callers pass left and right inputs of
    // equal length; the outputs are returned by value.
    std::array<std::vector<float>, 2> run(std::vector<float> inL, std::vector<float> inR) const
    {
        std::vector<float> outL(inL.size()), outR(inL.size());
        fx.run(inL, inR, outL, outR);
        return {outL, outR};
    }
};

TEST_F(VorluneTest, NewInstanceShowsItsDefaults)
{
    // Indexes 0 and 1 are the shared left-and-right controls and indexes 2 and 3 are the right
    // channel's own, as the labels show.
    const std::vector<float> defaults = {0.2F, 0.65F, 0.21F, 0.64F};
    const std::vector<std::string> displays = {"21 %", "65 %", "22 %", "64 %"};
    const std::vector<std::string> names = {"Fx", "Amount", "Fx", "Amount"};
    const std::vector<std::string> labels = {"L and R", "L and R", "Right", "Right"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fx.get(i), defaults[i]) << i;
        EXPECT_EQ(fx.display(i), displays[i]) << i;
        EXPECT_EQ(fx.name(i), names[i]) << i;
        EXPECT_EQ(fx.label(i), labels[i]) << i;
    }
    EXPECT_EQ(fx.programName(), "Default");
    EXPECT_EQ(fx.dispatch(effGetVu), 0);
}

// The first peak after an impulse shows the delay, its height the coefficient and gain.
TEST_F(VorluneTest, FxSetsTheCombDelayAndAmountItsFeedback)
{
    struct Case {
        float fx, amount;
        int delay;
        double coef;
    };
    // Each case follows delay = int(500 × fx + 6) and coefficient = 0.68 × amount + 0.3: fx 0.2
    // gives 106 and amount 0.65 gives 0.742; fx 0 gives 6 and 0.3; fx 1 gives 506 and 0.98; fx 0.5
    // gives 256 and 0.64.
    for (Case c : {Case{0.2F, 0.65F, 106, 0.742}, Case{0.0F, 0.0F, 6, 0.3}, Case{1.0F, 1.0F, 506, 0.98},
                   Case{0.5F, 0.5F, 256, 0.64}}) {
        fx.set(0, c.fx);
        fx.set(1, c.amount);
        // Without this the previous case's ringing would still sit in the lines and add to the new
        // peaks.
        fx.dispatch(effMainsChanged, 0, 0);  // silent lines for each case
        // 1200 samples reach past the second peak of the longest delay, which is 2 × 506 = 1012.
        std::vector<float> in(1200);
        in[0] = 1.0F;
        const auto out = run(in, in);
        const double gain = 1.0 - c.coef;
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(out[ch][0], gain, 1e-6);
            // One sample before the delay the line still holds nothing, so only the tiny offset
            // added to the input can appear there.
            EXPECT_NEAR(out[ch][c.delay - 1], 0.0, 1e-12) << c.delay;
            EXPECT_NEAR(out[ch][c.delay], c.coef * gain, 1e-6) << c.delay;
            EXPECT_NEAR(out[ch][2 * c.delay], c.coef * c.coef * gain, 1e-6) << c.delay;
        }
    }
}

// The example of the design: delay 6, coefficient 0.3, gain 0.7; the right channel stays silent.
TEST_F(VorluneTest, ImpulseOnTheLeftRingsOnlyOnTheLeft)
{
    fx.set(0, 0.0F);
    fx.set(1, 0.0F);
    std::vector<float> in(60);
    in[0] = 1.0F;
    const auto out = run(in, std::vector<float>(60));
    for (int i = 0; i < 60; ++i) {
        // The output is a peak only at multiples of 6, falling by 0.3 each time: at i = 12 it is
        // 0.7 × 0.09 = 0.063.
        const double expected = i % 6 == 0 ? 0.7 * std::pow(0.3, i / 6) : 0.0;
        EXPECT_NEAR(out[0][i], expected, 1e-7) << i;
        // The tolerance of 1e-20 leaves room for the 1e-30 offset added to every input, which
        // times 0.7 is still far below it.
        EXPECT_NEAR(out[1][i], 0.0, 1e-20) << i;
    }
}

TEST_F(VorluneTest, RightParametersDriveOnlyTheRightChannel)
{
    fx.set(0, 0.0F);
    fx.set(1, 0.0F);
    // The right gain is 1 − 0.98 = 0.02, which is why the right peak checked below is 0.98 × 0.02.
    fx.set(3, 1.0F);   // right coefficient 0.98
    // The right delay works out as int(500 × 0.02 + 6) = 16.
    fx.set(2, 0.02F);  // right delay 16
    // Writing the right-only controls leaves the shared ones where they were.
    EXPECT_EQ(fx.get(1), 0.0F);
    EXPECT_EQ(fx.get(0), 0.0F);
    std::vector<float> in(40);
    in[0] = 1.0F;
    const auto out = run(in, in);
    // The left channel still runs at delay 6 and coefficient 0.3, so its first echo is 0.3 × 0.7 =
    // 0.21.
    EXPECT_NEAR(out[0][6], 0.21, 1e-6);
    EXPECT_NEAR(out[1][6], 0.0, 1e-12);
    EXPECT_NEAR(out[1][16], 0.98 * 0.02, 1e-6);
}

// A constant input settles to the same constant: unity gain at zero frequency.
TEST_F(VorluneTest, ConstantInputSettlesToItself)
{
    // At the default coefficient 0.742 and delay 106, 20000 samples are about 188 round trips, so
    // the transient has died out. The steady state is v = x / (1 − c), and the output (1 − c) × v
    // equals x.
    const auto out = run(std::vector<float>(20000, 0.5F), std::vector<float>(20000, -0.25F));
    EXPECT_NEAR(out[0].back(), 0.5, 1e-5);
    EXPECT_NEAR(out[1].back(), -0.25, 1e-5);
}

TEST_F(VorluneTest, ProgramsRestoreTheirRightChannelValues)
{
    EXPECT_EQ(fx.get(2), 0.21F);
    // Program 1 is filled, program 0 is selected, and program 1 is selected again; the values must
    // come back, so each program keeps its own four values.
    fx.dispatch(effSetProgram, 0, 1);
    for (int i = 0; i < 4; ++i) {
        fx.set(i, 0.1F * (i + 1));
    }
    fx.dispatch(effSetProgram, 0, 0);
    fx.dispatch(effSetProgram, 0, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(fx.get(i), 0.1F * (i + 1)) << i;
    }
    // Writing the shared amount also writes the right amount, and the out-of-range 3.0 reads back
    // as 1.0.
    fx.set(1, 3.0F);
    EXPECT_EQ(fx.get(3), 1.0F);
}

// Noise through both channels with distinct delays, in calls of many lengths so that the 1000-sample
// lines wrap inside calls, against a comb with plain indices.
TEST_F(VorluneTest, CombMatchesTheDesignAcrossCallsAndWraps)
{
    // The left channel gets delay int(500 × 0.7 + 6) = 356 and coefficient 0.68 × 0.9 + 0.3 =
    // 0.912. The right channel gets delay 21 and coefficient 0.572.
    const float p[4] = {0.7F, 0.9F, 0.03F, 0.4F};
    for (int i = 0; i < 4; ++i) {
        fx.set(i, p[i]);
    }
    constexpr size_t n = 9000;
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    std::uint32_t seed = 99;
    for (size_t i = 0; i < n; ++i) {
        // This is a linear congruential generator. The top 23 bits (seed >> 9) divided by 2^23 lie
        // in [0, 1), and subtracting 0.5 centres the noise on zero.
        seed = seed * 1664525U + 1013904223U;
        inL[i] = static_cast<float>(seed >> 9) / 8388608.0F - 0.5F;
        inR[i] = static_cast<float>(0.7 * std::sin(0.02 * i));
    }
    for (size_t done = 0, call = 0; done < n; ++call) {
        // Call lengths run 1, 54, 107, … modulo 777, so block edges and line wraps fall at many
        // different offsets.
        const size_t count = std::min(n - done, static_cast<size_t>(1 + (call * 53) % 777));
        float* inputs[2] = {inL.data() + done, inR.data() + done};
        float* outputs[2] = {outL.data() + done, outR.data() + done};
        // The test calls processReplacing directly so that it controls each block length itself.
        fx->processReplacing(fx.get(), inputs, outputs, static_cast<std::int32_t>(count));
        done += count;
    }
    for (int ch = 0; ch < 2; ++ch) {
        const int delay = static_cast<int>(500.0F * p[2 * ch] + 6.0F);
        const double coef = 0.68F * p[2 * ch + 1] + 0.3F;
        const double gain = static_cast<float>(1.0 - coef);
        // The reference line is long enough never to wrap: line[i] holds the value written delay
        // samples earlier.
        std::vector<float> line(n + delay, 0.0F);
        const std::vector<float>& in = ch == 0 ? inL : inR;
        const std::vector<float>& out = ch == 0 ? outL : outR;
        for (size_t i = 0; i < n; ++i) {
            const double v = (in[i] + 1.0e-30) + coef * line[i];
            line[i + delay] = static_cast<float>(v);
            // ASSERT stops at the first wrong sample instead of reporting thousands of them.
            ASSERT_NEAR(out[i], gain * v, 1e-6) << "channel " << ch << " sample " << i;
        }
    }
}

}  // namespace
