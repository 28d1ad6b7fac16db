// The adapter's filter in graphs of the system's own filters, built as a media player builds them
// for a WAV file (File Source (Async.), WAVE Parser, the adapter, Sample Grabber, Null Renderer):
// the output compared sample by sample with the same effect driven directly through its main;
// 16-bit, float and WAVE_FORMAT_EXTENSIBLE files, mono and stereo; seeking, duration and
// capabilities passed upstream, stopped and running; a change of format in mid-stream.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <evcode.h>
#include <mmreg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "direct_effect.h"
#include "host_test_support.h"
#include "media_type.h"
#include "pcm_source.h"
#include "plugin_library.h"
#include "system_graph.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using graphtest::AdapterFolder;
using graphtest::DirectEffect;
using graphtest::kBuiltInFilter;
using graphtest::SystemGraph;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;

// Reference time runs in 100-nanosecond units, so one second is 10,000,000 and the two-second
// seeking file lasts 20,000,000.
constexpr LONGLONG kUnitsPerSecond = 10000000;

WaveLayout Pcm16(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_PCM, channels, rate, 16};
}
WaveLayout Float32(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_IEEE_FLOAT, channels, rate, 32};
}
// When no validBits is given, 0 is passed on to the layout; the layout cases give 12 to build a
// 16-bit container that is refused.
WaveLayout Extensible(WORD subformat, WORD channels, DWORD rate, WORD bits, WORD validBits = 0)
{
    return {WAVE_FORMAT_EXTENSIBLE, channels, rate, bits, subformat, validBits};
}

// The grabbed byte counts in arrival order. DirectEffect::RunSamples takes them so that the direct
// run feeds the effect the same chunks the graph delivered.
std::vector<long> Lengths(const std::vector<graphtest::GrabbedSample>& samples)
{
    std::vector<long> lengths;
    for (const graphtest::GrabbedSample& sample : samples) {
        lengths.push_back(sample.length);
    }
    return lengths;
}

// The IMediaPosition of object (the headers declare no __uuidof for it).
ComPtr<IMediaPosition> PositionOf(IUnknown* object)
{
    // QueryInterface sets the out pointer to null when it fails and its result is not kept, so
    // callers test the returned pointer for emptiness.
    ComPtr<IMediaPosition> position;
    object->QueryInterface(IID_IMediaPosition, position.OutVoid());
    return position;
}

std::vector<BYTE> Signal(const WaveLayout& layout, std::int32_t frames)
{
    return transformtest::MakeSignal(layout.SampleTag(), layout.channels, frames);
}

// The index of the first byte where two streams differ (their common length when one is a
// prefix of the other); -1 when they are equal.
long long FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    // Only the shared prefix is compared byte by byte. For example {1,2,3} against {1,2} gives 2
    // (the common length), {1,2,3} against {1,9,3} gives 1, and equal streams give -1.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return static_cast<long long>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<long long>(common);
}

// A file of layout holding signal in the adapter's folder, and the adapter.
struct FileFixture {
    // folder is declared before path, so it exists when path's initializer calls folder.Path().
    // The steps record their results in written and created rather than failing here, because
    // gtest assertions cannot stop a constructor; each test asserts them itself.
    FileFixture(const char* effect, const WaveLayout& layout, const std::vector<BYTE>& signal)
        : folder(effect), path(folder.Path() + "\\signal.wav")
    {
        written = folder.WriteFile("signal.wav", graphtest::WaveFileBytes(layout, signal));
        created = folder.CreateFilter(kBuiltInFilter, adapter);
    }
    // Releases the filter at the start of destruction, before folder and the other members are
    // destroyed.
    ~FileFixture() { adapter.Reset(); }

    AdapterFolder folder;
    std::string path;
    bool written = false;
    HRESULT created = E_FAIL;
    ComPtr<IBaseFilter> adapter;
};

// ---------------------------------------------------------------------------------------------
// Streaming files.

struct FileCase {
    const char* name;
    const char* effect;
    WaveLayout layout;
    std::int32_t frames;
};

class SystemStream : public ::testing::TestWithParam<FileCase> {};

