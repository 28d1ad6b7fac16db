// KSOverdrive through its built library: names, displays, the shaping curve and the mix, compared
// with values computed here from the design.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

// The table as designed: 128 straight segments of 256 entries sampling (1 - x)^(n + 1).
std::vector<float> designedTable(int n)
{
    // Builds 128 × 256 = 32768 entries, one for each index designedShape can compute, falling from
    // near 1 toward 0.
    std::vector<float> table;
    float level = 1.0F;
    for (int segment = 0; segment < 128; ++segment) {
        const auto end = static_cast<float>(std::pow(1.0 - (segment + 1) / 128.0, n + 1));
        const float step = (level - end) / 256.0F;
        for (int j = 0; j < 256; ++j) {
            level -= step;
            table.push_back(level);
        }
        // Resetting to the exact endpoint stops rounding from the 256 subtractions from carrying
        // into the next segment.
        level = end;
    }
    return table;
}

float designedShape(const std::vector<float>& table, float x)
{
    // Inputs beyond ±1 are clamped to full scale before the lookup.
    const float limited = std::fmin(std::fabs(x), 1.0F);
    // Truncation maps [0, 1] onto 0..32767. For example, 0.5 gives 16383.5, so entry 16383; 1.0
    // gives 32767, the last entry, which is 0^(n+1) = 0 and so shapes to exactly ±1.
    const auto index = static_cast<int>(std::trunc(static_cast<double>(limited) * 32767.0));
    // -0.0 passes the >= test, so it takes the positive branch and gives the first step rather
    // than its negative.
    return x >= 0.0F ? 1.0F - table[index] : table[index] - 1.0F;
}

class OverdriveTest : public ::testing::Test {
protected:
    test::PluginLibrary library{KS_PLUGIN_KSOVERDRIVE};
    test::Instance fx{library};

    std::vector<float> shapeAll(const std::vector<float>& input)
    {
        std::vector<float> inL = input, inR = input, outL(input.size()), outR(input.size());
        fx.run(inL, inR, outL, outR);
        // Both channels get the same input, so they must agree exactly.
        EXPECT_EQ(outL, outR);
        return outL;
    }
};

TEST_F(OverdriveTest, NewInstanceShowsItsDefaults)
{
    EXPECT_EQ(fx.display(0), "  0");
    EXPECT_EQ(fx.display(1), "100.00%");
    EXPECT_EQ(fx.display(2), "0.000 dB");
    const std::vector<std::string> names = {"Drive    ", "Depth    ", "Volume   "};
    const std::vector<std::string> labels = {"         ", "         ", "dB       "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fx.name(i), names[i]);
        EXPECT_EQ(fx.label(i), labels[i]);
    }
    EXPECT_EQ(fx.dispatch(effGetVu), 0);
}

TEST_F(OverdriveTest, ParameterMappings)
{
    struct Case {
        int index;
        float value;
        const char* display;
    };
    // 0.5 maps to 24 because 0.25 × 0.999999 × 100 truncates to 24. A volume of 0.5 shows
    // 20·log10(0.5), about -6.021 dB, and 0 shows -Inf.
    const std::vector<Case> cases = {
        {0, 1.0F, " 99"},       {0, 0.5F, " 24"},       {0, 0.1F, "  0"},      {1, 0.5F, "50.00%"},
        {2, 0.5F, "-6.021 dB"}, {2, 0.0F, "   -Inf  "}, {2, 1.0F, "0.000 dB"},
    };
    for (const Case& c : cases) {
        fx.set(c.index, c.value);
        EXPECT_EQ(fx.display(c.index), c.display) << c.index << " at " << c.value;
    }
}

