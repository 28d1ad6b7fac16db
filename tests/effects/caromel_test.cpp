// Caromel through its built library: names, labels, displays, programs, the cross-fed echo and
// the whole chain against a plain sample-by-sample model written here from the design.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

constexpr int kParams = 15;
using Values = std::array<float, kParams>;

// A ring line with plain indices, wrapped at every sample.
struct ModelLine {
    explicit ModelLine(int n) : samples(n, 0.0F) {}
    void delay(int d)
    {
        const int n = static_cast<int>(samples.size());
        if ((w - r + n) % n != d) {
            r = (w - std::min(d, n - 1) + n) % n;
        }
    }
    float read() const { return samples[r]; }
    void write(float v)
    {
        samples[w] = v;
        w = (w + 1) % static_cast<int>(samples.size());
        r = (r + 1) % static_cast<int>(samples.size());
    }
    std::vector<float> samples;
    int w = 0;
    int r = 0;
};

// The chain as designed: per channel gain, comb, clip, echo with its response filter; wet signals
// cross to the opposite output.
struct CaromelModel {
    struct Channel {
        ModelLine cut{100};
        ModelLine echo{44100};
        float state = 1.0e-30F;
    };
    Channel left, right;

    void run(const Values& p, const std::vector<float>& inL, const std::vector<float>& inR,
             std::vector<float>& outL, std::vector<float>& outR, size_t from, size_t count)
    {
        struct Setting {
            double dis, coef, cutGain, fb, rc, rg;
        };
        auto prepare = [&p](Channel& c, int o) {
            c.cut.delay(static_cast<int>(99.0F * p[1 + o] + 1.0F));
            c.echo.delay(static_cast<int>(43218.0F * p[4 + o]) + 882);
            const double coef = 1.9F * p[2 + o] - 0.95F;
            const double rc = 1.9F * p[6 + o] - 0.95F;
            return Setting{32.0F * p[3 + o] + 1.0F, coef, static_cast<float>(1.0 - std::fabs(coef)),
                           1.9F * p[5 + o] - 0.95F, rc,   static_cast<float>(1.0 - std::fabs(rc))};
        };
        const Setting sl = prepare(left, 0);
        const Setting sr = prepare(right, 6);
        double stateL = left.state, stateR = right.state;
        auto wet = [&p](Channel& c, const Setting& s, float in, double& x, double& state) {
            x = 4.0F * p[0] * static_cast<double>(in) + 1.0e-30;
            const double a = x + s.coef * c.cut.read();
            c.cut.write(static_cast<float>(a));
            const double d = std::clamp(s.dis * a * s.cutGain, -0.9999, 0.9999);
            const double w = d / s.dis + s.fb * c.echo.read();
            state = s.rc * state + w;
            c.echo.write(static_cast<float>(s.rg * state));
            return w;
        };
        for (size_t i = from; i < from + count; ++i) {
            double xL, xR;
            const double wL = wet(left, sl, inL[i], xL, stateL);
            const double wR = wet(right, sr, inR[i], xR, stateR);
            outL[i] = static_cast<float>(4.0F * p[13] * xL + 4.0F * p[14] * wR);
            outR[i] = static_cast<float>(4.0F * p[13] * xR + 4.0F * p[14] * wL);
        }
        left.state = static_cast<float>(stateL);
        right.state = static_cast<float>(stateR);
    }
};

class CaromelTest : public ::testing::Test {
protected:
    test::PluginLibrary library{KS_PLUGIN_CAROMEL};
    test::Instance fx{library};

    void setAll(const Values& v) const
    {
        for (int i = 0; i < kParams; ++i) {
            fx.set(i, v[i]);
        }
    }

    // Runs an impulse of the given height on the left input; returns {left, right} outputs.
    std::array<std::vector<float>, 2> impulse(float height, int n) const
    {
        std::vector<float> inL(n), inR(n), outL(n), outR(n);
        inL[0] = height;
        fx.run(inL, inR, outL, outR);
        return {outL, outR};
    }
};

// INPUT 0.25, Amount 0.5, disto 0, Delay 0, Feedback 0.75, Freq Resp 0.5, DRY 0, WET 0.25 on both
// channels: a flat chain with echoes every 882 samples at 0.475 times the one before.
const Values kPlainEcho = {0.25F, 0.29F, 0.5F, 0.0F,  0.0F, 0.75F, 0.5F, 0.29F,
                           0.5F,  0.0F,  0.0F, 0.75F, 0.5F, 0.0F,  0.25F};