// A graph without the adapter runs first. It checks that the parser hands on the file's bytes
// unchanged and records how it cuts them into samples, so the adapter's graph can be held to the
// same cuts.
TEST_P(SystemStream, MatchesTheEffectRunDirectly)
{
    const FileCase& c = GetParam();
    ComApartment com;
    const std::vector<BYTE> signal = Signal(c.layout, c.frames);
    FileFixture files(c.effect, c.layout, signal);
    ASSERT_TRUE(files.written);
    ASSERT_HRESULT_SUCCEEDED(files.created);

    // The same graph without the adapter: what the parser hands on, and in which samples.
    SystemGraph plain;
    ASSERT_HRESULT_SUCCEEDED(plain.Build(files.path, nullptr));
    ASSERT_HRESULT_SUCCEEDED(plain.RunToEnd());
    ASSERT_EQ(plain.Grabbed().Data(), signal) << "the parser's own stream";
    const std::vector<long> plainLengths = Lengths(plain.Grabbed().Samples());

    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.Build(files.path, files.adapter.Get()));
    ASSERT_HRESULT_SUCCEEDED(graph.RunToEnd());
    const std::vector<BYTE> output = graph.Grabbed().Data();
    const std::vector<long> lengths = Lengths(graph.Grabbed().Samples());
    // The adapter must neither split, merge nor drop samples: the lengths must match the plain
    // graph one for one.
    EXPECT_EQ(lengths, plainLengths) << "the filter passes every sample on as it came";

    // The expected output comes from the same effect fed directly with the graph's own sample
    // lengths. A difference then points at the adapter and not at the chunking.
    DirectEffect direct(test::nativePath(c.effect), static_cast<std::int32_t>(c.layout.rate));
    const std::vector<BYTE> expected = direct.RunSamples(c.layout.Stream(), signal, lengths);
    // Guards against a pass-through. If the output equalled the input, the match below would prove
    // nothing about the effect.
    EXPECT_NE(output, signal) << "the effect did nothing";
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_EQ(FirstDifference(output, expected), -1) << c.name;
}

