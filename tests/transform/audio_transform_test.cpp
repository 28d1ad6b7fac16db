// AudioTransform through a real VstHost with real effects: every conversion compared byte for byte
// with the same effect driven directly, saturation at the 16-bit limits, odd lengths, work-buffer
// growth, channel counts the transform leaves alone, and the event hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio_transform.h"
#include "host_test_support.h"
#include "transform_reference.h"

namespace {

using plex::AudioTransform;
using plex::kFormatTagFloat;
using plex::kFormatTagPcm;
using plex::StreamFormat;
using transformtest::MakeSignal;
using transformtest::Prepare;
using transformtest::ReferenceRun;

// Each test builds its own AudioTransform and one or more VstHost objects, loads a built effect
// with Prepare, and hands buffers to AudioTransform::Run with a format, a byte length, a flag for
// whether time stamps are present, and start and stop times. ReferenceRun drives a separate host
// on the same effect so the expected bytes come from the effect alone. The hosttest probe and log
// record what the fixture effect saw, so tests call FreshProbe just before the Run they measure.
// Work-buffer capacity and contents are read back through WorkCapacity, WorkLeft and WorkRight,
// and the event hook is attached with SetEventSource.
std::string Fixture()
{
    return hosttest::NativePath(KS_PLUGIN_FX_WORKING);
}

// ---------------------------------------------------------------------------------------------
// The transform against the reference, buffer after buffer, for every format and several effects.

struct StreamCase {
    const char* name;
    const char* plugin;
    std::uint16_t tag;
    std::uint16_t channels;
    // Every buffer goes through the same transform and hosts in turn, so whatever the effect keeps
    // between blocks carries from one length to the next.
    std::vector<std::int32_t> lengths;  // bytes of each buffer in turn
};

class TransformMatchesReference : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TransformMatchesReference, BufferByBuffer)
{
    const StreamCase& c = GetParam();
    // Two hosts, each with its own effect instance, so both see the same sequence of blocks; one
    // shared host would run the effect twice per buffer.
    plex::VstHost filterHost(nullptr, false);
    plex::VstHost referenceHost(nullptr, false);
    Prepare(filterHost, hosttest::NativePath(c.plugin));
    Prepare(referenceHost, hosttest::NativePath(c.plugin));
    ASSERT_TRUE(filterHost.HasEffect());
    AudioTransform transform;
    const StreamFormat format = {c.tag, c.channels, 44100};
    for (std::size_t b = 0; b < c.lengths.size(); ++b) {
        const std::int32_t length = c.lengths[b];
        // Bytes per frame: 4 per float sample, 2 per 16-bit sample, times channels.
        const std::int32_t frameBytes = (c.tag == kFormatTagFloat ? 4 : 2) * c.channels;
        // One frame more than the whole frames, then cut to exactly length, so a length that is
        // not a whole number of frames ends in a partial frame; for example 32780 bytes of float
        // stereo is 4097 frames plus 4 bytes.
        std::vector<std::uint8_t> buffer = MakeSignal(c.tag, c.channels, length / frameBytes + 1);
        buffer.resize(static_cast<std::size_t>(length));
        std::vector<std::uint8_t> expected = buffer;
        ReferenceRun(referenceHost, format, expected, length);
        // true with 0 and 0 means the buffer carries time stamps, both zero.
        transform.Run(&filterHost, format, buffer.data(), length, true, 0, 0);
        ASSERT_EQ(buffer, expected) << c.name << " buffer " << b;
    }
}

// 80000 bytes is 40000 frames of 16-bit mono, beyond the initial 16384, so the work buffers grow
// partway through; 4 bytes is less than one float stereo frame, so that buffer passes unprocessed.
const std::vector<std::int32_t> kMixedLengths = {4096, 1004, 8192 * 4 + 12, 80000, 4, 12000};

