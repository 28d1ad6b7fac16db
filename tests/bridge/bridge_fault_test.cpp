// Effects that break while they run in a helper process (fixture_faults.h): a crash in processing,
// a crash on another thread of the effect, a hang in processing, the process ended from processing
// and a crash in the idle time of the effect's open editor, in a graph of the system's own filters. Streaming
// goes on: the output before the fault is the effect's, after it the input unchanged; the helper is gone, the
// host lives, and the filter answers with the last known values and state. An effect that hangs while loading
// fails to load as one that does not load at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>

#include <string>
#include <vector>

#include "bridge_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "fixture_faults.h"
#include "pcm_source.h"
#include "system_graph.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using bridgetest::BridgeFolder;
using bridgetest::HostOf;
using graphtest::SystemGraph;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using Bytes = std::vector<BYTE>;

constexpr int kFramesPerSample = 1024;
constexpr int kSamples = 40;
constexpr std::size_t kSampleBytes = kFramesPerSample * 2 * sizeof(float);

const WaveLayout kLayout = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32};

Bytes Render(IBaseFilter* adapter, const Bytes& signal)
{
    const WAVEFORMATEX format =
        *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(kLayout).data());
    ComPtr<plex::dshow::testing::PcmSource> source;
    EXPECT_HRESULT_SUCCEEDED(
        plex::dshow::testing::PcmSource::Create(format, signal, {kFramesPerSample, true}, source));
    SystemGraph graph;
    EXPECT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter));
    EXPECT_HRESULT_SUCCEEDED(graph.RunToEnd()) << "the graph ran to its end";
    return graph.Grabbed().Data();
}

Bytes SavedState(IBaseFilter* filter)
{
    ComPtr<IPersistStream> persist;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPersistStream, persist.OutVoid()));
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), S_OK);
    EXPECT_HRESULT_SUCCEEDED(persist->Save(stream.Get(), TRUE));
    HGLOBAL memory = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream.Get(), &memory), S_OK);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* data = static_cast<const BYTE*>(GlobalLock(memory));
    Bytes bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

std::vector<float> Values(IBaseFilter* filter)
{
    ComPtr<IMediaParams> params;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(__uuidof(IMediaParams), params.OutVoid()));
    std::vector<float> values;
    for (DWORD i = 0; i < 4; ++i) {
        MP_DATA value = 0.0F;
        EXPECT_HRESULT_SUCCEEDED(params->GetParam(i, &value));
        values.push_back(value);
    }
    return values;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

struct FaultCase {
    const char* name;
    const char* effect;
    const char* stoppedText;  // what the user is told
    bool editorOpen = false;  // the effect's editor is open while the graph runs
};

// A window of this process that the effect's editor is opened in while it lives.
class EditorParent {
public:
    EditorParent()
        : window(CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 240, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr))
    {
    }
    ~EditorParent() { DestroyWindow(window); }
    EditorParent(const EditorParent&) = delete;
    EditorParent& operator=(const EditorParent&) = delete;
    HWND Handle() const { return window; }

private:
    HWND window;
};

class BridgedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BridgedFault, StreamingGoesOnWithTheInputAfterTheFault)
{
    ComApartment com;
    const Bytes signal = transformtest::MakeSignal(kLayout.SampleTag(), 2, kFramesPerSample * kSamples);

