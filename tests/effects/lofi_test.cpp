// KSLoFi through its built library: names, displays, the quantiser, the capture timing and the
// interpolation, compared with values worked out here from the design.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

// The quantised value of x at the given word length: with L = 2^(bits - 1) - 1 and t = x times
// L - 0.00001 (both as floats), q is the largest integer below t, or for a whole t the even one of
// t - 1 and t; the result is q / L.
float expectedLevel(int bits, float x)
{
    const double largest = std::ldexp(1.0, bits - 1) - 1.0;
    const auto scaleIn = static_cast<float>(largest - 0.00001);
    const double t = x * scaleIn;
    double q = std::floor(t);
    if (q == t) {
        q = std::fmod(t, 2.0) == 0.0 ? t : t - 1.0;
    }
    return static_cast<float>(q) * (1.0F / static_cast<float>(largest));
}

class LoFiTest : public ::testing::Test {
protected:
    test::PluginLibrary library{KS_PLUGIN_KSLOFI};
    test::Instance fx{library};

    void hostRate(float rate) const { fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate); }

    // The same signal into both channels, one processing call; checks the channels agree.
    std::vector<float> run(const std::vector<float>& input) const
    {
        std::vector<float> inL = input, inR = input, outL(input.size()), outR(input.size());
        fx.run(inL, inR, outL, outR);
        for (size_t i = 0; i < input.size(); ++i) {
            if (!(outL[i] == outR[i])) {
                ADD_FAILURE() << "channels differ at " << i;
                break;
            }
        }
        return outL;
    }
};

// A ramp whose samples quantise at 16 bits to offset + their index, so that an output value tells
// which input sample was captured.
constexpr int kRampOffset = 1000;
std::vector<float> indexRamp(int n)
{
    std::vector<float> ramp(n);
    for (int i = 0; i < n; ++i) {
        ramp[i] = static_cast<float>((i + kRampOffset + 0.25) / 32767.0);
    }
    return ramp;
}
int capturedIndex(float out)
{
    return static_cast<int>(std::lround(out * 32767.0)) - kRampOffset;
}

TEST_F(LoFiTest, NewInstanceShowsItsDefaultsNamesAndLabels)
{
    EXPECT_EQ(fx.display(0), "16");
    EXPECT_EQ(fx.display(1), "40000");
    EXPECT_EQ(fx.display(2), "No      ");
    const std::vector<std::string> names = {"Bit      ", "Rate     ", "Interpolate"};
    const std::vector<std::string> labels = {"Depth    ", "Hz       ", "         "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fx.name(i), names[i]);
        EXPECT_EQ(fx.label(i), labels[i]);
    }
    EXPECT_EQ(fx.get(0), 1.0F);
    EXPECT_EQ(fx.get(1), 1.0F);
    EXPECT_EQ(fx.get(2), 0.0F);
    EXPECT_EQ(fx.dispatch(effGetVu), 0);
}

TEST_F(LoFiTest, ParameterValuesMapToBitsRateAndSwitch)
{
    struct Case {
        int index;
        float value;
        const char* display;
    };
    for (Case c : {Case{0, 0.0F, " 2"}, Case{0, 0.5F, " 9"}, Case{0, 1.0F, "16"}, Case{1, 0.0F, "100"},
                   Case{1, 0.5F, "20050"}, Case{1, 1.0F, "40000"}, Case{2, 0.5F, "No      "},
                   Case{2, 0.5006F, "Yes     "}, Case{2, 1.0F, "Yes     "}, Case{2, 0.0F, "No      "}}) {
        fx.set(c.index, c.value);
        EXPECT_EQ(fx.display(c.index), c.display) << c.index << " at " << c.value;
        EXPECT_EQ(fx.get(c.index), c.value);
    }
}

