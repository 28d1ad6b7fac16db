// Envelopes set through the adapter's IMediaParams while a real graph of the system's filter graph
// manager streams: the frame at which each change reaches the effect (seen through the fixture's
// record of its calls), with time-stamped and unstamped samples, 16-bit and float, after restarts,
// after a flush of a range, and minutes into a stream.
#include <gtest/gtest.h>

#include <windows.h>

#include <medparam.h>
#include <mmreg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapter_folder.h"
#include "audio_format.h"
#include "com_apartment.h"
#include "graph_session.h"
#include "host_test_support.h"

namespace {

using graphtest::AdapterFolder;
using graphtest::kBuiltInFilter;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;

constexpr REFERENCE_TIME kSecond = 10000000;

// A parameter change as the effect saw it: how many frames it had processed before.
struct Applied {
    std::int64_t framesBefore;
    std::int32_t index;
    float value;
    bool operator==(const Applied&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Applied& applied)
{
    return out << "{" << applied.framesBefore << " frames, param " << applied.index << " = " << applied.value
               << "}";
}

std::vector<Applied> AppliedChanges()
{
    std::vector<Applied> result;
    std::int64_t frames = 0;
    for (const fixture::LogEntry& entry : hosttest::Log()) {
        if (entry.code == fixture::kLogProcessReplacing) {
            frames += entry.value;
        } else if (entry.code == fixture::kLogSetParameter) {
            result.push_back({frames, entry.index, entry.opt});
        }
    }
    return result;
}

HRESULT AddJump(IMediaParams* params, DWORD index, REFERENCE_TIME end, float value)
{
    // Start time, start value and curve are not used: every segment is a jump at its end.
    MP_ENVELOPE_SEGMENT segment = {end / 2, end, 1.0F - value, value, MP_CURVE_LINEAR, 0};
    return params->AddEnvelope(index, 1, &segment);
}

struct StreamCase {
    const char* name;
    WORD tag;
    WORD channels;
    bool timeStamps;
};

class EnvelopeInGraph : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EnvelopeInGraph, ChangesReachTheEffectAtTheirFrame)
{
    const StreamCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    ComPtr<IMediaParams> params = adapter.As<IMediaParams>();
    ASSERT_TRUE(params);
    // 10 kHz in samples of 1000 frames: each sample lasts exactly 1,000,000 units; 2 s in all.
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(c.tag, c.channels, 10000);
    const std::vector<BYTE> silence(static_cast<std::size_t>(format.nBlockAlign) * 20000);
    ASSERT_EQ(AddJump(params.Get(), 0, 3500000, 0.25F), S_OK);     // inside the fourth sample
    ASSERT_EQ(AddJump(params.Get(), 1, 1 * kSecond, 0.5F), S_OK);  // at the end of the tenth: the eleventh
    ASSERT_EQ(AddJump(params.Get(), 0, 12345678, 0.75F), S_OK);
    ASSERT_EQ(AddJump(params.Get(), 2, 5 * kSecond, 1.0F), S_OK);    // after the stream's end
    ASSERT_EQ(AddJump(params.Get(), 0, 1 * kSecond, 0.125F), S_OK);  // same time, added later: first

    plex::graph::GraphSession session;
    ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, silence, {1000, c.timeStamps}));
    const std::vector<Applied> all = {
        {3000, 0, 0.25F}, {10000, 0, 0.125F}, {10000, 1, 0.5F}, {12000, 0, 0.75F}};
    for (int run = 0; run < 2; ++run) {
        hosttest::FreshProbe();
        std::vector<BYTE> output;
        ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
        EXPECT_EQ(AppliedChanges(), all) << c.name << ", run " << run << ": every start replays the queue";
    }

    // Flush parameter 0 from 1 s to 1.2345678 s, both bounds inclusive; parameter 1's event stays.
    ASSERT_EQ(params->FlushEnvelope(0, 1 * kSecond, 12345678), S_OK);
    hosttest::FreshProbe();
    std::vector<BYTE> output;
    ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
    EXPECT_EQ(AppliedChanges(), (std::vector<Applied>{{3000, 0, 0.25F}, {10000, 1, 0.5F}})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EnvelopeInGraph,
    ::testing::Values(StreamCase{"float_stereo_stamped", WAVE_FORMAT_IEEE_FLOAT, 2, true},
                      StreamCase{"float_mono_unstamped", WAVE_FORMAT_IEEE_FLOAT, 1, false},
                      StreamCase{"pcm_stereo_stamped", WAVE_FORMAT_PCM, 2, true},
                      StreamCase{"pcm_mono_unstamped", WAVE_FORMAT_PCM, 1, false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// 7 min 30 s into the stream. Kept in 32 bits the time would wrap to about 20.5 s.
TEST(EnvelopeInGraphLate, AutomationMinutesIntoTheStreamComesOnTime)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    ComPtr<IMediaParams> params = adapter.As<IMediaParams>();
    ASSERT_TRUE(params);
    ASSERT_EQ(AddJump(params.Get(), 3, 450 * kSecond, 0.5F), S_OK);
    // 1 kHz mono float in samples of 10 s: 480 s of audio in under 2 MB.
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 1000);
    const std::vector<BYTE> silence(static_cast<std::size_t>(format.nBlockAlign) * 480000);
    for (bool stamps : {true, false}) {
        plex::graph::GraphSession session;
        ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, silence, {10000, stamps}));
        hosttest::FreshProbe();
        std::vector<BYTE> output;
        ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
        EXPECT_EQ(AppliedChanges(), (std::vector<Applied>{{450000, 3, 0.5F}}))
            << (stamps ? "stamped" : "unstamped");
    }
}

}  // namespace
