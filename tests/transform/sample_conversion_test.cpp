// The 16-bit conversions take several samples per step where the processor allows; every sample
// must come out as the one-sample arithmetic says, whichever step (or the tail loop) it falls in:
// NaN to 0, out-of-range values held to -32768 and 32767, truncation toward zero, and for mono the
// two truncated steps. Each special value is moved through every position of a 19-frame buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "sample_conversion.h"

namespace {

// truncate(value) held to the 16-bit range, NaN as 0, computed in double.
std::int32_t Expected(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double held = std::fmin(std::fmax(value, -32768.0), 32767.0);
    return static_cast<std::int32_t>(std::trunc(held));
}

const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          1.0e10F,
                          -1.0e10F,
                          1.0F,
                          -1.0F,
                          -1.00003F,
                          32767.5F / 32768.0F,
                          -32768.5F / 32768.0F,
                          0.99997F,
                          0.5F,
                          -0.0F,
                          1.0e-40F,
                          -0.7F,
                          3.0F / 32768.0F,
                          -3.5F / 32768.0F};

constexpr std::int32_t kFrames = 19;  // four- and eight-sample steps and a tail

TEST(SampleConversion, EveryPositionFollowsTheOneSampleArithmetic)
{
    const auto count = static_cast<std::int32_t>(std::size(kSpecial));
    for (std::int32_t shift = 0; shift < kFrames; ++shift) {
        std::vector<float> left(kFrames);
        std::vector<float> right(kFrames);
        for (std::int32_t i = 0; i < kFrames; ++i) {
            left[static_cast<std::size_t>(i)] = kSpecial[(i + shift) % count];
            right[static_cast<std::size_t>(i)] = kSpecial[(i * 7 + shift + 3) % count];
        }

        std::vector<std::uint8_t> stereo(4 * kFrames);
        plex::conversion::JoinPcm16Stereo(left.data(), right.data(), stereo.data(), kFrames);
        std::vector<std::uint8_t> mono(2 * kFrames);
        plex::conversion::JoinPcm16Mono(left.data(), right.data(), mono.data(), kFrames);

        for (std::int32_t i = 0; i < kFrames; ++i) {
            const float l = left[static_cast<std::size_t>(i)];
            const float r = right[static_cast<std::size_t>(i)];
            std::int16_t out[2];
            std::memcpy(out, &stereo[4 * static_cast<std::size_t>(i)], sizeof out);
            EXPECT_EQ(out[0], Expected(static_cast<double>(l * 32768.0F))) << "left " << l << " at " << i;
            EXPECT_EQ(out[1], Expected(static_cast<double>(r * 32768.0F))) << "right " << r << " at " << i;

            const auto half = static_cast<float>(Expected(static_cast<double>(l * 16384.0F)));
            std::int16_t sum;
            std::memcpy(&sum, &mono[2 * static_cast<std::size_t>(i)], sizeof sum);
            EXPECT_EQ(sum, Expected(static_cast<double>(half + r * 16384.0F)))
                << l << " + " << r << " at " << i;
        }
    }
}

TEST(SampleConversion, SixteenBitInputReachesBothChannelsAtEveryPosition)
{
    std::vector<std::int16_t> samples(kFrames);
    for (std::int32_t i = 0; i < kFrames; ++i) {
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(i % 2 ? -32768 + i : 32767 - 1000 * i);
    }
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    plex::conversion::SplitPcm16Mono(reinterpret_cast<const std::uint8_t*>(samples.data()), left.data(),
                                     right.data(), kFrames);
    for (std::int32_t i = 0; i < kFrames; ++i) {
        const float expected = static_cast<float>(samples[static_cast<std::size_t>(i)]) / 32768.0F;
        EXPECT_EQ(left[static_cast<std::size_t>(i)], expected) << i;
        EXPECT_EQ(right[static_cast<std::size_t>(i)], expected) << i;
    }
}

}  // namespace
