// Streams audio through real filter graphs made by the system's graph manager:
// PcmSource -> GainFilter -> CollectingSink.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include "audio_format.h"
#include "collecting_sink.h"
#include "gain_filter.h"
#include "graph_support.h"
#include "pcm_source.h"

namespace plex::dshow::testing {
namespace {

// One source-gain-sink chain. gainUnknown holds the gain filter's reference, and gain is a raw
// pointer into that same object, usable only while gainUnknown lives. signal keeps the source's
// input so the expected output can be computed.
struct Chain {
    ComPtr<PcmSource> source;
    ComPtr<IUnknown> gainUnknown;
    GainFilter* gain = nullptr;
    ComPtr<CollectingSink> sink;
    std::vector<BYTE> signal;
};

class GraphStream : public ::testing::Test {
protected:
    // Stops the graph first so the source's streaming thread has ended. It then drops the chain's
    // references before the graph's own, so every filter can be gone when the live-object count is
    // read. com is declared first, so it is destroyed after graph and chain.
    void TearDown() override
    {
        if (graph) {
            EXPECT_EQ(graph->Control()->Stop(), S_OK);
        }
        chain = Chain{};
        graph.reset();
        EXPECT_EQ(LiveObjects().load(), 0) << "a filter outlived its graph";
    }

    // Builds and connects the chain in a new graph.
    void Build(const WAVEFORMATEX& format, int frames, PcmSource::Options options = {})
    {
        // Builder() is null when the system could not create a graph manager, so that is checked
        // before anything else uses the graph.
        graph = std::make_unique<TestGraph>();
        ASSERT_TRUE(graph->Builder());
        chain.signal = MakeSignal(format, frames);
        // Create takes the vector by value, so the source gets its own copy and chain.signal stays
        // for the expectations.
        ASSERT_EQ(PcmSource::Create(format, chain.signal, options, chain.source), S_OK);
        ASSERT_EQ(GainFilter::CreateInstance(nullptr, IID_IUnknown, chain.gainUnknown.OutVoid(), &chain.gain),
                  S_OK);
        ASSERT_EQ(CollectingSink::Create(chain.sink), S_OK);
        ASSERT_EQ(graph->Add(chain.source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph->Add(chain.gainUnknown.Get(), L"gain"), S_OK);
        ASSERT_EQ(graph->Add(chain.sink.Get(), L"sink"), S_OK);
    }

    // Source to gain must come first: the gain filter's output has no type to offer until its
    // input is connected.
    void ConnectAll()
    {
        ASSERT_EQ(graph->Connect(chain.source.Get(), chain.gainUnknown.Get()), S_OK);
        ASSERT_EQ(graph->Connect(chain.gainUnknown.Get(), chain.sink.Get()), S_OK);
    }

    ComApartment com;
    std::unique_ptr<TestGraph> graph;
    Chain chain;
};

struct FormatCase {
    const char* name;
    WORD tag;
    WORD channels;
    bool timeStamps;
};

class GraphFormats : public GraphStream, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(GraphFormats, OutputIsTheInputTransformedSampleBySample)
{
    const FormatCase& c = GetParam();
    WAVEFORMATEX format = MakeWaveFormat(c.tag, c.channels, 44100);
    PcmSource::Options options;
    options.framesPerSample = 1000;
    options.timeStamps = c.timeStamps;
    // 4410 frames in samples of 1000 make five samples, four full and one of 410 frames. The
    // segment ends at 4410/44100 s = 0.1 s, which is 1,000,000 in 100 ns units.
    Build(format, 4410, options);
    ConnectAll();

    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(chain.sink->Data(), ApplyGain(format, chain.signal, 0.5f));
    EXPECT_EQ(chain.sink->EndOfStreamCount(), 1);
    EXPECT_EQ(chain.sink->CompleteCount(), 1);
    EXPECT_EQ(chain.sink->SegmentStop(), 1000000);

