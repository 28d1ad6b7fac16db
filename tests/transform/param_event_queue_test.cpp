// The filter's parameter event queue through a real VstHost and the real AudioTransform: the order
// envelopes queue in, flushing a range, and the frame at which each change falls due, with and
// without time stamps, in 16-bit and float streams and far into a song.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "audio_transform.h"
#include "host_test_support.h"
#include "param_event_queue.h"
#include "transform_reference.h"

namespace {

using plex::AudioTransform;
using plex::kFormatTagFloat;
using plex::kFormatTagPcm;
using plex::ParamEvent;
using plex::ParamEventQueue;

constexpr std::int64_t kSecond = 10000000;

std::string Fixture()
{
    return hosttest::NativePath(KS_PLUGIN_FX_WORKING);
}

struct Queued {
    std::int64_t time;
    std::uint32_t index;
    float value;
    bool operator==(const Queued&) const = default;
};

std::vector<Queued> Contents(const ParamEventQueue& queue)
{
    std::vector<Queued> result;
    for (const ParamEvent& event : queue.Events()) {
        result.push_back({event.time, event.paramIndex, event.value});
    }
    return result;
}

TEST(ParamEventQueue, KeepsTimeOrderWithLaterAdditionsFirstAmongEquals)
{
    ParamEventQueue queue;
    queue.Add(1, 3 * kSecond, 0.3F);
    queue.Add(1, 1 * kSecond, 0.1F);
    queue.Add(1, 2 * kSecond, 0.2F);
    queue.Add(2, 2 * kSecond, 0.9F);  // same time as an older event: goes before it
    queue.Add(0, 500 * kSecond, 0.5F);
    queue.Add(1, 3 * kSecond, 0.35F);  // same parameter and time: the earlier one is applied last
    const std::vector<Queued> expected = {
        {1 * kSecond, 1, 0.1F},  {2 * kSecond, 2, 0.9F}, {2 * kSecond, 1, 0.2F},
        {3 * kSecond, 1, 0.35F}, {3 * kSecond, 1, 0.3F}, {500 * kSecond, 0, 0.5F}};  // not cut to 32 bits
    EXPECT_EQ(Contents(queue), expected);
}

// Room asked for beyond what a vector can hold is refused before anything is allocated, and the
// queue stays as it was.
TEST(ParamEventQueue, ReserveBeyondAnyMemoryChangesNothing)
{
    ParamEventQueue queue;
    queue.Add(1, kSecond, 0.5F);
    EXPECT_FALSE(queue.Reserve(std::numeric_limits<std::size_t>::max()));
    EXPECT_TRUE(queue.Reserve(2));
    queue.Add(2, 2 * kSecond, 0.25F);
    EXPECT_EQ(Contents(queue), (std::vector<Queued>{{kSecond, 1, 0.5F}, {2 * kSecond, 2, 0.25F}}));
}

struct FlushCase {
    const char* name;
    std::uint32_t index;
    std::int64_t start;
    std::int64_t end;
    std::vector<std::int64_t> left;  // times of parameter 1's events that stay
    std::size_t removed;
};

TEST(ParamEventQueue, FlushRemovesThatParametersEventsInTheClosedRange)
{
    const FlushCase cases[] = {
        {"both bounds inclusive", 1, 20, 40, {10, 50}, 3},
        {"head of the queue and adjacent", 1, 0, 30, {40, 50}, 3},
        {"whole queue", 1, INT64_MIN, INT64_MAX, {}, 5},
        {"empty range", 1, 41, 49, {10, 20, 30, 40, 50}, 0},
        {"other parameter", 7, 0, 100, {10, 20, 30, 40, 50}, 0},
        {"far beyond 32 bits", 1, 50, 5000 * kSecond, {10, 20, 30, 40}, 1},
    };
    for (const FlushCase& c : cases) {
        ParamEventQueue queue;
        for (std::int64_t time : {10, 20, 30, 40, 50}) {
            queue.Add(1, time, 0.5F);
        }
        queue.Add(2, 30, 0.7F);  // another parameter in the range stays
        EXPECT_EQ(queue.Flush(c.index, c.start, c.end), c.removed) << c.name;
        std::vector<std::int64_t> left;
        bool otherStayed = false;
        for (const ParamEvent& event : queue.Events()) {
            if (event.paramIndex == 1) {
                left.push_back(event.time);
            } else {
                otherStayed = event.paramIndex == 2 && event.time == 30;
            }
        }
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_TRUE(otherStayed || c.index == 2) << c.name;
    }
}

// A transform with the queue as its event source and a fixture effect whose parameter 0 starts at
// 0.01 (program 0) and records every change.
class DueEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        transformtest::Prepare(host, Fixture());
        ASSERT_TRUE(host.HasEffect());
        transform.SetEventSource(&queue);
    }

    // Streams buffers of frames frames at rate and returns parameter 0 after each one was processed.
    std::vector<float> Stream(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, int buffers,
                              std::int32_t frames, bool stamps)
    {
        const std::int32_t bytes = frames * channels * (tag == kFormatTagFloat ? 4 : 2);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));
        std::vector<float> seen;
        for (int b = 0; b < buffers; ++b) {
            const std::int64_t start = stamps ? static_cast<std::int64_t>(b) * frames * kSecond / rate : 0;
            const std::int64_t stop = stamps ? static_cast<std::int64_t>(b + 1) * frames * kSecond / rate : 0;
            transform.Run(&host, {tag, channels, rate}, buffer.data(), bytes, stamps, start, stop);
            seen.push_back(host.GetParameter(0));
        }
        return seen;
    }

    plex::VstHost host{nullptr, false};
    ParamEventQueue queue;
    AudioTransform transform;
};