// At a reducer rate at or above the host's every sample is captured: the output is the input
// quantised and delayed by one sample.
TEST_F(LoFiTest, QuantiserLevelsAtTwoEightAndSixteenBits)
{
    struct Case {
        float bitParameter;
        int bits;
        const char* display;
    };
    std::vector<float> input = {1.0F, -1.0F, 0.0F, -0.0F, 0.5F, -0.5F, 0.25F, 1.5F, -1.5F, 2.0F};
    for (int k = -40; k <= 40; ++k) {
        input.push_back(static_cast<float>(k / 40.0));          // a sweep
        input.push_back(static_cast<float>(k / 32767.0));       // whole t at 16 bits: the even choice
        input.push_back(static_cast<float>(k / 127.0) * 0.5F);  // and near whole t at 8 bits
    }
    hostRate(40000.0F);
    fx.set(1, 1.0F);  // 40000 Hz: the increment is recomputed for the new host rate
    for (Case c : {Case{0.0F, 2, " 2"}, Case{6.5F / 14.0F, 8, " 8"}, Case{1.0F, 16, "16"}}) {
        fx.set(0, c.bitParameter);
        ASSERT_EQ(fx.display(0), c.display);
        std::vector<float> in = input;
        in.push_back(0.0F);
        const std::vector<float> out = run(in);
        for (size_t i = 0; i < input.size(); ++i) {
            ASSERT_EQ(out[i + 1], expectedLevel(c.bits, input[i])) << c.bits << " bits, input " << input[i];
        }
    }
    // The values the design names.
    EXPECT_EQ(expectedLevel(16, 1.0F), 32766.0F / 32767.0F);
    EXPECT_EQ(expectedLevel(16, -1.0F), -32768.0F / 32767.0F);
    EXPECT_EQ(expectedLevel(8, 1.0F), 126.0F / 127.0F);
    EXPECT_EQ(expectedLevel(8, -1.0F), -1.0F);
    for (float x : input) {
        const float level = expectedLevel(2, x);
        EXPECT_TRUE(level == 0.0F || level == -1.0F || std::fabs(x) > 1.0F) << x;
    }
}

// Every sample is a capture at reducer rates at or above the host's, and also when the host gives
// a sample rate that is not a positive number.
TEST_F(LoFiTest, AtOrAboveTheHostRateTheOutputIsTheInputOneSampleLate)
{
    struct Case {
        float host;
        float rateParameter;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Case c : {Case{40000.0F, 1.0F}, Case{32000.0F, 1.0F}, Case{8000.0F, 0.5F}, Case{0.0F, 0.0F},
                   Case{-44100.0F, 0.3F}, Case{nan, 0.3F}}) {
        test::Instance one(library);
        one.dispatch(effSetSampleRate, 0, 0, nullptr, c.host);
        one.set(1, c.rateParameter);
        std::vector<float> inL = indexRamp(3000), inR = inL, outL(3000), outR(3000);
        one.run(inL, inR, outL, outR);
        EXPECT_EQ(outL[0], 0.0F);
        for (int i = 1; i < 3000; ++i) {
            ASSERT_EQ(capturedIndex(outL[i]), i - 1) << "host " << c.host << " sample " << i;
        }
    }
}

// At 100 Hz and 44100 Hz a capture comes every 441 or 442 samples, the first at the first
// sample; between captures the output holds the value captured at the capture before.
TEST_F(LoFiTest, AtOneHundredHertzCapturesComeEvery441Samples)
{
    hostRate(44100.0F);
    fx.set(1, 0.0F);
    ASSERT_EQ(fx.display(1), "100");
    const std::vector<float> out = run(indexRamp(5000));
    std::vector<int> changes;
    for (int i = 1; i < 5000; ++i) {
        if (out[i] != out[i - 1]) {
            changes.push_back(i);
        }
    }
    EXPECT_EQ(out[0], 0.0F);
    ASSERT_GE(changes.size(), 10U);
    int previousCapture = 0;  // the first sample
    for (int capture : changes) {
        EXPECT_GE(capture - previousCapture, 440);
        EXPECT_LE(capture - previousCapture, 442);
        EXPECT_EQ(capturedIndex(out[capture]), previousCapture) << "at " << capture;
        previousCapture = capture;
    }
}