    auto samples = chain.sink->Samples();
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples.back().length, 410 * format.nBlockAlign);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (c.timeStamps) {
            EXPECT_EQ(samples[i].timeResult, S_OK);
            // Sample i starts at frame i*1000, and the expected time is truncated. Sample 1 starts
            // at 10,000,000,000/44100 = 226757 and sample 4 at 907029.
            EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * 1000 * 10000000 / 44100);
        } else {
            EXPECT_EQ(samples[i].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
        }
    }
    // One start for the single run and one transform per sample. The stop is counted only once the
    // graph is stopped explicitly.
    EXPECT_EQ(chain.gain->starts.load(), 1);
    EXPECT_EQ(chain.gain->transforms.load(), 5);
    EXPECT_EQ(graph->Control()->Stop(), S_OK);
    EXPECT_EQ(chain.gain->stops.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, GraphFormats,
    ::testing::Values(FormatCase{"Pcm16Mono", WAVE_FORMAT_PCM, 1, true},
                      FormatCase{"Pcm16Stereo", WAVE_FORMAT_PCM, 2, true},
                      FormatCase{"FloatMono", WAVE_FORMAT_IEEE_FLOAT, 1, true},
                      FormatCase{"FloatStereo", WAVE_FORMAT_IEEE_FLOAT, 2, true},
                      FormatCase{"FloatStereoWithoutTimes", WAVE_FORMAT_IEEE_FLOAT, 2, false},
                      FormatCase{"Pcm16MonoWithoutTimes", WAVE_FORMAT_PCM, 1, false}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(GraphStream, BothPinsShareOneAllocatorAndTheSamplesAreTransformedInPlace)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000);
    // 4800 frames at the default 1024 frames per sample make five samples, the last of 704 frames.
    Build(format, 4800);
    ConnectAll();
    ComPtr<IMemAllocator> upstream;
    ComPtr<IMemAllocator> downstream;
    ASSERT_EQ(chain.gain->Input().GetAllocator(upstream.Out()), S_OK);
    // The gain filter's input and output hold the same allocator, and the sink's input was given
    // it too, so one allocator serves the whole chain.
    EXPECT_TRUE(SameObject(upstream.Get(), chain.gain->Output().Allocator()));
    ASSERT_EQ(chain.sink->GetPin(0) != nullptr, true);
    // The sink's pin is cast to InputPin to reach the allocator it was handed when it connected.
    ASSERT_EQ(static_cast<InputPin*>(chain.sink->GetPin(0))->Allocator().CopyTo(downstream.Out()), S_OK);
    EXPECT_TRUE(SameObject(upstream.Get(), downstream.Get()));
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(chain.sink->Data(), ApplyGain(format, chain.signal, 0.5f));
    // transformed holds the addresses of the samples the gain filter worked on. Matching the
    // source's set means those same objects were changed and passed on.
    EXPECT_EQ(chain.gain->transformed, chain.source->SampleObjects()) << "the received samples themselves";
}

TEST_F(GraphStream, ASinkWithItsOwnAllocatorGetsTransformedCopies)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    // 3000 frames make three samples of 1024, 1024 and 952 frames.
    Build(format, 3000);
    // Set before connecting, since the allocator is settled while the pins connect.
    chain.sink->RequireOwnAllocator(true);
    ConnectAll();
    EXPECT_FALSE(SameObject(chain.gain->Input().Allocator().Get(), chain.gain->Output().Allocator()));
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(chain.sink->Data(), ApplyGain(format, chain.signal, 0.5f));
    EXPECT_EQ(chain.sink->Samples().size(), 3u);
    for (const void* sample : chain.gain->transformed) {
        // No transformed sample address is among the source's, so each output was a separate
        // sample object.
        EXPECT_EQ(chain.source->SampleObjects().count(sample), 0u) << "copies, never the received samples";
    }
}

TEST_F(GraphStream, PauseRunStopAndRestartStartAndStopStreamingEachTime)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 22050);
    Build(format, 2205);
    ConnectAll();
    // 2205 frames at 22050 Hz is 0.1 s. Each run must produce exactly this once, because the
    // source restarts from the start of its buffer.
    std::vector<BYTE> once = ApplyGain(format, chain.signal, 0.5f);

    // Leaving the stopped state is what starts the gain filter and the source's stream, so Pause
    // alone counts a start. SUCCEEDED also allows S_FALSE, which Pause returns while the change is
    // still under way.
    ASSERT_EQ(SUCCEEDED(graph->Control()->Pause()), true);
    EXPECT_EQ(graph->State(), State_Paused);
    EXPECT_EQ(chain.gain->starts.load(), 1);
    EXPECT_EQ(chain.gain->stops.load(), 0);
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(graph->State(), State_Running);
    EXPECT_EQ(chain.gain->starts.load(), 1) << "pause to run is no new start";
    EXPECT_EQ(graph->Control()->Stop(), S_OK);
    EXPECT_EQ(graph->State(), State_Stopped);
    EXPECT_EQ(chain.gain->stops.load(), 1);
    EXPECT_EQ(chain.sink->Data(), once);

    chain.sink->Clear();
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(graph->Control()->Stop(), S_OK);
    EXPECT_EQ(chain.gain->starts.load(), 2);
    EXPECT_EQ(chain.gain->stops.load(), 2);
    EXPECT_EQ(chain.sink->Data(), once);
    EXPECT_EQ(graph->Control()->Stop(), S_OK);
    EXPECT_EQ(chain.gain->stops.load(), 2) << "stopping a stopped filter is no new stop";
}