// The lambda makes each case's name the test's name, so names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Files, SystemStream,
    ::testing::Values(FileCase{"pcm16_stereo_tremolo", KS_PLUGIN_KSTREMOLO, Pcm16(2, 44100), 60000},
                      FileCase{"pcm16_mono_doubling", KS_PLUGIN_FX_WORKING, Pcm16(1, 22050), 30000},
                      FileCase{"float_stereo_overdrive", KS_PLUGIN_KSOVERDRIVE, Float32(2, 48000), 50000},
                      FileCase{"float_mono_tremolo", KS_PLUGIN_KSTREMOLO, Float32(1, 44100), 40000},
                      FileCase{"extensible_pcm16_stereo_doubling", KS_PLUGIN_FX_WORKING,
                               Extensible(WAVE_FORMAT_PCM, 2, 44100, 16), 30000},
                      FileCase{"extensible_pcm16_mono_tremolo", KS_PLUGIN_KSTREMOLO,
                               Extensible(WAVE_FORMAT_PCM, 1, 32000, 16), 30000},
                      FileCase{"extensible_float_stereo_tremolo", KS_PLUGIN_KSTREMOLO,
                               Extensible(WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32), 100000},
                      FileCase{"extensible_float_mono_overdrive", KS_PLUGIN_KSOVERDRIVE,
                               Extensible(WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32), 30000}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Seeking: what the graph manager asks the renderer goes through the adapter to the parser.

// A two-second stereo file through the doubling effect, with and without the adapter.
struct SeekingFixture {
    // kFrames is 2 × 44100 = 88200 frames, two seconds of audio. That is why the durations below
    // are expected as 2 × kUnitsPerSecond.
    static constexpr DWORD kRate = 44100;
    static constexpr std::int32_t kFrames = 2 * kRate;

    // com is declared first, so the apartment is up before files creates the filter and is torn
    // down after it. layout and signal must come before files, which writes them.
    SeekingFixture()
        : layout(Pcm16(2, SeekingFixture::kRate)), signal(Signal(layout, SeekingFixture::kFrames)),
          files(KS_PLUGIN_FX_WORKING, layout, signal)
    {
    }

    // The bytes of frames from..to of the signal.
    std::vector<BYTE> Slice(std::int32_t from, std::int32_t to) const
    {
        // Frame indices become byte offsets through BlockAlign. For 16-bit stereo that is 4 bytes,
        // so frames 22050..66150 are bytes 88200..264600.
        return std::vector<BYTE>(signal.begin() + from * layout.BlockAlign(),
                                 signal.begin() + to * layout.BlockAlign());
    }
    // Each call builds a new DirectEffect, so every expected stream starts from the effect's
    // initial state.
    std::vector<BYTE> Doubled(const std::vector<BYTE>& input, const std::vector<long>& lengths) const
    {
        DirectEffect direct(test::nativePath(KS_PLUGIN_FX_WORKING), SeekingFixture::kRate);
        return direct.RunSamples(layout.Stream(), input, lengths);
    }

    ComApartment com;
    WaveLayout layout;
    std::vector<BYTE> signal;
    FileFixture files;
};

// Both graphs are only built, never run. The checks ask the graph manager, which passes seeking
// through the renderer to whatever is upstream.
TEST(SystemSeeking, DurationCapabilitiesAndRateAsWithoutTheAdapter)
{
    SeekingFixture f;
    ASSERT_HRESULT_SUCCEEDED(f.files.created);
    SystemGraph plain;
    ASSERT_HRESULT_SUCCEEDED(plain.Build(f.files.path, nullptr));
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.Build(f.files.path, f.files.adapter.Get()));

    DWORD plainCapabilities = 0;
    DWORD capabilities = 0;
    ASSERT_HRESULT_SUCCEEDED(plain.Seeking()->GetCapabilities(&plainCapabilities));
    ASSERT_HRESULT_SUCCEEDED(graph.Seeking()->GetCapabilities(&capabilities));
    // With the adapter in place the graph must report exactly the parser's capability bits, not
    // only the two checked next.
    EXPECT_EQ(capabilities, plainCapabilities);
    EXPECT_NE(capabilities & AM_SEEKING_CanSeekAbsolute, 0U);
    EXPECT_NE(capabilities & AM_SEEKING_CanGetDuration, 0U);

    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(graph.Seeking()->GetDuration(&duration));
    EXPECT_EQ(duration, 2 * kUnitsPerSecond);
    REFTIME seconds = 0;
    ASSERT_HRESULT_SUCCEEDED(graph.Position()->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(seconds, 2.0);
    double rate = 0;
    ASSERT_HRESULT_SUCCEEDED(graph.Seeking()->GetRate(&rate));
    EXPECT_DOUBLE_EQ(rate, 1.0);

    // The adapter's output pin itself, as a renderer's pass-through asks it.
    ComPtr<IPin> output;
    // The pin is reached through the filter the fixture created, so this asks the adapter itself
    // rather than the graph manager.
    ASSERT_HRESULT_SUCCEEDED(f.files.adapter->FindPin(L"Output", output.Out()));
    ComPtr<IMediaSeeking> pinSeeking = output.As<IMediaSeeking>();
    ASSERT_TRUE(pinSeeking);
    // Querying IPin back from the seeking interface must give the very same pin pointer. That
    // shows IMediaSeeking is served by the pin object and not by a separate one.
    EXPECT_EQ(pinSeeking.As<IPin>().Get(), output.Get()) << "a part of the pin";
    DWORD pinCapabilities = 0;
    ASSERT_HRESULT_SUCCEEDED(pinSeeking->GetCapabilities(&pinCapabilities));
    DWORD parserCapabilities = 0;
    // ParserOutput may be null. The ternary then yields E_FAIL, so the assertion fails instead of
    // dereferencing a null pin.
    ASSERT_HRESULT_SUCCEEDED(
        graph.ParserOutput()
            ? ComPtr<IPin>(graph.ParserOutput()).As<IMediaSeeking>()->GetCapabilities(&parserCapabilities)
            : E_FAIL);
    // The adapter's pin hands the parser's answer on unchanged.
    EXPECT_EQ(pinCapabilities, parserCapabilities);
    GUID format = GUID_NULL;
    ASSERT_HRESULT_SUCCEEDED(pinSeeking->GetTimeFormat(&format));
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    LONGLONG pinDuration = 0;
    ASSERT_HRESULT_SUCCEEDED(pinSeeking->GetDuration(&pinDuration));
    EXPECT_EQ(pinDuration, 2 * kUnitsPerSecond);

    ComPtr<IMediaPosition> pinPosition = PositionOf(output.Get());
    ASSERT_TRUE(pinPosition);
    ASSERT_HRESULT_SUCCEEDED(pinPosition->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(seconds, 2.0);
    LONG can = OAFALSE;
    ASSERT_HRESULT_SUCCEEDED(pinPosition->CanSeekForward(&can));
    EXPECT_EQ(can, OATRUE);
    ASSERT_HRESULT_SUCCEEDED(pinPosition->CanSeekBackward(&can));
    EXPECT_EQ(can, OATRUE);
    // IMediaPosition works in seconds and IMediaSeeking in reference time. 0.5 s must read back as
    // 5,000,000 units through the other interface, with stop still at the full 20,000,000.
    ASSERT_HRESULT_SUCCEEDED(pinPosition->put_CurrentPosition(0.5));
    LONGLONG current = -1;
    LONGLONG stop = -1;
    ASSERT_HRESULT_SUCCEEDED(pinSeeking->GetPositions(&current, &stop));
    EXPECT_EQ(current, kUnitsPerSecond / 2);
    EXPECT_EQ(stop, 2 * kUnitsPerSecond);
    ASSERT_HRESULT_SUCCEEDED(pinPosition->get_CurrentPosition(&seconds));
    EXPECT_DOUBLE_EQ(seconds, 0.5);
}

// Without an upstream connection there is nothing to pass seeking to. Both interfaces answer
// VFW_E_NOT_CONNECTED rather than a made-up value.
TEST(SystemSeeking, UnconnectedOutputAnswersNotConnected)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    ComPtr<IPin> output;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Output", output.Out()));
    ComPtr<IMediaSeeking> seeking = output.As<IMediaSeeking>();
    ComPtr<IMediaPosition> position = PositionOf(output.Get());
    ASSERT_TRUE(seeking && position);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
    REFTIME seconds = 0;
    EXPECT_EQ(position->get_Duration(&seconds), VFW_E_NOT_CONNECTED);
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Input", input.Out()));
    // Only the output pin exposes IMediaSeeking; the input must refuse the query.
    EXPECT_FALSE(input.As<IMediaSeeking>()) << "seeking belongs to the output";
}

TEST(SystemSeeking, SeekWhileStoppedPlaysTheChosenPart)
{
    SeekingFixture f;
    ASSERT_HRESULT_SUCCEEDED(f.files.created);
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.Build(f.files.path, f.files.adapter.Get()));
    struct Part {
        LONGLONG start;
        LONGLONG stop;
    };
    // From a quarter to three quarters of the file, then back to the whole of it.
    for (const Part part :
         {Part{kUnitsPerSecond / 2, 3 * kUnitsPerSecond / 2}, Part{0, 2 * kUnitsPerSecond}}) {
        LONGLONG start = part.start;
        LONGLONG stop = part.stop;
        // Positions are set while the graph is stopped. The following RunToEnd must then deliver
        // only that span.
        ASSERT_HRESULT_SUCCEEDED(graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                               AM_SEEKING_AbsolutePositioning));
        // The grabber accumulates across runs, so it is cleared before each run to hold that run's
        // samples alone.
        graph.Grabbed().Clear();
        ASSERT_HRESULT_SUCCEEDED(graph.RunToEnd());
        // Reference time becomes a frame index: 5,000,000 × 44100 / 10,000,000 = 22050, and
        // 15,000,000 gives 66150. The product stays far inside LONGLONG.
        const auto from = static_cast<std::int32_t>(part.start * SeekingFixture::kRate / kUnitsPerSecond);
        const auto to = static_cast<std::int32_t>(part.stop * SeekingFixture::kRate / kUnitsPerSecond);
        const std::vector<BYTE> expected = f.Doubled(f.Slice(from, to), Lengths(graph.Grabbed().Samples()));
        const std::vector<BYTE> output = graph.Grabbed().Data();
        EXPECT_EQ(output.size(), expected.size()) << part.start;
        EXPECT_EQ(FirstDifference(output, expected), -1) << part.start;
    }
}