TEST_F(CaromelTest, NewInstanceShowsItsDefaults)
{
    const std::vector<std::string> displays = {"100 %",  "30 %", "-50 %", "50 %",  "216 ms",
                                               "40 %",   "40 %", "31 %",  "-50 %", "50 %",
                                               "236 ms", "40 %", "30 %",  "100 %", "100 %"};
    const std::vector<std::string> names = {"INPUT",    "Cutting up", "Amount",     "disto",  "Delay",
                                            "Feedback", "Freq Resp",  "Cutting up", "Amount", "disto",
                                            "Delay",    "Feedback",   "Freq Resp",  "DRY",    "WET"};
    const Values defaults = {0.25F, 0.29F, 0.25F, 0.5F, 0.2F,  0.7F,  0.7F, 0.3F,
                             0.25F, 0.5F,  0.22F, 0.7F, 0.65F, 0.25F, 0.25F};
    for (int i = 0; i < kParams; ++i) {
        EXPECT_EQ(fx.display(i), displays[i]) << i;
        EXPECT_EQ(fx.name(i), names[i]) << i;
        EXPECT_EQ(fx.get(i), defaults[i]) << i;
    }
    EXPECT_EQ(fx.programName(), "Default");
    EXPECT_EQ(fx.dispatch(effGetVu), 0);
}

TEST_F(CaromelTest, LabelsNameTheChannelsAndLeaveTheGainsUnlabelled)
{
    for (int i = 0; i < kParams; ++i) {
        char text[32];
        std::memset(text, '#', sizeof text);
        text[31] = '\0';
        fx.dispatch(effGetParamLabel, i, 0, text);
        const std::string expected =
            i >= 1 && i <= 6 ? "L and R" : (i >= 7 && i <= 12 ? "Right" : std::string(31, '#'));
        EXPECT_EQ(std::string(text), expected) << i;
    }
}

TEST_F(CaromelTest, DisplaysFollowTheDrivenValues)
{
    struct Case {
        int index;
        float value;
        const char* display;
    };
    for (Case c :
         {Case{4, 0.0F, "20 ms"}, Case{4, 1.0F, "1000 ms"}, Case{1, 1.0F, "100 %"}, Case{1, 0.0F, "1 %"},
          Case{2, 1.0F, "100 %"}, Case{2, 0.0F, "-100 %"}, Case{3, 1.0F, "100 %"}, Case{14, 1.0F, "400 %"},
          Case{10, 0.5F, "510 ms"}, Case{0, 0.0F, "0 %"}}) {
        fx.set(c.index, c.value);
        EXPECT_EQ(fx.display(c.index), c.display) << c.index << " at " << c.value;
    }
}

// Parameters 1 to 6 set their right-channel twin too; the twins and the common ones only themselves.
// Values outside 0 to 1 are limited, values that are not numbers count as 0.
TEST_F(CaromelTest, SettingParametersLinksTwinsAndLimitsValues)
{
    fx.set(1, 0.6F);
    EXPECT_EQ(fx.get(7), 0.6F);
    fx.set(7, 0.1F);
    EXPECT_EQ(fx.get(1), 0.6F);
    EXPECT_EQ(fx.get(7), 0.1F);
    fx.set(0, 0.4F);
    EXPECT_EQ(fx.get(6), 0.7F);
    fx.set(4, 2.0F);
    EXPECT_EQ(fx.get(4), 1.0F);
    EXPECT_EQ(fx.display(10), "1000 ms");
    fx.set(2, -1.0F);
    EXPECT_EQ(fx.get(8), 0.0F);
    fx.set(13, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(fx.get(13), 0.0F);
}

// A program change brings back all fifteen stored values, the right channel's own ones included.
TEST_F(CaromelTest, ProgramsRestoreTheirRightChannelValues)
{
    fx.dispatch(effSetProgram, 0, 1);
    Values stored;
    for (int i = 0; i < kParams; ++i) {
        stored[i] = 0.05F * static_cast<float>(i + 1);
    }
    setAll(stored);
    fx.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(7), 0.3F);
    EXPECT_EQ(fx.get(12), 0.65F);
    fx.dispatch(effSetProgram, 0, 1);
    for (int i = 0; i < kParams; ++i) {
        EXPECT_EQ(fx.get(i), stored[i]) << i;
    }
}

// The example of the design: an impulse of 0.5 on the left is heard on the right at once and after
// every 882 samples, 0.475 times weaker each time; the left output stays silent.
TEST_F(CaromelTest, LeftInputEchoesOnTheRightOutput)
{
    setAll(kPlainEcho);
    const auto out = impulse(0.5F, 2000);
    for (int i = 0; i < 2000; ++i) {
        const double expected = i == 0 ? 0.5 : (i == 882 ? 0.2375 : (i == 1764 ? 0.112812 : 0.0));
        ASSERT_NEAR(out[1][i], expected, 1e-6) << "right, sample " << i;
        ASSERT_NEAR(out[0][i], 0.0, 1e-20) << "left, sample " << i;
    }
}