TEST_F(GraphStream, StopInTheMiddleOfAStreamEndsItCleanly)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100);
    PcmSource::Options options;
    options.framesPerSample = 64;
    // 441000 frames at 44100 Hz is ten seconds, sent as 6891 samples of 64 frames. Stop is
    // therefore expected to land while streaming still runs.
    Build(format, 441000, options);
    ConnectAll();
    ASSERT_EQ(SUCCEEDED(graph->Control()->Run()), true);
    EXPECT_EQ(graph->Control()->Stop(), S_OK);
    EXPECT_EQ(chain.gain->starts.load(), 1);
    EXPECT_EQ(chain.gain->stops.load(), 1);
    std::vector<BYTE> got = chain.sink->Data();
    std::vector<BYTE> expected = ApplyGain(format, chain.signal, 0.5f);
    // Checked first because std::equal walks expected as far as got reaches, and this keeps it
    // inside expected.
    ASSERT_LE(got.size(), expected.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "what arrived is a clean prefix";
}

TEST_F(GraphStream, AnAggregatedFilterStreamsThroughItsOuterObject)
{
    // The outer object here is a plain holder of the inner's non-delegating unknown.
    class Outer : public IUnknown {
    public:
        virtual ~Outer() = default;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
        {
            if (iid == IID_IUnknown) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            // Every other interface comes from the inner object's non-delegating unknown. Under
            // aggregation, it hands back interfaces whose reference counting goes to this outer
            // object.
            return inner->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            ULONG left = --references;
            if (left == 0) {
                // On the last release, the inner object is let go before the outer deletes itself.
                inner.Reset();
                delete this;
            }
            return left;
        }
        ComPtr<IUnknown> inner;
        ULONG references = 1;
    };
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, 8000);
    graph = std::make_unique<TestGraph>();
    chain.signal = MakeSignal(format, 800);
    ASSERT_EQ(PcmSource::Create(format, chain.signal, {}, chain.source), S_OK);
    ASSERT_EQ(CollectingSink::Create(chain.sink), S_OK);
    auto* outer = new Outer;
    // outer is passed as the outer unknown and receives the non-delegating unknown in inner. The
    // graph and chain see only outer.
    ASSERT_EQ(GainFilter::CreateInstance(outer, IID_IUnknown, outer->inner.OutVoid(), &chain.gain), S_OK);
    // references starts at 1, and Attach takes over that reference without adding one, so
    // chain.gainUnknown owns the outer object.
    chain.gainUnknown = ComPtr<IUnknown>::Attach(outer);

    ASSERT_EQ(graph->Add(chain.source.Get(), L"source"), S_OK);
    ASSERT_EQ(graph->Add(outer, L"gain"), S_OK);
    ASSERT_EQ(graph->Add(chain.sink.Get(), L"sink"), S_OK);
    ConnectAll();
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(chain.sink->Data(), ApplyGain(format, chain.signal, 0.5f));
}

struct RefusedCase {
    const char* name;
    WORD tag;
    WORD bits;
    WORD channels;
    bool refusedByFilter;
};

class GraphRefusals : public GraphStream, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(GraphRefusals, TheInputRefusesTheTypeAndNothingConnects)
{
    const RefusedCase& c = GetParam();
    WAVEFORMATEX format = MakeWaveFormat(c.tag, c.channels, 44100);
    // bits are overridden after MakeWaveFormat, so nBlockAlign is recomputed to match: 2 for Pcm8
    // stereo, 6 for Pcm24 stereo and 6 for three 16-bit channels.
    format.wBitsPerSample = c.bits;
    format.nBlockAlign = static_cast<WORD>(c.channels * c.bits / 8);
    Build(format, 100);
    if (c.refusedByFilter) {
        // Otherwise the gain filter takes 32-bit float stereo. RefuseTag makes it turn that tag
        // down.
        chain.gain->RefuseTag(c.tag);
    }

