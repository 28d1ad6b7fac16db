// Processing through VstHost in variable and fixed-block mode, with replacing, accumulating,
// one-output and mono effects, and events in fixed blocks.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "host_test_support.h"

using hosttest::FixturePath;
using plex::VstHost;

namespace {

// Two channels of a ramp: left i + 1, right -(i + 1) from a start value.
struct Stereo {
    // Holds the left ramp; the constructor sizes it and it is never resized afterwards, so the
    // pointer kept in channels stays valid.
    std::vector<float> left;
    std::vector<float> right;
    // Points into this object's own two vectors, in the float** shape that Process takes; the same
    // array can be passed as both input and output.
    float* channels[2];

    Stereo(std::int32_t frames, float start = 0.0F)
        : left(static_cast<std::size_t>(frames)), right(left.size())
    {
        for (std::size_t i = 0; i < left.size(); ++i) {
            // For example, Stereo(256) gives left 1..256 and right -1..-256, while Stereo(256,
            // 1000.0F) starts left at 1001, the value the tests use to tell untouched outputs.
            left[i] = start + static_cast<float>(i) + 1.0F;
            right[i] = -left[i];
        }
        channels[0] = left.data();
        channels[1] = right.data();
    }
};

// owner is declared before host, so it is built first, handed to host by address, and destroyed
// after it.
struct Loaded {
    hosttest::RecordingOwner owner;
    VstHost host;
    Loaded(const char* fixtureName, bool fixed) : host(&owner, fixed)
    {
        // Called before loading, so the probe log and counters the tests read start with this
        // load.
        hosttest::FreshProbe();
        host.LoadPlugin(FixturePath(fixtureName).c_str());
        EXPECT_TRUE(host.HasEffect());
        // Resumed before any Process call; in fixed mode the tests expect the first 128 output
        // frames to be the silence left after this.
        host.Resume();
    }
};

// An empty list with numEvents 0, for calls that carry no events.
VstEvents noEvents = {};

TEST(VstHostVariable, ReplacingEffectWorksInTheCallersInputBuffers)
{
    Loaded fx("fx_working", false);
    Stereo in(256);
    Stereo out(256, 1000.0F);
    // Inputs and outputs are separate buffers here; the expectations below show the effect
    // doubling the inputs in place (1 becomes 2, -256 becomes -512) while the outputs keep their
    // ramp.
    fx.host.Process(in.channels, out.channels, 256, &noEvents);
    EXPECT_EQ(in.left[0], 2.0F);
    EXPECT_EQ(in.right[255], -512.0F);
    EXPECT_EQ(out.left[0], 1001.0F);  // outputs untouched
    EXPECT_TRUE(hosttest::Probe().lastInPlace.load());
}

TEST(VstHostVariable, LongerBlockGrowsTheBuffersFirst)
{
    Loaded fx("fx_working", false);
    // 513 frames is one more than this block size, so Process must first raise it to 513 (log
    // entry 2) before processReplacing (log entry 4); frame 512 holds 513, doubled to 1026.
    fx.host.SetFormat(1, 48000, 512);
    hosttest::FreshProbe();
    Stereo in(513);
    fx.host.Process(in.channels, in.channels, 513, &noEvents);
    EXPECT_EQ(fx.host.BlockSize(), 513);
    EXPECT_EQ(fx.host.SampleRate(), 48000.0);
    const auto log = hosttest::Log();
    ASSERT_GE(log.size(), 5U);
    EXPECT_EQ(log[2].code, effSetBlockSize);
    EXPECT_EQ(log[2].value, 513);
    EXPECT_EQ(log[4].code, fixture::kLogProcessReplacing);
    EXPECT_EQ(in.left[512], 1026.0F);
}

TEST(VstHostVariable, EventsGoToTheEffectBeforeTheBlock)
{
    Loaded fx("fx_working", false);
    VstEvent event = {};
    // In variable mode the event reaches the effect with its offset unchanged.
    event.deltaFrames = 17;
    VstEvents list = {};
    list.numEvents = 1;
    list.events[0] = &event;
    Stereo in(64);
    fx.host.Process(in.channels, in.channels, 64, &list);
    EXPECT_EQ(hosttest::Probe().eventCount.load(), 1);
    EXPECT_EQ(hosttest::Probe().eventDeltas[0], 17);
}

struct AccumulatingCase {
    const char* fixture;
    // False for the one-output fixture, whose second channel is never handed to the effect.
    bool secondChannelProcessed;
};

class VstHostAccumulating : public testing::TestWithParam<AccumulatingCase> {};

TEST_P(VstHostAccumulating, EffectAddsIntoClearedBuffers)
{
    Loaded fx(GetParam().fixture, false);
    Stereo in(128);
    // The output starts at 5001, so out.left[0] being 2 shows the buffer was cleared before the
    // effect added twice the input (1 becomes 2, 128 becomes 256); right[3] is -4 as input and -8
    // once doubled.
    Stereo out(128, 5000.0F);
    fx.host.Process(in.channels, out.channels, 128, &noEvents);
    EXPECT_EQ(hosttest::CountCode(fixture::kLogProcess), 1);
    EXPECT_EQ(out.left[0], 2.0F);  // cleared, then the effect's sum
    EXPECT_EQ(out.left[127], 256.0F);
    // With one output the second channel carries its input unchanged, as with a replacing effect.
    EXPECT_EQ(out.right[3], GetParam().secondChannelProcessed ? -8.0F : -4.0F);
    // A second call gives the same result: the scratch buffers are cleared each time.
    Stereo again(128);
    // Same buffer in and out: 11 at frame 10 must come back as 22; leftover sums from the first
    // call would give more.
    fx.host.Process(again.channels, again.channels, 128, &noEvents);
    EXPECT_EQ(again.left[10], 22.0F);
}

INSTANTIATE_TEST_SUITE_P(Shapes, VstHostAccumulating,
                         testing::Values(AccumulatingCase{"fx_no_replacing", true},
                                         AccumulatingCase{"fx_no_replacing_one_out", false}));

TEST(VstHostVariable, MonoEffectGetsTwoScratchChannels)
{
    Loaded fx("fx_mono", false);
    EXPECT_EQ(fx.host.NumInputs(), 1);
    EXPECT_EQ(fx.host.NumOutputs(), 1);
    EXPECT_EQ(fx.host.ChannelCount(), 2);
    Stereo in(32);
    fx.host.Process(in.channels, in.channels, 32, &noEvents);
    EXPECT_EQ(in.left[0], 2.0F);
    // The right input -1 is left as it was, because the single channel goes to the left side only.
    EXPECT_EQ(in.right[0], -1.0F);  // the effect's only channel is the left one
}

TEST(VstHostVariable, NothingHappensWithoutAnEffect)
{
    // No owner and no plugin loaded: Process must return with the buffer unchanged (left[0] stays
    // 1).
    VstHost host(nullptr, false);
    Stereo in(16);
    host.Process(in.channels, in.channels, 16, &noEvents);
    EXPECT_EQ(in.left[0], 1.0F);
}

// Fixed-block mode: the effect sees blocks of 128 frames; the output is 128 frames late.
TEST(VstHostFixed, HundredFrameCallsCollectAndDelay)
{
    Loaded fx("fx_working", true);
    EXPECT_EQ(fx.host.BlockSize(), 128);
    std::vector<float> signal(400);
    std::iota(signal.begin(), signal.end(), 1.0F);
    std::vector<float> result;
    // Totals after each call are 100, 200, 300 and 400 frames; the blocks of 128 complete at 128,
    // 256 and 384, so calls 1, 2 and 3 each complete exactly one.
    for (int call = 0; call < 4; ++call) {
        // Slices signal[call*100, (call+1)*100), so the four calls together carry values 1 to 400.
        std::vector<float> left(signal.begin() + call * 100, signal.begin() + (call + 1) * 100);
        std::vector<float> right = left;
        float* channels[2] = {left.data(), right.data()};
        hosttest::FreshProbe();
        fx.host.Process(channels, channels, 100, &noEvents);
        // The first call only collects; the second completes one block, the third one more.
        EXPECT_EQ(hosttest::CountCode(fixture::kLogProcessReplacing), call == 0 ? 0 : 1) << call;
        if (call > 0) {
            EXPECT_EQ(hosttest::Probe().lastFrames.load(), 128);
        }
        result.insert(result.end(), left.begin(), left.end());
    }
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(result[static_cast<std::size_t>(i)], 0.0F) << i;  // the silent block after Resume
    }
    for (int i = 128; i < 400; ++i) {
        // The 128-frame delay: output frame i is twice input frame i - 128, for example frame 200
        // carries 2 * signal[72] = 146.
        ASSERT_EQ(result[static_cast<std::size_t>(i)], 2.0F * signal[static_cast<std::size_t>(i - 128)]) << i;
    }
}