TEST(SystemSeeking, SeekWhileRunningRestartsFromThePosition)
{
    SeekingFixture f;
    ASSERT_HRESULT_SUCCEEDED(f.files.created);
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.Build(f.files.path, f.files.adapter.Get()));
    // Slowed down, so that the graph still runs when the seek comes.
    graph.SetSampleDelay(20);
    ASSERT_HRESULT_SUCCEEDED(graph.Control()->Run());
    // Waits for two samples, up to 20 seconds, so the seek lands after streaming has clearly
    // begun.
    ASSERT_TRUE(graph.Grabbed().WaitForSamples(2, 20000));
    LONGLONG current = -1;
    EXPECT_HRESULT_SUCCEEDED(graph.Seeking()->GetCurrentPosition(&current));
    LONGLONG start = kUnitsPerSecond / 4;
    // Only the start moves. Passing no stop pointer with AM_SEEKING_NoPositioning leaves the end
    // of the file as the stop.
    ASSERT_HRESULT_SUCCEEDED(graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                           AM_SEEKING_NoPositioning));
    // The delay is lifted so the rest of the stream plays at full speed.
    graph.SetSampleDelay(0);
    // FinishRun is used instead of RunToEnd because the graph is already running.
    ASSERT_HRESULT_SUCCEEDED(graph.FinishRun());

    // What came after the seek: the signal from a quarter of a second to its end, doubled.
    const std::vector<BYTE> tail = f.Slice(SeekingFixture::kRate / 4, SeekingFixture::kFrames);
    // The tail is fed to the effect as a single chunk of its whole length.
    const std::vector<BYTE> expected = f.Doubled(tail, {static_cast<long>(tail.size())});
    const std::vector<BYTE> output = graph.Grabbed().Data();
    // The output also holds what was grabbed before the seek. Only its last expected.size() bytes
    // are compared, and this assertion makes sure the iterator arithmetic below stays inside the
    // vector.
    ASSERT_GE(output.size(), expected.size());
    const std::vector<BYTE> end(output.end() - static_cast<std::ptrdiff_t>(expected.size()), output.end());
    EXPECT_EQ(FirstDifference(end, expected), -1);
}

