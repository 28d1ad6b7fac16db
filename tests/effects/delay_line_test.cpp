// The second family's ring delay line, comb stage and block iteration, linked directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "block_iteration.h"
#include "comb_stage.h"
#include "delay_line.h"
#include "gain_compensation.h"

namespace {

std::int32_t indexOf(const DelayLine& line, const float* cursor)
{
    return static_cast<std::int32_t>(cursor - line.samples);
}

TEST(DelayLine, AllocatesAZeroFilledRingWithCursorsAtItsStart)
{
    DelayLine line;
    ASSERT_TRUE(line.allocate(100));
    EXPECT_EQ(line.byteSize, 400);
    EXPECT_EQ(line.length(), 100);
    EXPECT_EQ(line.begin, line.samples);
    EXPECT_EQ(line.end, line.samples + 100);
    EXPECT_EQ(line.writePos, line.begin);
    EXPECT_EQ(line.readPos, line.begin);
    for (std::int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(line.samples[i], 0.0F) << i;
    }
}

TEST(DelayLine, WithoutStorageEverythingIsEmptyAndHarmless)
{
    DelayLine line;
    EXPECT_FALSE(line.allocate(0));
    EXPECT_FALSE(line.allocate(-5));
    EXPECT_FALSE(line.hasStorage());
    EXPECT_EQ(line.readPosition(nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(second::chunkLength(64, line), 0);
    line.clear();
    line.release();
    EXPECT_EQ(line.samples, nullptr);
}

// For every write position and every asked delay from -2 to N + 2: the read cursor lands the
// delay behind (wrapped), with N and more limited to N - 1 and negative delays to 0.
TEST(DelayLine, ReadPositionForEveryLagAndWritePosition)
{
    constexpr std::int32_t n = 100;
    DelayLine line;
    ASSERT_TRUE(line.allocate(n));
    for (std::int32_t w = 0; w < n; ++w) {
        for (std::int32_t d = -2; d <= n + 2; ++d) {
            // Start from a read cursor whose lag differs from d, so the position is recomputed.
            const std::int32_t startLag = d == 1 ? 2 : 1;
            float* r0 = line.samples + (w - startLag + n) % n;
            const float* r = line.readPosition(line.samples + w, r0, d);
            const std::int32_t expectedLag = d < 0 ? 0 : (d >= n ? n - 1 : d);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(indexOf(line, r), ((w - expectedLag) % n + n) % n) << "w " << w << " d " << d;
        }
    }
}

TEST(DelayLine, ReadPositionKeepsACursorWhoseLagIsAlreadyInForce)
{
    DelayLine line;
    ASSERT_TRUE(line.allocate(100));
    // Lag 30 across the wrap: write at 10, read at 80.
    float* r = line.samples + 80;
    EXPECT_EQ(line.readPosition(line.samples + 10, r, 30), r);
    // On a 100-sample line a delay of 100 gives a lag of 99, a delay of 1 a lag of 1.
    line.writePos = line.samples + 50;
    line.readPos = line.readPosition(line.writePos, line.readPos, 100);
    EXPECT_EQ(line.lag(), 99);
    line.readPos = line.readPosition(line.writePos, line.readPos, 1);
    EXPECT_EQ(line.lag(), 1);
    // A delay of 0 puts the reader on the writer: it meets the sample written a full length ago.
    line.readPos = line.readPosition(line.writePos, line.readPos, 0);
    EXPECT_EQ(line.lag(), 0);
    EXPECT_EQ(second::feedbackSpan(line), 100);
}

TEST(DelayLine, ClearZeroesSamplesAndKeepsTheLag)
{
    DelayLine line;
    ASSERT_TRUE(line.allocate(16));
    line.writePos = line.samples + 9;
    line.readPos = line.samples + 4;
    for (std::int32_t i = 0; i < 16; ++i) {
        line.samples[i] = 1.0F + i;
    }
    line.clear();
    for (std::int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(line.samples[i], 0.0F);
    }
    EXPECT_EQ(indexOf(line, line.writePos), 9);
    EXPECT_EQ(indexOf(line, line.readPos), 4);
    EXPECT_EQ(line.lag(), 5);
}

TEST(GainCompensation, IsOneMinusTheMagnitude)
{
    struct Case {
        double a, expected;
    };
    for (Case c : {Case{0.0, 1.0}, Case{0.5, 0.5}, Case{-0.5, 0.5}, Case{0.95, 0.05}, Case{-0.95, 0.05},
                   Case{0.3, 0.7}, Case{0.742, 0.258}, Case{1.0, 0.0}}) {
        EXPECT_NEAR(gainCompensation(c.a), c.expected, 1e-12) << c.a;
    }
}

// A comb driven chunk by chunk, the way the effects drive it, against the same comb stepped one
// sample at a time: the same outputs and the same line contents for calls that cross the line's
// end several times, at lags shorter and longer than half the line.
TEST(CombStage, ChunkedRunsMatchSampleBySampleSteps)
{
    constexpr std::int32_t n = 37;
    for (std::int32_t delay : {1, 5, 18, 19, 30, 36, 37}) {
        CombStage chunked;
        CombStage single;
        ASSERT_TRUE(chunked.line.allocate(n));
        ASSERT_TRUE(single.line.allocate(n));
        std::uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525U + 1013904223U;
            return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        };
        for (std::int32_t call = 0; call < 12; ++call) {
            const std::int32_t frames = 5 + call * 17;  // up to 192 samples: several wraps
            std::vector<double> x(frames);
            for (double& v : x) {
                v = noise();
            }
            chunked.prepare(delay, 0.6F);
            single.prepare(delay, 0.6F);
            std::vector<double> expected(frames);
            for (std::int32_t i = 0; i < frames; ++i) {
                expected[i] = single.step(x[i]);
            }
            std::vector<double> got(frames);
            for (std::int32_t done = 0; done < frames;) {
                const std::int32_t len = std::min(second::chunkLength(frames - done, chunked.line),
                                                  second::feedbackSpan(chunked.line));
                ASSERT_GT(len, 0);
                chunked.stepRun(x.data() + done, got.data() + done, len);
                second::advanceCursors(len, chunked.line);
                done += len;
            }
            for (std::int32_t i = 0; i < frames; ++i) {
                ASSERT_EQ(got[i], expected[i]) << "delay " << delay << " call " << call << " sample " << i;
            }
            EXPECT_EQ(indexOf(chunked.line, chunked.line.writePos),
                      indexOf(single.line, single.line.writePos));
            EXPECT_EQ(indexOf(chunked.line, chunked.line.readPos), indexOf(single.line, single.line.readPos));
        }
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(chunked.line.samples[i], single.line.samples[i]);
        }
    }
}

// The comb itself, against values worked out by hand: v = x + c * (v written d samples earlier).
TEST(CombStage, StepFeedsBackTheSampleWrittenOneDelayEarlier)
{
    CombStage comb;
    ASSERT_TRUE(comb.line.allocate(10));
    comb.prepare(3, 0.5F);
    EXPECT_FLOAT_EQ(comb.gain, 0.5F);
    std::vector<double> out;
    for (double x : {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}) {
        out.push_back(comb.step(x));
    }
    const std::vector<double> expected = {1, 0, 0, 0.5, 0, 0, 0.25, 0, 0, 0.125, 0, 0, 0.0625};
    EXPECT_EQ(out, expected);
}

TEST(BlockIteration, ChunksStopAtEveryCursorsLineEnd)
{
    DelayLine a;
    DelayLine b;
    ASSERT_TRUE(a.allocate(10));
    ASSERT_TRUE(b.allocate(7));
    a.writePos = a.samples + 6;
    a.readPos = a.samples + 2;
    b.writePos = b.samples + 1;
    b.readPos = b.samples + 5;
    EXPECT_EQ(second::chunkLength(100, a, b), 2);  // b's reader is 2 from its end
    EXPECT_EQ(second::chunkLength(1, a, b), 1);
    second::advanceCursors(2, a, b);
    EXPECT_EQ(indexOf(a, a.writePos), 8);
    EXPECT_EQ(indexOf(a, a.readPos), 4);
    EXPECT_EQ(indexOf(b, b.writePos), 3);
    EXPECT_EQ(indexOf(b, b.readPos), 0);           // wrapped
    EXPECT_EQ(second::chunkLength(100, a, b), 2);  // now a's writer
    second::advanceCursors(2, a, b);
    EXPECT_EQ(indexOf(a, a.writePos), 0);
    EXPECT_EQ(a.lag(), 4);
    EXPECT_EQ(b.lag(), 3);
}

}  // namespace