struct DueCase {
    const char* name;
    std::uint16_t tag;
    std::uint16_t channels;
    bool stamps;
};

TEST_F(DueEvents, ChangesFallDueAtTheirBuffer)
{
    // 1000 frames at 10 kHz: each buffer lasts 1,000,000 units.
    const DueCase cases[] = {{"float stereo, stamped", kFormatTagFloat, 2, true},
                             {"float mono, unstamped", kFormatTagFloat, 1, false},
                             {"16-bit stereo, stamped", kFormatTagPcm, 2, true},
                             {"16-bit mono, unstamped", kFormatTagPcm, 1, false}};
    for (const DueCase& c : cases) {
        host.SetParameter(0, 0.0F);
        queue.Flush(0, INT64_MIN, INT64_MAX);
        queue.Add(0, 1500000, 0.25F);  // inside the second buffer: before it ends
        queue.Add(0, 3000000, 0.75F);  // exactly at the third buffer's stop: with the fourth
        transform.SetStreamTime(0);
        queue.Rewind();
        const std::vector<float> seen = Stream(c.tag, c.channels, 10000, 5, 1000, c.stamps);
        EXPECT_EQ(seen, (std::vector<float>{0.0F, 0.25F, 0.25F, 0.75F, 0.75F})) << c.name;
    }
}

TEST_F(DueEvents, AutomationLateInALongSongComesOnTime)
{
    // 450 s into the stream; cut to 32 bits that time would read as about 20.5 s.
    queue.Add(0, 450 * kSecond, 0.5F);
    for (bool stamps : {true, false}) {
        host.SetParameter(0, 0.0F);
        transform.SetStreamTime(0);
        queue.Rewind();
        // Buffers of 10 s at 1 kHz mono: the change belongs to the 46th buffer (440 s to 450 s ends
        // at 450 s exactly, so the 46th, 450 s to 460 s, is the first to take it).
        const std::vector<float> seen = Stream(kFormatTagFloat, 1, 1000, 48, 10000, stamps);
        for (std::size_t b = 0; b < seen.size(); ++b) {
            EXPECT_EQ(seen[b], b < 45 ? 0.0F : 0.5F) << (stamps ? "stamped" : "unstamped") << " buffer " << b;
        }
    }
    EXPECT_GE(transform.StreamTime(), 450 * kSecond) << "the running time is not cut to 32 bits either";
}

TEST_F(DueEvents, ReplaysAfterRewindAndSkipsFlushedEvents)
{
    queue.Add(0, 500000, 0.2F);
    queue.Add(0, 2500000, 0.4F);
    queue.Add(0, 4500000, 0.6F);
    EXPECT_EQ(Stream(kFormatTagFloat, 2, 10000, 5, 1000, true),
              (std::vector<float>{0.2F, 0.2F, 0.4F, 0.4F, 0.6F}));
    EXPECT_EQ(queue.PlayPosition(), 3U);
    EXPECT_EQ(queue.Flush(0, 2500000, 2500000), 1U);
    EXPECT_EQ(queue.PlayPosition(), 0U) << "a flush rewinds";
    host.SetParameter(0, 0.0F);
    EXPECT_EQ(Stream(kFormatTagFloat, 2, 10000, 5, 1000, true),
              (std::vector<float>{0.2F, 0.2F, 0.2F, 0.2F, 0.6F}));
}

TEST_F(DueEvents, AStreamWithoutSampleRateAppliesOnlyPastEvents)
{
    queue.Add(0, -1, 0.3F);
    queue.Add(0, 1, 0.9F);
    EXPECT_EQ(Stream(kFormatTagFloat, 2, 0, 2, 100, false), (std::vector<float>{0.3F, 0.3F}));
    EXPECT_EQ(transform.StreamTime(), 0);
}

}  // namespace