// The same formats as a source of the test's offers them: the system's parser hands 16-bit
// extensible files on as plain PCM, a source may not.
class SystemSourceStream : public ::testing::TestWithParam<FileCase> {};

TEST_P(SystemSourceStream, MatchesTheEffectRunDirectly)
{
    // The source offers the layout's own format block as it is, 3000 frames per sample, rather
    // than a type a parser chose.
    const FileCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(c.effect);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    const std::vector<BYTE> signal = Signal(c.layout, c.frames);
    const std::vector<BYTE> block = graphtest::FormatBlock(c.layout);
    ComPtr<plex::dshow::testing::PcmSource> source;
    // The format block is passed as a WAVEFORMATEX reference; block stays alive for the whole
    // test, so for extensible layouts the extension after the header is still there to read.
    ASSERT_HRESULT_SUCCEEDED(plex::dshow::testing::PcmSource::Create(
        *reinterpret_cast<const WAVEFORMATEX*>(block.data()), signal, {3000, true}, source));
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter.Get()));
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Input", input.Out()));
    AM_MEDIA_TYPE connected = {};
    ASSERT_HRESULT_SUCCEEDED(input->ConnectionMediaType(&connected));
    // The adapter must connect with the source's format block byte for byte. The extensible block
    // is taken as offered and not rewritten.
    EXPECT_EQ(std::vector<BYTE>(connected.pbFormat, connected.pbFormat + connected.cbFormat), block);
    // The format block is freed only after it has been copied into the vector above.
    plex::dshow::FreeMediaType(connected);
    ASSERT_HRESULT_SUCCEEDED(graph.RunToEnd());

    DirectEffect direct(test::nativePath(c.effect), static_cast<std::int32_t>(c.layout.rate));
    const std::vector<BYTE> expected =
        direct.RunSamples(c.layout.Stream(), signal, Lengths(graph.Grabbed().Samples()));
    const std::vector<BYTE> output = graph.Grabbed().Data();
    EXPECT_NE(output, signal) << "the effect did nothing";
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_EQ(FirstDifference(output, expected), -1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Extensible, SystemSourceStream,
                         ::testing::Values(FileCase{"pcm16_stereo_tremolo", KS_PLUGIN_KSTREMOLO,
                                                    Extensible(WAVE_FORMAT_PCM, 2, 44100, 16), 20000},
                                           FileCase{"pcm16_mono_overdrive", KS_PLUGIN_KSOVERDRIVE,
                                                    Extensible(WAVE_FORMAT_PCM, 1, 48000, 16), 20000},
                                           FileCase{"float_stereo_doubling", KS_PLUGIN_FX_WORKING,
                                                    Extensible(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), 20000},
                                           FileCase{"float_mono_tremolo", KS_PLUGIN_KSTREMOLO,
                                                    Extensible(WAVE_FORMAT_IEEE_FLOAT, 1, 22050, 32), 20000}),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Formats: WAVE_FORMAT_EXTENSIBLE with a 16-bit PCM or 32-bit float subformat, one or two
// channels, and nothing else of its kind.

struct LayoutCase {
    const char* name;
    WaveLayout layout;
    bool accepted;
};

class SystemLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Each layout is checked twice: by QueryAccept on the adapter's input, and by building a real
// graph from a file of that layout.
TEST_P(SystemLayouts, TheAdapterTakesWhatItCanStream)
{
    const LayoutCase& c = GetParam();
    ComApartment com;
    // A value-initialised vector is all zero bytes, 4000 frames of silence. The check at the end
    // expects silence to come out of the effect unchanged.
    const std::vector<BYTE> silence(static_cast<std::size_t>(c.layout.BlockAlign()) * 4000);
    FileFixture files(KS_PLUGIN_FX_WORKING, c.layout, silence);
    ASSERT_TRUE(files.written);
    ASSERT_HRESULT_SUCCEEDED(files.created);
    plex::dshow::MediaType type;
    ASSERT_HRESULT_SUCCEEDED(graphtest::MakeMediaType(c.layout, type));
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(files.adapter->FindPin(L"Input", input.Out()));
    // QueryAccept answers S_OK for a layout the adapter takes and S_FALSE for one it refuses.
    EXPECT_EQ(input->QueryAccept(&type.Get()), c.accepted ? S_OK : S_FALSE);

    // The same format from a file, as the system's parser offers it. The parser may offer a
    // format it converted the file's samples to; the adapter never takes the refused one.
    SystemGraph graph;
    // A refused layout may still build if the parser converted the samples to another format.
    // Success is demanded only for accepted layouts.
    const HRESULT built = graph.Build(files.path, files.adapter.Get());
    if (c.accepted) {
        ASSERT_HRESULT_SUCCEEDED(built);
    }
    if (SUCCEEDED(built)) {
        AM_MEDIA_TYPE connected = {};
        ASSERT_HRESULT_SUCCEEDED(input->ConnectionMediaType(&connected));
        // The tag is read before FreeMediaType releases the format block.
        const WORD tag = reinterpret_cast<const WAVEFORMATEX*>(connected.pbFormat)->wFormatTag;
        plex::dshow::FreeMediaType(connected);
        if (!c.accepted) {
            // A refused layout may connect only through a converted, non-extensible type, never as
            // WAVE_FORMAT_EXTENSIBLE.
            EXPECT_NE(tag, WAVE_FORMAT_EXTENSIBLE) << "only a format the parser converted the file to";
        }
        EXPECT_HRESULT_SUCCEEDED(graph.RunToEnd());
        if (c.accepted) {
            EXPECT_EQ(graph.Grabbed().Data(), silence);
        }
    }
}

// Four layouts are accepted: 16-bit PCM or 32-bit float with one or two channels. Every other case
// changes one of those properties and is refused.
INSTANTIATE_TEST_SUITE_P(
    Extensible, SystemLayouts,
    ::testing::Values(
        LayoutCase{"pcm16_mono", Extensible(WAVE_FORMAT_PCM, 1, 44100, 16), true},
        LayoutCase{"pcm16_stereo", Extensible(WAVE_FORMAT_PCM, 2, 48000, 16), true},
        LayoutCase{"float32_mono", Extensible(WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32), true},
        LayoutCase{"float32_stereo", Extensible(WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32), true},
        LayoutCase{"pcm24", Extensible(WAVE_FORMAT_PCM, 2, 44100, 24), false},
        LayoutCase{"pcm32", Extensible(WAVE_FORMAT_PCM, 2, 44100, 32), false},
        LayoutCase{"pcm16_with_12_valid_bits", Extensible(WAVE_FORMAT_PCM, 2, 44100, 16, 12), false},
        LayoutCase{"float64", Extensible(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64), false},
        LayoutCase{"pcm16_three_channels", Extensible(WAVE_FORMAT_PCM, 3, 44100, 16), false},
        LayoutCase{"float32_six_channels", Extensible(WAVE_FORMAT_IEEE_FLOAT, 6, 44100, 32), false},
        LayoutCase{"alaw", Extensible(6, 1, 8000, 8), false},
        LayoutCase{"pcm8", Extensible(WAVE_FORMAT_PCM, 1, 8000, 8), false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Starts from a type that is accepted, then spoils only its extension. Any refusal below therefore
// comes from that change alone.
TEST(SystemLayouts, AnExtensibleTypeWithoutItsExtensionIsRefused)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    plex::dshow::MediaType type;
    ASSERT_HRESULT_SUCCEEDED(graphtest::MakeMediaType(Extensible(WAVE_FORMAT_PCM, 2, 44100, 16), type));
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Input", input.Out()));
    ASSERT_EQ(input->QueryAccept(&type.Get()), S_OK);
    // cbFormat now covers only the WAVEFORMATEX header, so the extensible part lies outside the
    // block.
    type->cbFormat = sizeof(WAVEFORMATEX);  // the block ends where the extension should begin
    EXPECT_EQ(input->QueryAccept(&type.Get()), S_FALSE);
    type->cbFormat = sizeof(WAVEFORMATEXTENSIBLE);
    // The size is restored, but the header's cbSize now claims no extension follows; that too must
    // be refused.
    reinterpret_cast<WAVEFORMATEX*>(type->pbFormat)->cbSize = 0;
    EXPECT_EQ(input->QueryAccept(&type.Get()), S_FALSE) << "a block that says it has no extension";
}

// ---------------------------------------------------------------------------------------------
// Samples longer than the effect's block and than the work buffers, from a source of the test's
// (the system's parser decides its own sample sizes) into the system's grabber and renderer.

TEST(SystemLongSamples, TheEffectGetsTheLongerBlockBeforeTheSample)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    // Each pass uses a new adapter from the same folder, with 5000 and then 20000 frames per
    // sample.
    for (const int framesPerSample : {5000, 20000}) {
        SCOPED_TRACE(framesPerSample);
        const WaveLayout layout = Float32(2, 44100);
        // Three full samples plus 100 frames, so the last sample is 100 frames long; the check on
        // lastFrames below relies on that.
        const std::vector<BYTE> signal = Signal(layout, 3 * framesPerSample + 100);
        ComPtr<IBaseFilter> adapter;
        ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
        // Only a WAVEFORMATEX is copied out of the temporary block, which is enough for this
        // non-extensible float layout.
        const WAVEFORMATEX format =
            *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(layout).data());
        ComPtr<plex::dshow::testing::PcmSource> source;
        ASSERT_HRESULT_SUCCEEDED(
            plex::dshow::testing::PcmSource::Create(format, signal, {framesPerSample, true}, source));
        SystemGraph graph;
        ASSERT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter.Get()));
        // The log is reset here so that it records only this run.
        hosttest::FreshProbe();
        ASSERT_HRESULT_SUCCEEDED(graph.RunToEnd());
        // Suspended, told the longer block and resumed before the first sample of that length.
        const std::vector<fixture::LogEntry> log = hosttest::Log();
        const auto is = [](std::int32_t code, VstIntPtr value) {
            return [=](const fixture::LogEntry& entry) { return entry.code == code && entry.value == value; };
        };
        // The first effSetBlockSize to the sample's frame count must come before the first
        // processReplacing of that many frames.
        const auto block = std::find_if(log.begin(), log.end(), is(effSetBlockSize, framesPerSample));
        const auto processed =
            std::find_if(log.begin(), log.end(), is(fixture::kLogProcessReplacing, framesPerSample));
        ASSERT_NE(block, log.end());
        ASSERT_NE(processed, log.end());
        EXPECT_LT(block, processed);
        // Guards the two entries read before block.
        ASSERT_GE(block - log.begin(), 2);
        // The order demanded around the new block size: suspend (effMainsChanged 0), set the
        // sample rate, set the block size, then resume (effMainsChanged 1).
        EXPECT_TRUE(is(effMainsChanged, 0)(*(block - 2)));
        EXPECT_EQ((block - 1)->code, effSetSampleRate);
        EXPECT_TRUE(is(effMainsChanged, 1)(*(block + 1)));
        // The last call processed the final 100-frame sample.
        EXPECT_EQ(hosttest::Probe().lastFrames.load(), 100);

        DirectEffect direct(test::nativePath(KS_PLUGIN_FX_WORKING), 44100);
        const std::vector<BYTE> expected =
            direct.RunSamples(layout.Stream(), signal, Lengths(graph.Grabbed().Samples()));
        const std::vector<BYTE> output = graph.Grabbed().Data();
        // Nothing may be dropped or added: the output has exactly the signal's byte count.
        EXPECT_EQ(output.size(), signal.size());
        EXPECT_EQ(FirstDifference(output, expected), -1);
    }
}

