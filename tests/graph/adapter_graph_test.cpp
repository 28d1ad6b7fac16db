// The adapter's filter (Plexwrap.dll, created through its DllGetClassObject from a throwaway
// folder) in real graphs of the system's filter graph manager: 16-bit and float, mono and stereo,
// compared sample by sample with the same effect run directly through VstHost with the conversions
// computed here; accepted and refused types; run, pause, stop and restart with the effect resumed
// and suspended.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_folder.h"
#include "audio_format.h"
#include "com_apartment.h"
#include "graph_session.h"
#include "host_test_support.h"
#include "transform_reference.h"

namespace {

using graphtest::AdapterFolder;
using graphtest::kBuiltInFilter;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;

// What the graph should deliver: the signal cut into the source's samples, each run through a
// VstHost of its own with the effect at effectPath, prepared as the filter prepares its host.
std::vector<BYTE> Expected(const std::string& effectPath, const WAVEFORMATEX& format,
                           const std::vector<BYTE>& signal, int framesPerSample)
{
    // A single host is prepared once and given the blocks in order, so the effect's state carries
    // from one block to the next, as in the graph.
    plex::VstHost host(nullptr, false);
    transformtest::Prepare(host, effectPath);
    std::vector<BYTE> result;
    // With 1024 frames of 16-bit stereo at 4 bytes per frame, a block is 4096 bytes. A signal of
    // 20000 frames gives 19 full blocks and a last block of 544 frames.
    const std::size_t sampleBytes = static_cast<std::size_t>(framesPerSample) * format.nBlockAlign;
    const plex::StreamFormat stream = {format.wFormatTag, format.nChannels, format.nSamplesPerSec};
    for (std::size_t pos = 0; pos < signal.size(); pos += sampleBytes) {
        const std::size_t end = std::min(signal.size(), pos + sampleBytes);
        std::vector<std::uint8_t> block(signal.begin() + static_cast<std::ptrdiff_t>(pos),
                                        signal.begin() + static_cast<std::ptrdiff_t>(end));
        // The block is appended after this call, so the reference conversion and effect work on it
        // in place.
        transformtest::ReferenceRun(host, stream, block, static_cast<std::int32_t>(block.size()));
        result.insert(result.end(), block.begin(), block.end());
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Output against the reference.

struct StreamCase {
    const char* name;
    const char* effect;
    WORD tag;
    WORD channels;
    int framesPerSample;
    bool timeStamps;
};

class AdapterStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AdapterStream, MatchesDirectVstHost)
{
    const StreamCase& c = GetParam();
    ComApartment com;
    // An empty effect name leaves out the built-in entry's effect file.
    AdapterFolder folder(c.effect);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(c.tag, c.channels, 44100);
    const std::vector<std::uint8_t> signal = transformtest::MakeSignal(c.tag, c.channels, 20000);
    // The reference is computed before the graph exists and does not depend on it.
    const std::vector<BYTE> expected = Expected(folder.EffectPath(), format, signal, c.framesPerSample);
    std::vector<BYTE> output;
    {
        plex::graph::GraphSession session;
        ASSERT_HRESULT_SUCCEEDED(
            session.Build(adapter.Get(), format, signal, {c.framesPerSample, c.timeStamps}));
        ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
    }
    ASSERT_EQ(output.size(), expected.size());
    // With an effect present, output equal to the input would mean nothing was applied, even if
    // the reference matched it.
    if (c.effect[0] != '\0') {
        EXPECT_NE(output, std::vector<BYTE>(signal.begin(), signal.end())) << "the effect did nothing";
    }
    for (std::size_t i = 0; i < output.size(); ++i) {
        // The comparison stops at the first differing byte and reports its position.
        ASSERT_EQ(output[i], expected[i]) << c.name << " byte " << i;
    }
}

// Frames per sample vary from 512 to 20000. At 20000 the whole signal arrives in one sample, and
// 777 leaves a short last sample.
INSTANTIATE_TEST_SUITE_P(
    Formats, AdapterStream,
    ::testing::Values(
        StreamCase{"pcm_stereo_doubling", KS_PLUGIN_FX_WORKING, WAVE_FORMAT_PCM, 2, 1024, true},
        StreamCase{"pcm_mono_doubling", KS_PLUGIN_FX_WORKING, WAVE_FORMAT_PCM, 1, 1000, true},
        StreamCase{"float_stereo_doubling", KS_PLUGIN_FX_WORKING, WAVE_FORMAT_IEEE_FLOAT, 2, 1024, false},
        StreamCase{"float_mono_doubling", KS_PLUGIN_FX_WORKING, WAVE_FORMAT_IEEE_FLOAT, 1, 777, true},
        StreamCase{"pcm_stereo_tremolo", KS_PLUGIN_KSTREMOLO, WAVE_FORMAT_PCM, 2, 512, true},
        StreamCase{"float_mono_tremolo", KS_PLUGIN_KSTREMOLO, WAVE_FORMAT_IEEE_FLOAT, 1, 2048, true},
        StreamCase{"pcm_mono_overdrive", KS_PLUGIN_KSOVERDRIVE, WAVE_FORMAT_PCM, 1, 1024, false},
        StreamCase{"float_stereo_overdrive", KS_PLUGIN_KSOVERDRIVE, WAVE_FORMAT_IEEE_FLOAT, 2, 4096, true},
        StreamCase{"float_stereo_big_samples", KS_PLUGIN_FX_WORKING, WAVE_FORMAT_IEEE_FLOAT, 2, 20000, true},
        // No effect file: the filter still streams, with the conversions only.
        StreamCase{"pcm_stereo_no_effect", "", WAVE_FORMAT_PCM, 2, 1024, true},
        StreamCase{"pcm_mono_no_effect", "", WAVE_FORMAT_PCM, 1, 1024, true},
        StreamCase{"float_stereo_no_effect", "", WAVE_FORMAT_IEEE_FLOAT, 2, 1024, true},
        StreamCase{"float_mono_no_effect", "", WAVE_FORMAT_IEEE_FLOAT, 1, 1024, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// An effect named by a Plexwrap.ini entry, created by the entry's class identifier.
TEST(AdapterIniEntry, StreamsTheEntrysEffect)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    // The tremolo is copied beside the adapter under the name the ini entry gives as Dll.
    ASSERT_TRUE(folder.AddFile(KS_PLUGIN_KSTREMOLO, "KSTremolo.dll"));
    ASSERT_TRUE(folder.WriteIni("[Effect1]\r\nName=Tremolo\r\nDll=KSTremolo.dll\r\n"
                                "FilterClsid={6B3E1A52-0C4D-4E7A-9F11-2A3B4C5D6E7F}\r\n"));
    // This is the same class identifier as the FilterClsid line, written as a structure.
    const CLSID entry = {0x6B3E1A52, 0x0C4D, 0x4E7A, {0x9F, 0x11, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(entry, adapter));
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100);
    const std::vector<std::uint8_t> signal = transformtest::MakeSignal(WAVE_FORMAT_PCM, 2, 9000);
    const std::vector<BYTE> expected = Expected(folder.Path() + "\\KSTremolo.dll", format, signal, 1024);
    std::vector<BYTE> output;
    plex::graph::GraphSession session;
    // The reference is cut into 1024-frame blocks, so the test relies on default options giving
    // samples of that size.
    ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, signal, {}));
    ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
    EXPECT_EQ(output, expected);
    // The output must differ from what the built-in entry's effect would give, which shows the
    // entry's own effect was the one that ran.
    EXPECT_NE(output, Expected(folder.EffectPath(), format, signal, 1024))
        << "the built-in entry's effect ran";
}

// A 48 kHz stream: the filter's effect is loaded at 44.1 kHz and hears the stream's rate only when
// the format is set, long after its program; the tremolo's 4.00 Hz is still 4 Hz there, a period of
// 12000 frames (give or take the 8 frames between two evaluations of its LFO).
TEST(AdapterSampleRate, TremoloKeepsItsDisplayedRateIn48kHzStreams)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(WAVE_FORMAT_PCM, 1, 48000);
    constexpr std::int16_t kLevel = 20000;
    // This is 96000 bytes of mono 16-bit audio, 48000 frames or one second, so about four
    // 12000-frame periods.
    std::vector<BYTE> signal(2 * 48000);
    for (std::size_t i = 0; i < signal.size(); i += 2) {
        std::memcpy(&signal[i], &kLevel, sizeof kLevel);
    }
    std::vector<BYTE> output;
    plex::graph::GraphSession session;
    ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, signal, {1024, true}));
    ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
    ASSERT_EQ(output.size(), signal.size());
    // The default program's sine at 60% depth: the level falls through 70% once a period.
    std::vector<int> falls;
    std::int16_t previous = kLevel;
    for (std::size_t i = 0; i < output.size(); i += 2) {
        std::int16_t level = 0;
        std::memcpy(&level, &output[i], sizeof level);
        // A fall is counted where the level crosses below 14000 (70% of 20000) going down. Rises
        // through it are ignored, so there is one crossing per period.
        if (previous >= 14000 && level < 14000) {
            falls.push_back(static_cast<int>(i / 2));
        }
        previous = level;
    }
    ASSERT_GE(falls.size(), 3U);
    for (std::size_t i = 1; i < falls.size(); ++i) {
        // Consecutive falls must lie 12000 frames apart within 8 frames.
        EXPECT_NEAR(falls[i] - falls[i - 1], 12000, 8);
    }
}