    // What the effect renders when it does not break: the working fixture, in process.
    BridgeFolder reference(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> working;
    ASSERT_HRESULT_SUCCEEDED(reference.CreateFilter(graphtest::kBuiltInFilter, working));
    const Bytes expected = Render(working.Get(), signal);
    ASSERT_EQ(expected.size(), signal.size());

    const FaultCase& c = GetParam();
    BridgeFolder folder(c.effect);
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    ASSERT_TRUE(HostOf(bridged.Get())->HasEffect());
    ComPtr<IMediaParams> params;
    ASSERT_HRESULT_SUCCEEDED(bridged->QueryInterface(__uuidof(IMediaParams), params.OutVoid()));
    ASSERT_HRESULT_SUCCEEDED(params->SetParam(1, 0.25F));
    const std::vector<float> values = Values(bridged.Get());
    const Bytes state = SavedState(bridged.Get());
    ASSERT_EQ(bridgetest::RunningHelpers(), 1);
    EditorParent editorParent;
    if (c.editorOpen) {
        ASSERT_TRUE(HostOf(bridged.Get())->HasEditor());
        HostOf(bridged.Get())->OpenEditor(editorParent.Handle());
        ASSERT_NE(HostOf(bridged.Get())->EditorFrameWindow(), nullptr);
    }

    const Bytes output = Render(bridged.Get(), signal);
    ASSERT_EQ(output.size(), signal.size());
    std::size_t broken = 0;
    while (broken < kSamples && Slice(output, broken * kSampleBytes, (broken + 1) * kSampleBytes) ==
                                    Slice(expected, broken * kSampleBytes, (broken + 1) * kSampleBytes)) {
        ++broken;
    }
    EXPECT_GE(broken * kFramesPerSample, static_cast<std::size_t>(fixture::kFaultAfterFrames))
        << "the effect's own output up to the fault";
    ASSERT_LT(broken, static_cast<std::size_t>(kSamples)) << "the effect broke";
    EXPECT_TRUE(Slice(output, broken * kSampleBytes, output.size()) ==
                Slice(signal, broken * kSampleBytes, signal.size()))
        << "the input unchanged from the fault on";

    EXPECT_EQ(bridgetest::RunningHelpers(), 0) << "the helper is gone";
    EXPECT_TRUE(HostOf(bridged.Get())->HasEffect());
    EXPECT_EQ(Values(bridged.Get()), values) << "the last known values";
    EXPECT_EQ(SavedState(bridged.Get()), state) << "the last known state";
    EXPECT_EQ(Render(bridged.Get(), signal), signal) << "a later run passes the input";

    char text[512] = {};
    ASSERT_TRUE(HostOf(bridged.Get())->StoppedText(text, sizeof text));
    EXPECT_STREQ(text, c.stoppedText);

    // Restarted, with the state it had; it renders again (up to where it breaks once more).
    ASSERT_TRUE(HostOf(bridged.Get())->Restart());
    EXPECT_FALSE(HostOf(bridged.Get())->StoppedText(text, sizeof text));
    EXPECT_EQ(bridgetest::RunningHelpers(), 1);
    EXPECT_EQ(Values(bridged.Get()), values);
    EXPECT_EQ(SavedState(bridged.Get()), state);
    const std::size_t shortBytes = 8 * kSampleBytes;
    EXPECT_TRUE(Render(bridged.Get(), Slice(signal, 0, shortBytes)) == Slice(expected, 0, shortBytes));
    params.Reset();
    bridged.Reset();
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BridgedFault,
    ::testing::Values(FaultCase{"crash_in_processing", KS_PLUGIN_FX_FAULT_CRASH_IN_PROCESS,
                                "Halvard_Meter stopped: crashed (code 0xC0000005)"},
                      FaultCase{"crash_on_another_thread", KS_PLUGIN_FX_FAULT_CRASH_ON_THREAD,
                                "Halvard_Meter stopped: crashed (code 0xC0000005)"},
                      FaultCase{"hang_in_processing", KS_PLUGIN_FX_FAULT_HANG_IN_PROCESS,
                                "Halvard_Meter stopped: not responding"},
                      FaultCase{"exit_in_processing", KS_PLUGIN_FX_FAULT_EXIT_IN_PROCESS,
                                "Halvard_Meter stopped: ended"},
                      FaultCase{"crash_in_editor_idle", KS_PLUGIN_FX_FAULT_CRASH_IN_IDLE,
                                "Halvard_Meter stopped: crashed (code 0xC0000005)", true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(BridgedFaultAtLoad, AHangWhileLoadingIsAFailedLoad)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_FAULT_HANG_ON_OPEN);
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    ASSERT_NE(HostOf(bridged.Get()), nullptr);
    EXPECT_FALSE(HostOf(bridged.Get())->HasEffect());
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
    const Bytes signal = transformtest::MakeSignal(kLayout.SampleTag(), 2, kFramesPerSample * 4);
    EXPECT_EQ(Render(bridged.Get(), signal), signal);
}

}  // namespace