// ---------------------------------------------------------------------------------------------
// A change of format in mid-stream: the source asks the adapter (QueryAccept) and sends the new
// type on the next sample.

struct ChangeCase {
    const char* name;
    WaveLayout first;
    WaveLayout next;
};

class SystemFormatChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SystemFormatChange, SamplesAfterTheChangeAreConvertedInTheNewFormat)
{
    const ChangeCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    // 6000 frames in the first layout, then 7000 in the second. The source sends 1024 frames per
    // sample and switches type for the follow-up part.
    const std::vector<BYTE> first = Signal(c.first, 6000);
    const std::vector<BYTE> next = Signal(c.next, 7000);
    const WAVEFORMATEX firstFormat =
        *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(c.first).data());
    const std::vector<BYTE> nextBlock = graphtest::FormatBlock(c.next);
    ComPtr<plex::dshow::testing::PcmSource> source;
    ASSERT_HRESULT_SUCCEEDED(
        plex::dshow::testing::PcmSource::Create(firstFormat, first, {1024, true}, source));
    source->SetFollowUp(*reinterpret_cast<const WAVEFORMATEX*>(nextBlock.data()), next, false);
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter.Get()));
    ASSERT_HRESULT_SUCCEEDED(graph.RunToEnd());
    // FollowUpAnswer holds what the adapter answered to QueryAccept for the new type, and
    // FollowUpDelivery what delivering the sample with that type returned; both must be S_OK.
    EXPECT_EQ(source->FollowUpAnswer(), S_OK);
    EXPECT_EQ(source->FollowUpDelivery(), S_OK);

    // The effect run directly: the first part, then the new sample rate, then the second part.
    std::vector<long> firstLengths;
    std::vector<long> nextLengths;
    long seen = 0;
    // A sample belongs to the first part when the bytes before it are fewer than the first part's
    // size. For 16-bit stereo that size is 24000 bytes. With five samples of 4096 bytes and one of
    // 3520, seen is 20480 before the sixth sample, so it counts as first; the next one starts at
    // 24000 and goes to the second part.
    for (const long length : Lengths(graph.Grabbed().Samples())) {
        (seen < static_cast<long>(first.size()) ? firstLengths : nextLengths).push_back(length);
        seen += length;
    }
    DirectEffect direct(test::nativePath(KS_PLUGIN_KSTREMOLO), static_cast<std::int32_t>(c.first.rate));
    std::vector<BYTE> expected = direct.RunSamples(c.first.Stream(), first, firstLengths);
    // Between the parts the direct effect is given the new rate, as the adapter must give it to
    // its own effect.
    direct.SetSampleRate(static_cast<std::int32_t>(c.next.rate));
    const std::vector<BYTE> after = direct.RunSamples(c.next.Stream(), next, nextLengths);
    expected.insert(expected.end(), after.begin(), after.end());
    const std::vector<BYTE> output = graph.Grabbed().Data();
    EXPECT_EQ(output.size(), first.size() + next.size());
    EXPECT_EQ(FirstDifference(output, expected), -1);

    // The adapter's connections carry the new type now.
    ComPtr<IPin> input;
    ASSERT_HRESULT_SUCCEEDED(adapter->FindPin(L"Input", input.Out()));
    AM_MEDIA_TYPE connected = {};
    ASSERT_HRESULT_SUCCEEDED(input->ConnectionMediaType(&connected));
    // After the change the input's connection type must be the new format block byte for byte.
    EXPECT_EQ(std::vector<BYTE>(connected.pbFormat, connected.pbFormat + connected.cbFormat), nextBlock);
    plex::dshow::FreeMediaType(connected);
}