TEST_F(OverdriveTest, CurveFollowsTheDesignedTable)
{
    std::vector<float> input;
    for (int i = -1100; i <= 1100; ++i) {
        input.push_back(i / 1000.0F);
    }
    input.push_back(-0.0F);
    for (float drive : {0.0F, 0.3F, 0.5F, 0.8F, 1.0F}) {
        fx.set(0, drive);
        // Mirrors the drive display. 1.0 gives 99, 0.1 gives 0, and 0.7 gives 48, the n used in
        // MixAndVolume.
        const int n = static_cast<int>(static_cast<double>(drive) * drive * 0.999999 * 100.0);
        const std::vector<float> table = designedTable(n);
        const std::vector<float> out = shapeAll(input);
        for (size_t i = 0; i < input.size(); ++i) {
            ASSERT_NEAR(out[i], designedShape(table, input[i]), 1e-6) << "drive " << n << " x " << input[i];
            // And the table is close to the curve it samples.
            const double x = std::fmin(std::fabs(input[i]), 1.0);
            const double curve = std::copysign(1.0 - std::pow(1.0 - x, n + 1), input[i] >= 0 ? 1.0 : -1.0);
            // With n = 0 the only error comes from index truncation, which is at most one step of
            // 1/32768. Higher drives are only checked loosely against the smooth curve.
            ASSERT_NEAR(out[i], curve, n == 0 ? 1.0 / 32768 + 1e-7 : 0.05)
                << "drive " << n << " x " << input[i];
        }
        // Silence shows the table's first step, not exactly 0; -0.0 takes the positive side.
        const float firstStep = static_cast<float>((1.0 - std::pow(127.0 / 128.0, n + 1)) / 256.0);
        // The first step is what designedShape returns at index 0, 1 - table[0].
        EXPECT_NEAR(shapeAll({0.0F, -0.0F})[0], firstStep, 1e-7);
        EXPECT_GT(shapeAll({-0.0F})[0], 0.0F);
    }
}

TEST_F(OverdriveTest, MixAndVolume)
{
    fx.set(0, 0.7F);
    // Drive 0.7 gives n = 48, matching the mapping checked above.
    const std::vector<float> table = designedTable(48);
    const std::vector<float> input = {-0.8F, -0.2F, 0.1F, 0.6F, 2.0F, -3.0F};
    struct Case {
        float depth, volume;
    };
    // The cases cover fully dry, fully wet, half mix, a quarter mix at half volume, and full mute.
    for (Case c : std::vector<Case>{{0.0F, 1.0F}, {1.0F, 1.0F}, {0.5F, 1.0F}, {0.25F, 0.5F}, {1.0F, 0.0F}}) {
        fx.set(1, c.depth);
        fx.set(2, c.volume);
        const std::vector<float> out = shapeAll(input);
        for (size_t i = 0; i < input.size(); ++i) {
            const float wet = designedShape(table, input[i]);
            // Dry part uses the unlimited input.
            const float expected = (wet * c.depth + input[i] * (1.0F - c.depth)) * c.volume;
            ASSERT_NEAR(out[i], expected, 1e-6) << c.depth << " " << c.volume << " x " << input[i];
        }
    }
    // An input of 2.0: limited to full scale when wet, 1.5 half wet.
    fx.set(0, 0.0F);
    fx.set(2, 1.0F);
    fx.set(1, 1.0F);
    EXPECT_NEAR(shapeAll({2.0F})[0], 1.0F, 1e-6);
    fx.set(1, 0.5F);
    EXPECT_NEAR(shapeAll({2.0F})[0], 1.5F, 1e-6);
}

TEST_F(OverdriveTest, SilentVolumeLeavesAccumulatedOutputAlone)
{
    fx.set(2, 0.0F);
    std::vector<float> inL = {0.5F, -0.5F}, inR = inL, outL = {0.25F, 0.75F}, outR = outL;
    // With the last argument true, the existing output stays untouched at zero volume. With false
    // it is overwritten with zeros.
    fx.run(inL, inR, outL, outR, true);
    EXPECT_EQ(outL, (std::vector<float>{0.25F, 0.75F}));
    fx.run(inL, inR, outL, outR, false);
    EXPECT_EQ(outL, (std::vector<float>{0.0F, 0.0F}));
}

TEST_F(OverdriveTest, DriveChangeReachesTheNextBlockEvenThroughPrograms)
{
    fx.dispatch(effSetProgram, 0, 3);
    fx.set(0, 1.0F);
    const std::vector<float> hard = shapeAll({0.1F});
    fx.dispatch(effSetProgram, 0, 0);
    // Staying within one table step of the input shows that program 0 still has the linear n = 0
    // curve.
    EXPECT_NEAR(shapeAll({0.1F})[0], 0.1F, 1.0 / 32768);
    fx.dispatch(effSetProgram, 0, 3);
    // The drive set while program 3 was current comes back with that program.
    EXPECT_EQ(shapeAll({0.1F}), hard);
}

}  // namespace