// The case name becomes the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, TransformMatchesReference,
    ::testing::Values(
        StreamCase{"pcm_stereo_doubling", KS_PLUGIN_FX_WORKING, kFormatTagPcm, 2, kMixedLengths},
        StreamCase{"pcm_mono_doubling", KS_PLUGIN_FX_WORKING, kFormatTagPcm, 1, kMixedLengths},
        StreamCase{"float_stereo_doubling", KS_PLUGIN_FX_WORKING, kFormatTagFloat, 2, kMixedLengths},
        StreamCase{"float_mono_doubling", KS_PLUGIN_FX_WORKING, kFormatTagFloat, 1, kMixedLengths},
        StreamCase{"pcm_stereo_tremolo", KS_PLUGIN_KSTREMOLO, kFormatTagPcm, 2, kMixedLengths},
        StreamCase{"float_mono_tremolo", KS_PLUGIN_KSTREMOLO, kFormatTagFloat, 1, kMixedLengths},
        StreamCase{"pcm_mono_overdrive", KS_PLUGIN_KSOVERDRIVE, kFormatTagPcm, 1, kMixedLengths},
        StreamCase{"float_stereo_overdrive", KS_PLUGIN_KSOVERDRIVE, kFormatTagFloat, 2, kMixedLengths},
        StreamCase{"pcm_stereo_pingpong", KS_PLUGIN_CAROMEL, kFormatTagPcm, 2, kMixedLengths},
        StreamCase{"pcm_mono_pingpong", KS_PLUGIN_CAROMEL, kFormatTagPcm, 1, kMixedLengths},
        StreamCase{"float_mono_pingpong", KS_PLUGIN_CAROMEL, kFormatTagFloat, 1, kMixedLengths},
        StreamCase{"float_stereo_pingpong", KS_PLUGIN_CAROMEL, kFormatTagFloat, 2, kMixedLengths}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Exact 16-bit results with the doubling fixture: saturation instead of wrapping.

struct SaturationCase {
    std::uint16_t channels;
    std::int16_t input;
    // The value written to every channel of one frame, and the value each channel must hold
    // afterwards.
    std::int16_t output;
};

class Pcm16Saturation : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(Pcm16Saturation, DoubledSampleIsHeldToTheRange)
{
    const SaturationCase& c = GetParam();
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    // A single frame: channels samples, all equal to input, two bytes each.
    std::vector<std::int16_t> samples(c.channels, c.input);
    transform.Run(&host, {kFormatTagPcm, c.channels, 44100}, reinterpret_cast<std::uint8_t*>(samples.data()),
                  static_cast<std::int32_t>(samples.size() * 2), false, 0, 0);
    for (std::int16_t s : samples) {
        EXPECT_EQ(s, c.output) << "channels " << c.channels << " input " << c.input;
    }
}

// The doubling fixture makes in-range values exactly twice the input (100 to 200, -101 to -202);
// 20000 would be 40000 and is held at 32767.
INSTANTIATE_TEST_SUITE_P(
    Limits, Pcm16Saturation,
    ::testing::Values(
        // Stereo: exactly 1.0 out is 32768, held at 32767 (never -32768); -1.0 out is -32768.
        SaturationCase{2, 16384, 32767}, SaturationCase{2, -16384, -32768}, SaturationCase{2, 20000, 32767},
        SaturationCase{2, 32767, 32767}, SaturationCase{2, -32768, -32768}, SaturationCase{2, 100, 200},
        SaturationCase{2, -101, -202}, SaturationCase{2, 16383, 32766},
        // Mono: left * 16384 and right * 16384 added in two steps, each held to the range.
        SaturationCase{1, 16384, 32767}, SaturationCase{1, 30000, 32767}, SaturationCase{1, 32767, 32767},
        SaturationCase{1, -16384, -32768}, SaturationCase{1, -30000, -32768},
        SaturationCase{1, -32768, -32768}, SaturationCase{1, 16383, 32766}, SaturationCase{1, 8191, 16382},
        SaturationCase{1, -8191, -16382}, SaturationCase{1, 3, 6}));

// Without an effect every 16-bit stereo value comes back as it went in; mono keeps even values and
// moves odd ones one step toward zero (the two truncations of half values). -32768 reaches the
// effect as -1.0.
TEST(Pcm16RoundTrip, EveryValueWithoutEffect)
{
    // No Prepare here, so the host has no effect, yet the transform still converts to float and
    // back.
    for (std::uint16_t channels : {1, 2}) {
        plex::VstHost host(nullptr, false);
        AudioTransform transform;
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> expected;
        for (std::int32_t v = -32768; v <= 32767; ++v) {
            samples.push_back(static_cast<std::int16_t>(v));
            // For negative odd values v % 2 is -1, which still counts as odd; -32768 is even and
            // stays, while for mono 3 becomes 2 and -3 becomes -2.
            const bool odd = v % 2 != 0;
            const std::int32_t towardZero = v > 0 ? v - 1 : v + 1;
            expected.push_back(static_cast<std::int16_t>(channels == 1 && odd ? towardZero : v));
        }
        transform.Run(&host, {kFormatTagPcm, channels, 44100},
                      reinterpret_cast<std::uint8_t*>(samples.data()),
                      static_cast<std::int32_t>(samples.size() * 2), false, 0, 0);
        EXPECT_EQ(samples, expected) << channels;
        // The work buffers keep the first block's floats after Run: -32768 / 32768 is -1.0.
        EXPECT_EQ(transform.WorkLeft()[0], -1.0F);
        // In stereo the second sample, -32767, is the first right sample; in mono the right work
        // buffer holds the same sample as the left.
        EXPECT_EQ(transform.WorkRight()[0], channels == 1 ? -1.0F : -32767.0F / 32768.0F);
    }
}

// Float output is not clipped; mono is the mean of both channels.
TEST(FloatOutput, PassesUnclipped)
{
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    // Values past 1.0 and far past it; doubled exactly with no clipping, 3.0 gives 6.0 and -1e30
    // gives -2e30.
    float stereo[4] = {0.75F, -0.9F, 3.0F, -1e30F};
    transform.Run(&host, {kFormatTagFloat, 2, 44100}, reinterpret_cast<std::uint8_t*>(stereo), 16, false, 0,
                  0);
    EXPECT_EQ(stereo[0], 1.5F);
    EXPECT_EQ(stereo[1], -1.8F);
    EXPECT_EQ(stereo[2], 6.0F);
    EXPECT_EQ(stereo[3], -2e30F);
    // A quarter of the float maximum, chosen so that doubling and then averaging the two channels
    // stays finite and comes back as half the maximum.
    float mono[2] = {0.75F, std::numeric_limits<float>::max() / 4.0F};
    transform.Run(&host, {kFormatTagFloat, 1, 44100}, reinterpret_cast<std::uint8_t*>(mono), 8, false, 0, 0);
    EXPECT_EQ(mono[0], 1.5F);
    EXPECT_EQ(mono[1], std::numeric_limits<float>::max() / 2.0F);
}

// ---------------------------------------------------------------------------------------------
// Lengths that are not whole frames: the whole frames are processed, the rest passes unchanged.

struct OddLengthCase {
    std::uint16_t tag;
    std::uint16_t channels;
    std::int32_t length;
    // The whole frames the effect must get; for example 1004 bytes of float stereo is 125 frames
    // of 8 bytes plus 4 spare bytes, and 1001 bytes of 16-bit mono is 500 frames plus 1.
    std::int32_t frames;
};

class OddLength : public ::testing::TestWithParam<OddLengthCase> {};

TEST_P(OddLength, TailPassesUnchanged)
{
    const OddLengthCase& c = GetParam();
    hosttest::FreshProbe();
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    std::vector<std::uint8_t> buffer = MakeSignal(c.tag, c.channels, c.frames + 1);
    buffer.resize(static_cast<std::size_t>(c.length));
    std::vector<std::uint8_t> expected = buffer;
    plex::VstHost reference(nullptr, false);
    Prepare(reference, Fixture());
    ReferenceRun(reference, {c.tag, c.channels, 44100}, expected, c.length);
    // Reset again after the reference run so lastFrames below comes only from the transform's
    // call.
    hosttest::FreshProbe();
    transform.Run(&host, {c.tag, c.channels, 44100}, buffer.data(), c.length, false, 0, 0);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(hosttest::Probe().lastFrames.load(), c.frames);
    // Bytes covered by whole frames; everything after them is the partial frame that must pass
    // through untouched.
    const std::size_t used =
        static_cast<std::size_t>(c.frames) * c.channels * (c.tag == kFormatTagFloat ? 4 : 2);
    // The buffer has been overwritten, so the untouched signal is rebuilt with MakeSignal, which
    // must give the same bytes for the same arguments.
    const std::vector<std::uint8_t> original = [&] {
        auto signal = MakeSignal(c.tag, c.channels, c.frames + 1);
        signal.resize(static_cast<std::size_t>(c.length));
        return signal;
    }();
    EXPECT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(used), buffer.end(),
                           original.begin() + static_cast<std::ptrdiff_t>(used)));
    // The processed part must differ from the input, proving the effect really ran on the whole
    // frames.
    EXPECT_NE(
        std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used)),
        std::vector<std::uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(used)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, OddLength,
                         ::testing::Values(OddLengthCase{kFormatTagFloat, 2, 1004, 125},
                                           OddLengthCase{kFormatTagFloat, 1, 1003, 250},
                                           OddLengthCase{kFormatTagPcm, 2, 1003, 250},
                                           OddLengthCase{kFormatTagPcm, 2, 1006, 251},
                                           OddLengthCase{kFormatTagPcm, 1, 1001, 500}));