    MediaType type;
    ASSERT_EQ(MakeAudioType(format, type), S_OK);
    // The refusal shows three ways: QueryAccept, a direct ReceiveConnection, and the graph's
    // Connect. After all three, neither pin is left connected.
    EXPECT_EQ(chain.gain->Input().QueryAccept(&type.Get()), S_FALSE);
    EXPECT_EQ(chain.gain->Input().ReceiveConnection(chain.source->GetPin(0), &type.Get()),
              VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_TRUE(FAILED(graph->Connect(chain.source.Get(), chain.gainUnknown.Get())));
    EXPECT_FALSE(chain.gain->Input().IsConnected());
    EXPECT_FALSE(chain.source->GetPin(0)->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Types, GraphRefusals,
    ::testing::Values(RefusedCase{"Pcm8", WAVE_FORMAT_PCM, 8, 2, false},
                      RefusedCase{"Pcm24", WAVE_FORMAT_PCM, 24, 2, false},
                      RefusedCase{"ThreeChannels", WAVE_FORMAT_PCM, 16, 3, false},
                      RefusedCase{"FloatRefusedByTheFilter", WAVE_FORMAT_IEEE_FLOAT, 32, 2, true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(GraphStream, TheOutputCarriesTheInputTypeAndRefusesOthers)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    Build(format, 100);
    EXPECT_EQ(graph->Connect(chain.gainUnknown.Get(), chain.sink.Get()), VFW_E_NO_ACCEPTABLE_TYPES)
        << "no output before the input is connected";
    ConnectAll();
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(chain.gain->Output().ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(MediaTypesEqual(type, chain.source->Type().Get()));
    FreeMediaType(type);

    MediaType other;
    ASSERT_EQ(MakeAudioType(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100), other), S_OK);
    // Once connected, the output accepts only the type it carries. QueryAccept only answers and
    // sets no type, so each pin's type was set once.
    EXPECT_EQ(chain.gain->Output().QueryAccept(&other.Get()), S_FALSE) << "the source cannot change its type";
    EXPECT_EQ(chain.gain->Output().QueryAccept(&chain.source->Type().Get()), S_OK);
    EXPECT_EQ(chain.gain->inputTypesSet.load(), 1);
    EXPECT_EQ(chain.gain->outputTypesSet.load(), 1);
}

TEST_F(GraphStream, ANewInputTypeHasTheGraphReconnectTheOutput)
{
    WAVEFORMATEX stereo = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    Build(stereo, 100);
    ConnectAll();
    ComPtr<IPin> sourceOut = FindPin(Unknown(chain.source.Get()), L"Output");
    ComPtr<IPin> gainIn = FindPin(chain.gainUnknown.Get(), L"Input");
    // Each Disconnect call breaks the link on one pin only, so both ends are disconnected.
    ASSERT_EQ(graph->Builder()->Disconnect(sourceOut.Get()), S_OK);
    ASSERT_EQ(graph->Builder()->Disconnect(gainIn.Get()), S_OK);

    WAVEFORMATEX mono = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 1, 44100);
    ComPtr<PcmSource> monoSource;
    std::vector<BYTE> signal = MakeSignal(mono, 500);
    ASSERT_EQ(PcmSource::Create(mono, signal, {}, monoSource), S_OK);
    ASSERT_EQ(graph->Add(monoSource.Get(), L"mono source"), S_OK);
    // The sink's connection type then shows one channel, so the graph reconnected the gain output
    // to carry the new mono input type.
    ASSERT_EQ(graph->Connect(monoSource.Get(), chain.gainUnknown.Get()), S_OK);

    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(chain.sink->GetPin(0)->ConnectionMediaType(&type), S_OK);
    const WAVEFORMATEX* format = WaveFormatOf(type);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->nChannels, 1);
    FreeMediaType(type);
    ASSERT_EQ(graph->RunToCompletion(*chain.sink.Get()), S_OK);
    EXPECT_EQ(chain.sink->Data(), ApplyGain(mono, signal, 0.5f));
    // The result is not checked here; TearDown stops the graph again and checks that call.
    graph->Control()->Stop();
}

}  // namespace
}  // namespace plex::dshow::testing