TEST(VstHostFixed, EventsTravelWithTheirBlock)
{
    Loaded fx("fx_working", true);
    VstEvent early = {};
    early.deltaFrames = 5;
    VstEvent second = {};
    second.deltaFrames = 130;
    VstEvent late = {};
    late.deltaFrames = 290;
    // Same layout as VstEvents but with room for three event pointers, hence the reinterpret_cast
    // when it is passed.
    struct {
        std::int32_t numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list = {3, 0, {&early, &second, &late}};
    Stereo in(300);
    hosttest::FreshProbe();
    // 300 frames complete blocks 0..127 and 128..255; frames 256..299 stay collected, so the test
    // expects the event at 290 to go out at 127 in the second block, the one at 130 to become 130
    // - 128 = 2, and the caller's deltaFrames to be rewritten.
    fx.host.Process(in.channels, in.channels, 300, reinterpret_cast<VstEvents*>(&list));
    // Two blocks: the first carries the event at 5, the second the one at 130 (now 2) and the
    // one after the last completed block (now 127).
    EXPECT_EQ(hosttest::CountCode(effProcessEvents), 2);
    EXPECT_EQ(early.deltaFrames, 5);
    EXPECT_EQ(second.deltaFrames, 2);
    EXPECT_EQ(late.deltaFrames, 127);
    // The probe's counters show only the last delivery, the second block's two events.
    EXPECT_EQ(hosttest::Probe().eventCount.load(), 2);
    EXPECT_EQ(hosttest::Probe().eventDeltas[0], 2);
    EXPECT_EQ(hosttest::Probe().eventDeltas[1], 127);
}

TEST(VstHostFixed, CallCompletingNoBlockDeliversNoEvents)
{
    Loaded fx("fx_working", true);
    VstEvent event = {};
    event.deltaFrames = 3;
    VstEvents list = {1, 0, {&event, nullptr}};
    Stereo in(50);
    hosttest::FreshProbe();
    // 50 frames are fewer than one block of 128, so no block runs and no events are sent.
    fx.host.Process(in.channels, in.channels, 50, &list);
    EXPECT_EQ(hosttest::CountCode(effProcessEvents), 0);
}

TEST(VstHostFixed, MoreThanTheListsRoomAreDropped)
{
    Loaded fx("fx_working", true);
    std::vector<VstEvent> events(600);
    struct {
        std::int32_t numEvents;
        VstIntPtr reserved;
        VstEvent* events[600];
    } list = {600, 0, {}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Offsets 0..99 all fall inside the one 128-frame block this call completes.
        events[i].deltaFrames = static_cast<std::int32_t>(i % 100);
        list.events[i] = &events[i];
    }
    Stereo in(128);
    fx.host.Process(in.channels, in.channels, 128, reinterpret_cast<VstEvents*>(&list));
    // Only 512 of the 600 reach the effect; the test expects the rest to be dropped.
    EXPECT_EQ(hosttest::Probe().eventCount.load(), 512);
}

TEST(VstHostFixed, AccumulatingEffectGetsClearedOutputBlocks)
{
    Loaded fx("fx_no_replacing", true);
    Stereo first(128);
    fx.host.Process(first.channels, first.channels, 128, &noEvents);
    Stereo second(128);
    fx.host.Process(second.channels, second.channels, 128, &noEvents);
    // The second call returns the first block, which was silent input 1..128 doubled with cleared
    // accumulation buffers: 2 at frame 0, -256 at frame 127 of the right side.
    EXPECT_EQ(second.left[0], 2.0F);
    EXPECT_EQ(second.right[127], -256.0F);
}

}  // namespace