TEST_F(CaromelTest, EchoAndCombDelaysAreLimitedToTheirLines)
{
    Values v = kPlainEcho;
    v[4] = 1.0F;  // asks for 44100 samples
    setAll(v);
    auto out = impulse(0.5F, 44200);
    EXPECT_NEAR(out[1][44099], 0.2375, 1e-6);
    EXPECT_NEAR(out[1][44100], 0.0, 1e-12);

    // Cutting up 1.0 asks for 100 samples; Amount 1.0 (coefficient 0.95, gain 0.05); no echo.
    test::Instance comb(library);
    v = kPlainEcho;
    v[1] = 1.0F;
    v[2] = 1.0F;
    v[5] = 0.5F;
    for (int i = 0; i < kParams; ++i) {
        comb.set(i, v[i]);
    }
    std::vector<float> inL(300), inR(300), outL(300), outR(300);
    inL[0] = 0.01F;
    comb.run(inL, inR, outL, outR);
    EXPECT_NEAR(outR[0], 0.01 * 0.05, 1e-8);
    EXPECT_NEAR(outR[99], 0.95 * 0.01 * 0.05, 1e-8);
    EXPECT_NEAR(outR[100], 0.0, 1e-12);
    EXPECT_NEAR(outR[198], 0.95 * 0.95 * 0.01 * 0.05, 1e-8);
}

// With disto at 1.0 (gain 33) the direct wet part never exceeds 0.9999 / 33.
TEST_F(CaromelTest, DistortionClipsBeforeItsGainIsDividedOut)
{
    Values v = kPlainEcho;
    v[3] = 1.0F;
    v[9] = 1.0F;
    v[5] = 0.5F;  // no echo feedback
    setAll(v);
    std::vector<float> inL(1000), inR(1000), outL(1000), outR(1000);
    for (int i = 0; i < 1000; ++i) {
        inL[i] = static_cast<float>(0.9 * std::sin(0.01 * i));
    }
    fx.run(inL, inR, outL, outR);
    float peak = 0.0F;
    for (float s : outR) {
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_LE(peak, 0.9999F / 33.0F + 1e-7F);
    EXPECT_GE(peak, 0.9999F / 33.0F - 1e-6F);
}

// The whole chain with distinct settings per channel, fed with noise in calls of many lengths, so
// that the comb lines wrap inside calls and runs, against the model.
TEST_F(CaromelTest, WholeChainMatchesTheDesignAcrossCallsAndWraps)
{
    const Values settings[] = {
        {0.3F, 0.7F, 0.8F, 0.4F, 0.01F, 0.9F, 0.2F, 0.05F, 0.1F, 0.9F, 0.02F, 0.3F, 0.95F, 0.2F, 0.4F},
        {0.25F, 0.0F, 0.3F, 0.0F, 0.0F, 0.1F, 0.8F, 1.0F, 0.7F, 0.2F, 0.015F, 0.95F, 0.0F, 0.3F, 0.3F},
        {0.5F, 0.45F, 0.6F, 0.9F, 0.005F, 0.75F, 0.5F, 0.62F, 0.4F, 0.6F, 0.0F, 0.6F, 0.3F, 0.1F, 0.5F},
    };
    for (const Values& p : settings) {
        test::Instance one(library);
        for (int i = 0; i < kParams; ++i) {
            one.set(i, p[i]);
        }
        CaromelModel model;
        constexpr size_t n = 6000;
        std::vector<float> inL(n), inR(n), expL(n), expR(n), outL(n), outR(n);
        std::uint32_t seed = 7;
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1664525U + 1013904223U;
            inL[i] = static_cast<float>(0.4 * std::sin(0.03 * i)) +
                     static_cast<float>(seed >> 9) / 8388608.0F - 0.5F;
            inR[i] = static_cast<float>(0.6 * std::sin(0.011 * i));
        }
        for (size_t done = 0, call = 0; done < n; ++call) {
            const size_t count = std::min(n - done, static_cast<size_t>(1 + (call * 37) % 301));
            model.run(p, inL, inR, expL, expR, done, count);
            float* inputs[2] = {inL.data() + done, inR.data() + done};
            float* outputs[2] = {outL.data() + done, outR.data() + done};
            one->processReplacing(one.get(), inputs, outputs, static_cast<std::int32_t>(count));
            done += count;
        }
        for (size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(outL[i], expL[i], 1e-5) << "left, sample " << i;
            ASSERT_NEAR(outR[i], expR[i], 1e-5) << "right, sample " << i;
        }
    }
}

// suspend silences the lines but keeps the response filters' memories: with silent input the wet
// output stays silent for one echo delay, then what the filter still held comes back.
TEST_F(CaromelTest, SuspendSilencesTheLinesButKeepsTheFilterMemory)
{
    Values v = kPlainEcho;
    v[6] = 0.95F;  // a strong low-pass: a long memory
    setAll(v);
    std::vector<float> inL(1000, 0.5F), inR(1000), outL(1000), outR(1000);
    fx.run(inL, inR, outL, outR);
    fx.dispatch(effMainsChanged, 0, 0);
    fx.dispatch(effMainsChanged, 0, 1);
    const auto out = impulse(0.0F, 1000);
    for (int i = 0; i < 882; ++i) {
        ASSERT_NEAR(out[1][i], 0.0, 1e-20) << i;
    }
    EXPECT_GT(std::fabs(out[1][882]), 1e-3);
}

}  // namespace