// A processing call starts from the value captured last; suspend makes the next sample a capture.
TEST_F(LoFiTest, CallsStartFromTheLatestCaptureAndSuspendCapturesAtOnce)
{
    hostRate(44100.0F);
    fx.set(1, 0.0F);
    const std::vector<float> ramp = indexRamp(1200);
    const std::vector<float> first = run(std::vector<float>(ramp.begin(), ramp.begin() + 600));
    int lastCapture = 0;
    for (int i = 1; i < 600; ++i) {
        if (first[i] != first[i - 1]) {
            lastCapture = i;
        }
    }
    ASSERT_GE(lastCapture, 440);
    const std::vector<float> second = run(std::vector<float>(ramp.begin() + 600, ramp.end()));
    EXPECT_EQ(capturedIndex(second[0]), lastCapture);

    fx.dispatch(effMainsChanged, 0, 0);
    fx.dispatch(effMainsChanged, 0, 1);
    std::vector<float> after = indexRamp(1000);
    for (float& v : after) {
        v += 3000.0F / 32767.0F;
    }
    const std::vector<float> out = run(after);
    for (int i = 1; i < 1000; ++i) {
        if (out[i] != out[i - 1]) {
            EXPECT_EQ(capturedIndex(out[i]), 3000) << "the first capture after suspend is sample 0";
            break;
        }
    }
}

// After a long run with every sample a capture, a low rate takes over at once: the phase does not
// grow while the rate is above the host's.
TEST_F(LoFiTest, LoweringTheRateAfterALongFastRunTakesEffectAtOnce)
{
    hostRate(32000.0F);
    fx.set(1, 1.0F);  // 40000 Hz at 32000 Hz
    run(std::vector<float>(100000, 0.1F));
    fx.set(1, 0.0F);  // 100 Hz
    const std::vector<float> out = run(indexRamp(2000));
    int changes = 0;
    for (int i = 1; i < 2000; ++i) {
        changes += out[i] != out[i - 1] ? 1 : 0;
    }
    EXPECT_LE(changes, 7);
}

// With 10000 Hz at a host rate of 40000 Hz (an increment of exactly 0.25) captures fall on samples
// 0, 3, 7, 11, ...; between them the output walks in quarters from the value captured before the
// last capture to the last one.
TEST_F(LoFiTest, InterpolationJoinsCapturedValuesWithStraightLines)
{
    hostRate(40000.0F);
    fx.set(1, 0.24813F);
    ASSERT_EQ(fx.display(1), "10000");
    fx.set(2, 1.0F);
    constexpr int n = 400;
    std::vector<float> input(n);
    for (int i = 0; i < n; ++i) {
        input[i] = static_cast<float>(0.8 * std::sin(0.05 * i));
    }
    const std::vector<float> out = run(input);
    std::vector<int> captures = {0};
    for (int c = 3; c < n; c += 4) {
        captures.push_back(c);
    }
    double before = 0.0;  // the value held before the first capture
    for (size_t k = 0; k < captures.size(); ++k) {
        const double latest = expectedLevel(16, input[captures[k]]);
        const int next = k + 1 < captures.size() ? captures[k + 1] : n;
        EXPECT_EQ(out[captures[k]], static_cast<float>(before)) << "capture at " << captures[k];
        for (int j = captures[k] + 1; j < next; ++j) {
            const double f = 0.25 * (j - captures[k]);
            EXPECT_NEAR(out[j], (1.0 - f) * before + f * latest, 1e-6) << "sample " << j;
        }
        before = latest;
    }
}

TEST_F(LoFiTest, InputsThatAreNotNumbersAreCapturedAsSilence)
{
    hostRate(40000.0F);
    fx.set(1, 1.0F);
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> out =
        run({0.5F, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.25F, 0.0F});
    EXPECT_EQ(out[1], expectedLevel(16, 0.5F));
    EXPECT_EQ(out[2], 0.0F);
    EXPECT_TRUE(std::isfinite(out[3]) && out[3] > 1.0F);
    EXPECT_TRUE(std::isfinite(out[4]) && out[4] < -1.0F);
    EXPECT_EQ(out[5], expectedLevel(16, 0.25F));
}

}  // namespace