// The last case keeps the rate at 44100 and changes only the channel count and the sample format,
// to extensible float.
INSTANTIATE_TEST_SUITE_P(
    Changes, SystemFormatChange,
    ::testing::Values(ChangeCase{"pcm16_stereo_to_float_stereo", Pcm16(2, 44100), Float32(2, 48000)},
                      ChangeCase{"float_mono_to_pcm16_stereo", Float32(1, 44100), Pcm16(2, 22050)},
                      ChangeCase{"pcm16_mono_to_extensible_float_stereo", Pcm16(1, 44100),
                                 Extensible(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32)}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A sample carrying a type the adapter cannot take is refused, and so is the rest of the stream:
// nothing of it is converted in the old format.
TEST(SystemFormatChange, ARefusedTypeEndsTheStreamWithAnError)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> adapter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, adapter));
    const WaveLayout layout = Pcm16(2, 44100);
    // 24-bit PCM, a format the adapter does not take, becomes the follow-up's type.
    const WaveLayout refused = {WAVE_FORMAT_PCM, 2, 44100, 24};
    const std::vector<BYTE> first = Signal(layout, 5000);
    // The refused part is filled with a constant non-zero byte, so any of it converted in the old
    // format would show up in the output.
    const std::vector<BYTE> next(static_cast<std::size_t>(refused.BlockAlign()) * 3000, 0x40);
    const WAVEFORMATEX firstFormat =
        *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(layout).data());
    const WAVEFORMATEX nextFormat =
        *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(refused).data());
    ComPtr<plex::dshow::testing::PcmSource> source;
    ASSERT_HRESULT_SUCCEEDED(
        plex::dshow::testing::PcmSource::Create(firstFormat, first, {1024, true}, source));
    source->SetFollowUp(nextFormat, next, true);
    SystemGraph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter.Get()));
    // Run is called directly instead of RunToEnd, because this stream ends with EC_ERRORABORT and
    // not EC_COMPLETE.
    ASSERT_HRESULT_SUCCEEDED(graph.Control()->Run());
    EXPECT_TRUE(graph.WaitForEvent(EC_ERRORABORT, 20000));
    graph.Control()->Stop();
    // The adapter refuses the new type when asked (S_FALSE), and refuses the sample that carries
    // it with VFW_E_INVALIDMEDIATYPE.
    EXPECT_EQ(source->FollowUpAnswer(), S_FALSE);
    EXPECT_EQ(source->FollowUpDelivery(), VFW_E_INVALIDMEDIATYPE);

    DirectEffect direct(test::nativePath(KS_PLUGIN_FX_WORKING), 44100);
    const std::vector<BYTE> expected =
        direct.RunSamples(layout.Stream(), first, Lengths(graph.Grabbed().Samples()));
    // The output must equal the first part alone, run directly with the grabbed lengths. None of
    // the refused stream may reach the grabber.
    EXPECT_EQ(graph.Grabbed().Data(), expected) << "the first part only";
}

}  // namespace