// A full-scale positive 16-bit result is held at 32767 in the graph too, never wrapped.
TEST(AdapterSaturation, DoubledFullScaleStaysPositive)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    for (WORD channels : {1, 2}) {
        const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(WAVE_FORMAT_PCM, channels, 48000);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(channels) * 4);
        // Doubling 16384 gives 32768, which is held at 32767, and 32767 stays held there. −16384
        // doubles to exactly −32768, and −32768 stays at −32768.
        const std::int16_t inputs[4] = {16384, 32767, -16384, -32768};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // i / channels is the frame, so every channel of a frame gets the same value.
            samples[i] = inputs[i / channels];
        }
        std::vector<BYTE> signal(samples.size() * 2);
        // The bytes are copied in the machine's own 16-bit order, which is the order the stream's
        // samples are read in.
        std::memcpy(signal.data(), samples.data(), signal.size());
        std::vector<BYTE> output;
        plex::graph::GraphSession session;
        ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, signal, {}));
        ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output));
        ASSERT_EQ(output.size(), signal.size());
        std::vector<std::int16_t> result(samples.size());
        std::memcpy(result.data(), output.data(), output.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            // The first two frames come from the positive inputs and the last two from the
            // negative ones.
            EXPECT_EQ(result[i], i / channels < 2 ? 32767 : -32768) << channels << " sample " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Media types.

struct TypeCase {
    const char* name;
    WORD tag;
    WORD channels;
    WORD bits;
    bool accepted;
};

class AdapterTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(AdapterTypes, ConnectsOnlyToSupportedAudio)
{
    const TypeCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(c.tag, c.channels, 44100);
    format.wBitsPerSample = c.bits;
    format.nBlockAlign = static_cast<WORD>(c.channels * (c.bits + 7) / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // The adapter's own answer, apart from what the source would accept.
    plex::dshow::MediaType type;
    ASSERT_HRESULT_SUCCEEDED(plex::dshow::testing::MakeAudioType(format, type));
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Input", input.Out()));
    // QueryAccept asks the input pin directly, so the pin's verdict is checked apart from graph
    // building.
    EXPECT_EQ(input->QueryAccept(&type.Get()), c.accepted ? S_OK : S_FALSE) << c.name;

    std::vector<BYTE> silence(static_cast<std::size_t>(format.nBlockAlign) * 256);
    plex::graph::GraphSession session;
    const HRESULT hr = session.Build(adapter.Get(), format, silence, {});
    // Building the graph must succeed exactly when the type is accepted.
    EXPECT_EQ(SUCCEEDED(hr), c.accepted) << c.name << " 0x" << std::hex << hr;
    // The test streams only when the graph was built, and the silence must come out at the same
    // length.
    if (c.accepted && SUCCEEDED(hr)) {
        std::vector<BYTE> output;
        EXPECT_HRESULT_SUCCEEDED(session.RunOnce(output));
        EXPECT_EQ(output.size(), silence.size());
    }
}

// 64-bit float is listed as accepted, while 8-bit and 24-bit PCM, more than two channels and A-law
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Types, AdapterTypes,
    ::testing::Values(TypeCase{"pcm16_mono", WAVE_FORMAT_PCM, 1, 16, true},
                      TypeCase{"pcm16_stereo", WAVE_FORMAT_PCM, 2, 16, true},
                      TypeCase{"float_mono", WAVE_FORMAT_IEEE_FLOAT, 1, 32, true},
                      TypeCase{"float_stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 32, true},
                      TypeCase{"float_64_bits_read_as_32", WAVE_FORMAT_IEEE_FLOAT, 2, 64, true},
                      TypeCase{"pcm8", WAVE_FORMAT_PCM, 2, 8, false},
                      TypeCase{"pcm24", WAVE_FORMAT_PCM, 2, 24, false},
                      TypeCase{"pcm16_three_channels", WAVE_FORMAT_PCM, 3, 16, false},
                      TypeCase{"float_six_channels", WAVE_FORMAT_IEEE_FLOAT, 6, 32, false},
                      TypeCase{"alaw", 6, 1, 8, false}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// State changes: the effect is resumed when streaming starts and suspended when it stops.

std::vector<VstIntPtr> MainsChanges()
{
    // The values logged for effMainsChanged, in call order: 1 when the effect is resumed and 0
    // when it is suspended.
    return hosttest::LogValues(effMainsChanged);
}

TEST(AdapterStates, RunPauseStopRestart)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    const WAVEFORMATEX format = plex::dshow::testing::MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    const std::vector<std::uint8_t> signal = transformtest::MakeSignal(WAVE_FORMAT_IEEE_FLOAT, 2, 5000);
    const std::vector<BYTE> expected = Expected(folder.EffectPath(), format, signal, 1024);
    plex::graph::GraphSession session;
    ASSERT_HRESULT_SUCCEEDED(session.Build(adapter.Get(), format, signal, {}));

    hosttest::FreshProbe();
    ASSERT_HRESULT_SUCCEEDED(session.Pause());
    OAFilterState state = -1;
    // The state starts at −1, so a failed call cannot leave State_Paused behind by chance.
    session.Control()->GetState(10000, &state);
    EXPECT_EQ(state, State_Paused);
    // The log must not be empty before back() is read.
    ASSERT_FALSE(MainsChanges().empty());
    EXPECT_EQ(MainsChanges().back(), 1) << "paused: resumed";

    ASSERT_HRESULT_SUCCEEDED(session.Stop());
    EXPECT_EQ(MainsChanges().back(), 0) << "stopped: suspended";

    // Three runs in a row must all match the one reference, so each restart starts the effect from
    // the same state.
    for (int run = 0; run < 3; ++run) {
        hosttest::FreshProbe();
        std::vector<BYTE> output;
        ASSERT_HRESULT_SUCCEEDED(session.RunOnce(output)) << run;
        EXPECT_EQ(output, expected) << "run " << run;
        const std::vector<VstIntPtr> changes = MainsChanges();
        // At least two entries are needed before front and back can differ.
        ASSERT_GE(changes.size(), 2U) << run;
        EXPECT_EQ(changes.front(), 1) << "run " << run << ": resumed first";
        EXPECT_EQ(changes.back(), 0) << "run " << run << ": suspended at the stop";
        // The effect must actually have processed audio during the run.
        EXPECT_GT(hosttest::CountCode(fixture::kLogProcessReplacing), 0) << run;
    }
}

}  // namespace