// ---------------------------------------------------------------------------------------------
// Buffers the transform leaves alone, without calling the effect.

struct UnchangedCase {
    const char* name;
    bool withHost;
    std::uint16_t tag;
    std::uint16_t channels;
    // Byte length passed to Run, which may be zero, negative or less than one frame.
    std::int32_t length;
};

class LeftUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(LeftUnchanged, EffectNotCalled)
{
    const UnchangedCase& c = GetParam();
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    // Always a mono signal of 600 frames (1200 or 2400 bytes), so every length in the cases lies
    // inside the buffer whatever channel count the format claims.
    std::vector<std::uint8_t> buffer = MakeSignal(c.tag, 1, 600);
    const std::vector<std::uint8_t> original = buffer;
    hosttest::FreshProbe();
    // Without withHost a null host is passed.
    transform.Run(c.withHost ? &host : nullptr, {c.tag, c.channels, 44100}, buffer.data(), c.length, true, 10,
                  20);
    EXPECT_EQ(buffer, original) << c.name;
    // No processReplacing in the log shows the effect was not called, and an unchanged capacity
    // shows no work buffer was grown for these buffers.
    EXPECT_EQ(hosttest::CountCode(fixture::kLogProcessReplacing), 0) << c.name;
    EXPECT_EQ(transform.WorkCapacity(), AudioTransform::kInitialCapacity) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftUnchanged,
    ::testing::Values(UnchangedCase{"float_no_channels", true, kFormatTagFloat, 0, 1200},
                      UnchangedCase{"float_three_channels", true, kFormatTagFloat, 3, 1200},
                      UnchangedCase{"float_six_channels", true, kFormatTagFloat, 6, 1200},
                      UnchangedCase{"pcm_no_channels", true, kFormatTagPcm, 0, 1200},
                      UnchangedCase{"pcm_three_channels", true, kFormatTagPcm, 3, 1200},
                      UnchangedCase{"pcm_eight_channels", true, kFormatTagPcm, 8, 1200},
                      UnchangedCase{"no_host_pcm", false, kFormatTagPcm, 2, 1200},
                      UnchangedCase{"no_host_float", false, kFormatTagFloat, 1, 1200},
                      UnchangedCase{"empty", true, kFormatTagPcm, 2, 0},
                      UnchangedCase{"negative_length", true, kFormatTagFloat, 2, -8},
                      UnchangedCase{"less_than_a_frame", true, kFormatTagFloat, 2, 7}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Work buffers: 16384 frames at first, grown to exactly a larger buffer's frames, never shrunk.

TEST(WorkBuffers, GrowToExactlyTheFrameCountAndNeverShrink)
{
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    // Capacity is counted in frames, not bytes or samples, so it does not depend on channel count
    // or format.
    EXPECT_EQ(transform.WorkCapacity(), 16384);
    struct Step {
        std::uint16_t tag;
        std::uint16_t channels;
        std::int32_t frames;
        std::int32_t capacityAfter;
        bool reallocated;
    };
    // Capacity grows only to exactly a larger frame count (16385 after 16384) and stays for
    // smaller ones (100 and 19999 keep the previous size); stereo float and mono 16-bit share it.
    const Step steps[] = {
        {kFormatTagPcm, 2, 16384, 16384, false}, {kFormatTagPcm, 2, 16385, 16385, true},
        {kFormatTagFloat, 1, 100, 16385, false}, {kFormatTagFloat, 2, 20000, 20000, true},
        {kFormatTagPcm, 1, 19999, 20000, false}, {kFormatTagPcm, 1, 40001, 40001, true},
        {kFormatTagFloat, 2, 1, 40001, false},
    };
    for (const Step& step : steps) {
        // A changed WorkLeft pointer after Run is taken as a sign of reallocation.
        const float* before = transform.WorkLeft();
        const std::int32_t width = (step.tag == kFormatTagFloat ? 4 : 2) * step.channels;
        std::vector<std::uint8_t> buffer = MakeSignal(step.tag, step.channels, step.frames);
        std::vector<std::uint8_t> expected = buffer;
        // A fresh reference host for each step, while the transform's host is kept across steps.
        plex::VstHost reference(nullptr, false);
        Prepare(reference, Fixture());
        ReferenceRun(reference, {step.tag, step.channels, 44100}, expected, step.frames * width);
        transform.Run(&host, {step.tag, step.channels, 44100}, buffer.data(), step.frames * width, false, 0,
                      0);
        EXPECT_EQ(transform.WorkCapacity(), step.capacityAfter) << step.frames;
        EXPECT_EQ(transform.WorkLeft() != before, step.reallocated) << step.frames;
        EXPECT_EQ(buffer, expected) << step.frames;
    }
}

// ---------------------------------------------------------------------------------------------
// The event hook: asked before every buffer, 16-bit and float, with its clock; the changes it
// applies reach the effect before that buffer is processed.

class RecordingSource : public plex::EventSource {
public:
    std::vector<plex::BufferClock> clocks;
    std::int32_t parameterToSet = -1;

    // Records each clock and advances the transform's stream time by the buffer's frames;
    // streamTime is passed by reference.
    void ApplyDue(plex::VstHost& host, const plex::BufferClock& clock, std::int64_t& streamTime) override
    {
        clocks.push_back(clock);
        streamTime += clock.frames;
        if (parameterToSet >= 0) {
            // Set from inside the hook, so it must reach the effect before the buffer is
            // processed.
            host.SetParameter(parameterToSet, 0.25F);
        }
    }
};

TEST(EventHook, AskedForEveryBuffer)
{
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    RecordingSource source;
    transform.SetEventSource(&source);
    EXPECT_EQ(transform.StreamTime(), 0);
    std::vector<std::uint8_t> buffer(4000);
    // 4000 bytes gives 500 frames of float stereo, 1000 of float mono, 1000 of 16-bit stereo and
    // 333 whole frames of three-channel float, with 1 byte over.
    transform.Run(&host, {kFormatTagFloat, 2, 48000}, buffer.data(), 4000, true, 1000, 2000);
    transform.Run(&host, {kFormatTagFloat, 1, 48000}, buffer.data(), 4000, false, 7, 9);
    transform.Run(&host, {kFormatTagPcm, 2, 48000}, buffer.data(), 4000, true, 1000, 2000);
    // Three channels are left alone by the transform, yet the hook is still asked for this buffer.
    transform.Run(&host, {kFormatTagFloat, 3, 48000}, buffer.data(), 4000, true, 5, 6);
    ASSERT_EQ(source.clocks.size(), 4U);
    EXPECT_TRUE(source.clocks[0].hasTimes);
    EXPECT_EQ(source.clocks[0].start, 1000);
    EXPECT_EQ(source.clocks[0].stop, 2000);
    EXPECT_EQ(source.clocks[0].frames, 500);
    EXPECT_EQ(source.clocks[0].samplesPerSec, 48000U);
    EXPECT_FALSE(source.clocks[1].hasTimes);
    EXPECT_EQ(source.clocks[1].start, 0);  // no time stamps: both read as 0
    EXPECT_EQ(source.clocks[1].stop, 0);
    EXPECT_EQ(source.clocks[1].frames, 1000);
    EXPECT_TRUE(source.clocks[2].hasTimes);  // 16-bit buffers are asked too
    EXPECT_EQ(source.clocks[2].frames, 1000);
    EXPECT_EQ(source.clocks[3].frames, 333);  // asked even when the buffer is then left alone
    // The total equals the frames the source added, so the stream time here moves by what the hook
    // adds and the transform adds nothing of its own.
    EXPECT_EQ(transform.StreamTime(), 500 + 1000 + 1000 + 333);
    // SetStreamTime overwrites the running total, here back to zero.
    transform.SetStreamTime(0);
    EXPECT_EQ(transform.StreamTime(), 0);
}

TEST(EventHook, ChangeReachesEffectBeforeTheBuffer)
{
    plex::VstHost host(nullptr, false);
    Prepare(host, Fixture());
    AudioTransform transform;
    RecordingSource source;
    // Parameter index 2 is set to 0.25 by the hook on the first buffer.
    source.parameterToSet = 2;
    transform.SetEventSource(&source);
    hosttest::FreshProbe();
    std::vector<std::uint8_t> buffer(800);
    transform.Run(&host, {kFormatTagFloat, 2, 44100}, buffer.data(), 800, false, 0, 0);
    // The fixture's log codes in call order; finding the setParameter code before the
    // processReplacing code proves the order of the two calls.
    const std::vector<std::int32_t> codes = hosttest::LogCodes();
    const auto set = std::find(codes.begin(), codes.end(), fixture::kLogSetParameter);
    const auto processed = std::find(codes.begin(), codes.end(), fixture::kLogProcessReplacing);
    ASSERT_NE(set, codes.end());
    ASSERT_NE(processed, codes.end());
    EXPECT_LT(set, processed);
    // The value set by the hook is still the one the host reports after the buffer.
    EXPECT_EQ(host.GetParameter(2), 0.25F);
}

}  // namespace
