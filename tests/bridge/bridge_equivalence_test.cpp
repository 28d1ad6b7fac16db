// Effects run in a helper process (their entry's Isolate=1) against the same effects run in
// process, each through the adapter's filter: the rendered samples of graphs of the system's own
// filters (file source and WAVE parser, or a source of samples of chosen lengths; sample grabber;
// null renderer), bit for bit, in free and fixed block modes; parameter and program texts; the
// state stream's bytes; chunks of every size up to the largest stored ones; the calls the host's
// capture sink receives for the effect's own edits, made in processing and in its editor, and none
// for the values the host sets itself; the values and the unsaved state the edits leave. Also: an effect that
// crashes while loading fails to load as it does in process, and no helper outlives its filter.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bridge_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "filter_interfaces.h"
#include "fixture_effect.h"
#include "pcm_source.h"
#include "plugin_library.h"
#include "system_graph.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using bridgetest::BridgeFolder;
using bridgetest::HostOf;
using graphtest::kBuiltInFilter;
using graphtest::SystemGraph;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using Bytes = std::vector<BYTE>;

WaveLayout Pcm16(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_PCM, channels, rate, 16};
}
WaveLayout Float32(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_IEEE_FLOAT, channels, rate, 32};
}

// ---------------------------------------------------------------------------------------------
// Streaming

struct StreamCase {
    const char* name;
    const char* effect;
    WaveLayout layout;
    std::int32_t frames;           // of the whole signal
    std::int32_t framesPerSample;  // 0: a WAV file through the system's file source and parser
    bool fixedBlocks;
};

// The bytes the grabber saw with adapter in the graph.
Bytes Render(BridgeFolder& folder, const CLSID& clsid, const StreamCase& c, const Bytes& signal,
             const std::string& file)
{
    ComPtr<IBaseFilter> adapter;
    EXPECT_HRESULT_SUCCEEDED(folder.CreateFilter(clsid, adapter));
    if (!adapter) {
        return {};
    }
    SystemGraph graph;
    if (c.framesPerSample == 0) {
        EXPECT_HRESULT_SUCCEEDED(graph.Build(file, adapter.Get()));
    } else {
        const WAVEFORMATEX format =
            *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(c.layout).data());
        ComPtr<plex::dshow::testing::PcmSource> source;
        EXPECT_HRESULT_SUCCEEDED(
            plex::dshow::testing::PcmSource::Create(format, signal, {c.framesPerSample, true}, source));
        EXPECT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter.Get()));
    }
    EXPECT_HRESULT_SUCCEEDED(graph.RunToEnd());
    return graph.Grabbed().Data();
}

class BridgedStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(BridgedStream, RendersWhatTheEffectRendersInProcess)
{
    const StreamCase& c = GetParam();
    ComApartment com;
    BridgeFolder folder(c.effect);
    ASSERT_TRUE(folder.Ready());
    const Bytes signal = transformtest::MakeSignal(c.layout.SampleTag(), c.layout.channels, c.frames);
    const std::string file = folder.Path() + "\\signal.wav";
    ASSERT_TRUE(folder.WriteFile("signal.wav", graphtest::WaveFileBytes(c.layout, signal)));

    const Bytes inProcess =
        Render(folder, c.fixedBlocks ? bridgetest::kFixed : kBuiltInFilter, c, signal, file);
    const Bytes bridged =
        Render(folder, c.fixedBlocks ? bridgetest::kFixedBridged : bridgetest::kBridged, c, signal, file);
    ASSERT_EQ(inProcess.size(), signal.size());
    EXPECT_NE(inProcess, signal) << "the effect did nothing";
    ASSERT_EQ(bridged.size(), inProcess.size());
    EXPECT_TRUE(bridged == inProcess) << c.name;
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, BridgedStream,
    ::testing::Values(
        StreamCase{"float_stereo_1", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 1500, 1, false},
        StreamCase{"float_stereo_1_fixed", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 1500, 1, true},
        StreamCase{"float_stereo_127", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 20000, 127, false},
        StreamCase{"float_stereo_127_fixed", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 20000, 127, true},
        StreamCase{"float_stereo_128", KS_PLUGIN_KSOVERDRIVE, Float32(2, 48000), 20000, 128, false},
        StreamCase{"float_stereo_128_fixed", KS_PLUGIN_KSOVERDRIVE, Float32(2, 48000), 20000, 128, true},
        StreamCase{"float_stereo_129", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 20000, 129, false},
        StreamCase{"float_stereo_129_fixed", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 20000, 129, true},
        StreamCase{"float_stereo_4096", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 50000, 4096, false},
        StreamCase{"float_stereo_4096_fixed", KS_PLUGIN_KSTREMOLO, Float32(2, 44100), 50000, 4096, true},
        StreamCase{"float_stereo_10000", KS_PLUGIN_KSOVERDRIVE, Float32(2, 44100), 50000, 10000, false},
        StreamCase{"float_stereo_10000_fixed", KS_PLUGIN_KSOVERDRIVE, Float32(2, 44100), 50000, 10000, true},
        StreamCase{"float_mono_129", KS_PLUGIN_KSTREMOLO, Float32(1, 44100), 20000, 129, false},
        StreamCase{"pcm16_stereo_file", KS_PLUGIN_KSOVERDRIVE, Pcm16(2, 44100), 60000, 0, false},
        StreamCase{"pcm16_stereo_file_fixed", KS_PLUGIN_KSOVERDRIVE, Pcm16(2, 44100), 60000, 0, true},
        StreamCase{"pcm16_mono_file", KS_PLUGIN_FX_WORKING, Pcm16(1, 22050), 30000, 0, false},
        StreamCase{"float_mono_file_fixed", KS_PLUGIN_KSTREMOLO, Float32(1, 44100), 40000, 0, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What the filter tells of the effect, and its state

Bytes Contents(IStream* stream)
{
    HGLOBAL memory = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream, &memory), S_OK);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* data = static_cast<const BYTE*>(GlobalLock(memory));
    Bytes bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

ComPtr<IStream> StreamOf(const Bytes& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), S_OK);
    ULONG written = 0;
    if (!bytes.empty()) {
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    }
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

Bytes SavedState(IBaseFilter* filter)
{
    ComPtr<IPersistStream> persist;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPersistStream, persist.OutVoid()));
    ComPtr<IStream> stream = StreamOf({});
    EXPECT_HRESULT_SUCCEEDED(persist->Save(stream.Get(), TRUE));
    return Contents(stream.Get());
}

HRESULT LoadState(IBaseFilter* filter, const Bytes& bytes)
{
    ComPtr<IPersistStream> persist;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPersistStream, persist.OutVoid()));
    ComPtr<IStream> stream = StreamOf(bytes);
    return persist->Load(stream.Get());
}

// Everything the host answers about its effect, as text lines.
std::vector<std::string> Description(plex::VstHost& host)
{
    std::vector<std::string> lines;
    lines.push_back("params " + std::to_string(host.GetParameterCount()) + " programs " +
                    std::to_string(host.GetProgramCount()) + " current " + std::to_string(host.GetProgram()) +
                    " id " + std::to_string(host.UniqueId()) + " io " + std::to_string(host.NumInputs()) +
                    "/" + std::to_string(host.NumOutputs()) + " chunks " +
                    std::to_string(host.ProgramChunks()) + " editor " + std::to_string(host.HasEditor()) +
                    " name " + host.PluginName());
    for (std::int32_t i = 0; i < host.GetParameterCount(); ++i) {
        char name[256] = {};
        char display[256] = {};
        char label[256] = {};
        host.GetParameterName(i, name);
        host.GetParameterDisplay(i, display);
        host.GetParameterLabel(i, label);
        lines.push_back(std::string(name) + "|" + display + "|" + label + "|" +
                        std::to_string(host.GetParameter(i)));
    }
    for (std::int32_t i = 0; i < host.GetProgramCount(); ++i) {
        char name[256] = {};
        host.GetProgramName(i, name);
        lines.push_back(std::string("program ") + name);
    }
    return lines;
}

// The same edits through the filter's interfaces and its host.
void Edit(IBaseFilter* filter)
{
    ComPtr<IMediaParams> params;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(__uuidof(IMediaParams), params.OutVoid()));
    plex::VstHost* host = HostOf(filter);
    ASSERT_NE(host, nullptr);
    host->SetProgram(2);
    char name[] = "Renamed here";
    host->SetProgramName(2, name);
    for (DWORD i = 0; i < static_cast<DWORD>(host->GetParameterCount()); ++i) {
        ASSERT_HRESULT_SUCCEEDED(params->SetParam(i, 0.1F + 0.2F * static_cast<float>(i % 4)));
    }
    host->SetProgram(1);
}

class BridgedDescription : public ::testing::TestWithParam<const char*> {};

TEST_P(BridgedDescription, TextsValuesAndStateAsInProcess)
{
    ComApartment com;
    BridgeFolder folder(GetParam());
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> inProcess;
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, inProcess));
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    plex::VstHost* local = HostOf(inProcess.Get());
    plex::VstHost* remote = HostOf(bridged.Get());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->HasEffect());
    EXPECT_EQ(Description(*remote), Description(*local));
    EXPECT_EQ(SavedState(bridged.Get()), SavedState(inProcess.Get()));

    Edit(inProcess.Get());
    Edit(bridged.Get());
    EXPECT_EQ(Description(*remote), Description(*local));
    const Bytes state = SavedState(inProcess.Get());
    EXPECT_EQ(SavedState(bridged.Get()), state);

    // The state read back into fresh filters of either kind.
    ComPtr<IBaseFilter> freshLocal;
    ComPtr<IBaseFilter> freshRemote;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, freshLocal));
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, freshRemote));
    ASSERT_HRESULT_SUCCEEDED(LoadState(freshLocal.Get(), state));
    ASSERT_HRESULT_SUCCEEDED(LoadState(freshRemote.Get(), state));
    EXPECT_EQ(Description(*HostOf(freshRemote.Get())), Description(*HostOf(freshLocal.Get())));
    EXPECT_EQ(SavedState(freshRemote.Get()), state);
}

INSTANTIATE_TEST_SUITE_P(Effects, BridgedDescription,
                         ::testing::Values(KS_PLUGIN_KSTREMOLO, KS_PLUGIN_FX_WORKING, KS_PLUGIN_FX_CHUNKS));

// ---------------------------------------------------------------------------------------------
// The effect's own edits, as the host's capture sink hears of them

struct CaptureNote {
    char call;  // B(egin), C(hanged), E(nd)
    std::int32_t index;
    float value;
    bool operator==(const CaptureNote& other) const
    {
        return call == other.call && index == other.index && value == other.value;
    }
};

std::ostream& operator<<(std::ostream& out, const CaptureNote& note)
{
    return out << note.call << note.index << "=" << note.value;
}

// The DirectX host's capture sink, noting every call.
class NotingSink : public IParamCaptureSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(IParamCaptureSink)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BeginCapture(const std::int32_t* indices, std::int32_t /*count*/) override
    {
        notes.push_back({'B', indices[0], 0.0F});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ParamsChanged(const std::int32_t* indices, std::int32_t /*count*/,
                                            const float* values) override
    {
        notes.push_back({'C', indices[0], values[0]});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndCapture(const std::int32_t* indices, std::int32_t /*count*/) override
    {
        notes.push_back({'E', indices[0], 0.0F});
        return S_OK;
    }

    std::vector<CaptureNote> notes;
};

// Runs this thread's messages (the host's idle timer) for the given time.
void Pump(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

BOOL CALLBACK FindFixtureEditorIn(HWND child, LPARAM found)
{
    char text[32] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::strcmp(text, "Fixture editor") == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFixtureEditorUnder(HWND top, LPARAM found)
{
    EnumChildWindows(top, FindFixtureEditorIn, found);
    return *reinterpret_cast<HWND*>(found) == nullptr;
}

// The effect's editor window ("Fixture editor"), in whichever process it runs, or null.
HWND FixtureEditor()
{
    HWND found = nullptr;
    EnumWindows(FindFixtureEditorUnder, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct CaptureCase {
    const char* name;
    bool streams;      // a graph runs: the effect edits while it processes
    bool editorEdits;  // the user drags two controls of the effect's editor
    bool hostSets;     // the host sets every value through IMediaParams (before and between the drags)
};

struct Captured {
    std::vector<CaptureNote> notes;
    std::vector<float> values;  // the filter's values afterwards
    HRESULT dirty = E_FAIL;     // IsDirty of the state stream afterwards (saved just before)
};

Captured Capture(BridgeFolder& folder, const CLSID& clsid, const CaptureCase& c)
{
    Captured captured;
    ComPtr<IBaseFilter> filter;
    EXPECT_HRESULT_SUCCEEDED(folder.CreateFilter(clsid, filter));
    ComPtr<ISetCaptureSink> setSink;
    ComPtr<IMediaParams> params;
    if (!filter || FAILED(filter->QueryInterface(__uuidof(ISetCaptureSink), setSink.OutVoid())) ||
        FAILED(filter->QueryInterface(__uuidof(IMediaParams), params.OutVoid()))) {
        ADD_FAILURE() << "no filter with a capture sink";
        return captured;
    }
    NotingSink sink;
    EXPECT_HRESULT_SUCCEEDED(setSink->SetCaptureSink(&sink));
    plex::VstHost* host = HostOf(filter.Get());
    ComPtr<IPersistStream> persist;
    EXPECT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPersistStream, persist.OutVoid()));
    ComPtr<IStream> saved;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.Out()), S_OK);
    EXPECT_HRESULT_SUCCEEDED(persist->Save(saved.Get(), TRUE));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    const auto setAll = [&](float base) {
        for (DWORD i = 0; i < 4; ++i) {
            EXPECT_HRESULT_SUCCEEDED(params->SetParam(i, base + 0.1F * static_cast<float>(i)));
        }
    };
    if (c.hostSets) {
        setAll(0.3F);
    }
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 240,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (c.editorEdits) {
        host->OpenEditor(parent);
        HWND editor = nullptr;
        const DWORD start = GetTickCount();
        while ((editor = FixtureEditor()) == nullptr && GetTickCount() - start < 10000) {
            Pump(20);
        }
        EXPECT_NE(editor, nullptr) << "the effect's editor is open";
        PostMessageA(editor, fixture::kEditMessage, 2, 400);
        Pump(100);
        if (c.hostSets) {
            setAll(0.6F);
        }
        PostMessageA(editor, fixture::kEditMessage, 0, 100);
    }
    if (c.streams) {
        const WaveLayout layout = Float32(2, 44100);
        const Bytes signal = transformtest::MakeSignal(layout.SampleTag(), 2, 20 * 1024);
        const WAVEFORMATEX format =
            *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(layout).data());
        ComPtr<plex::dshow::testing::PcmSource> source;
        EXPECT_HRESULT_SUCCEEDED(
            plex::dshow::testing::PcmSource::Create(format, signal, {1024, true}, source));
        SystemGraph graph;
        EXPECT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), filter.Get()));
        EXPECT_HRESULT_SUCCEEDED(graph.RunToEnd());
    }
    // Until the last capture has ended (five idle ticks after its last change) and been delivered;
    // a while longer for anything that would follow.
    const auto allEnded = [&] {
        const auto count = [&](char call) {
            return std::count_if(sink.notes.begin(), sink.notes.end(),
                                 [call](const CaptureNote& note) { return note.call == call; });
        };
        return !sink.notes.empty() && count('B') == count('E');
    };
    for (const DWORD start = GetTickCount();
         (c.streams || c.editorEdits) && !allEnded() && GetTickCount() - start < 10000;) {
        Pump(20);
    }
    Pump(400);
    host->CloseEditor();
    DestroyWindow(parent);
    for (DWORD i = 0; i < 4; ++i) {
        MP_DATA value = -1.0F;
        EXPECT_HRESULT_SUCCEEDED(params->GetParam(i, &value));
        captured.values.push_back(value);
    }
    captured.dirty = persist->IsDirty();
    EXPECT_HRESULT_SUCCEEDED(setSink->SetCaptureSink(nullptr));
    captured.notes = sink.notes;
    return captured;
}

class BridgedCapture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(BridgedCapture, TheHostsSinkHearsWhatItHearsInProcess)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_REPORTS_EDITS);
    ASSERT_TRUE(folder.Ready());
    const CaptureCase& c = GetParam();
    const Captured inProcess = Capture(folder, kBuiltInFilter, c);
    const Captured bridged = Capture(folder, bridgetest::kBridged, c);
    if (c.streams || c.editorEdits) {
        ASSERT_FALSE(inProcess.notes.empty());
        EXPECT_EQ(inProcess.notes.back().call, 'E') << "every capture ends";
    } else {
        EXPECT_TRUE(inProcess.notes.empty()) << "the host's own settings are no edits";
    }
    if (c.editorEdits) {
        // The fixture's drag: begin, three values, end.
        std::vector<CaptureNote> drags;
        for (const auto& [index, at] : {std::pair{2, 400}, std::pair{0, 100}}) {
            drags.push_back({'B', index, 0.0F});
            for (int step = 1; step <= 3; ++step) {
                drags.push_back(
                    {'C', index, static_cast<float>(at) / 1000.0F + static_cast<float>(step) / 100.0F});
            }
            drags.push_back({'E', index, 0.0F});
        }
        EXPECT_EQ(inProcess.notes, drags);
    }
    EXPECT_EQ(bridged.notes, inProcess.notes);
    EXPECT_EQ(bridged.values, inProcess.values) << "the values the filter answers afterwards";
    EXPECT_EQ(inProcess.dirty, S_OK) << "the edits are unsaved";
    EXPECT_EQ(bridged.dirty, inProcess.dirty);
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, BridgedCapture,
                         ::testing::Values(CaptureCase{"in_processing", true, false, false},
                                           CaptureCase{"in_the_editor", false, true, false},
                                           CaptureCase{"host_sets_values", false, false, true},
                                           CaptureCase{"editor_and_host_sets_values", false, true, true},
                                           CaptureCase{"processing_and_host_sets_values", true, false, true}),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) {
                             return std::string(info.param.name);
                         });

// A state stream holding a chunk of size bytes: the header of a stream saved by filter, then the
// chunk form of the body.
Bytes ChunkState(const Bytes& saved, std::int32_t size)
{
    Bytes bytes(saved.begin(), saved.begin() + 24);
    const auto put = [&bytes](std::int32_t value) {
        const auto* raw = reinterpret_cast<const BYTE*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    put(size + 24);
    put(1);
    put(size);
    for (std::int32_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<BYTE>((i * 7 + i / 251) & 0xFF));
    }
    put(0);
    put(0);
    put(0);
    return bytes;
}

TEST(BridgedChunks, EverySizeComesBackAsItWent)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_CHUNKS);
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> inProcess;
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, inProcess));
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    const Bytes saved = SavedState(inProcess.Get());
    ASSERT_GE(saved.size(), 24U);
    for (const std::int32_t size : {0, 1, 65535, 65536, 65537, 8 << 20}) {
        SCOPED_TRACE(size);
        const Bytes state = ChunkState(saved, size);
        ASSERT_HRESULT_SUCCEEDED(LoadState(inProcess.Get(), state));
        ASSERT_HRESULT_SUCCEEDED(LoadState(bridged.Get(), state));
        const Bytes local = SavedState(inProcess.Get());
        const Bytes remote = SavedState(bridged.Get());
        EXPECT_TRUE(remote == local) << "sizes " << remote.size() << " and " << local.size();
        if (size > 0) {
            EXPECT_TRUE(remote == state) << "the chunk did not come back as it went";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Loading and the helper's lifetime

TEST(BridgedLoad, AnEffectCrashingAtLoadFailsAsInProcess)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_CRASH_OPEN);
    ASSERT_TRUE(folder.Ready());
    ComPtr<IBaseFilter> inProcess;
    ComPtr<IBaseFilter> bridged;
    EXPECT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, inProcess));
    EXPECT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, bridged));
    ASSERT_NE(HostOf(inProcess.Get()), nullptr);
    ASSERT_NE(HostOf(bridged.Get()), nullptr);
    EXPECT_FALSE(HostOf(inProcess.Get())->HasEffect());
    EXPECT_FALSE(HostOf(bridged.Get())->HasEffect());
    EXPECT_EQ(bridgetest::RunningHelpers(), 0) << "a helper without an effect is not kept";
}

TEST(BridgedList, PlexgraphSaysWhenTheEffectRunsInItsOwnProcess)
{
    BridgeFolder folder(KS_PLUGIN_FX_WORKING);
    ASSERT_TRUE(folder.Ready());
    std::string command = "\"";
    command += test::nativePath(KS_PLEXGRAPH);
    command += "\" --dll \"";
    command += folder.Path();
    command += "\\Plexwrap.dll\"";
    const std::string bridged =
        bridgetest::OutputOf(command + " --clsid {6B1D2C01-7A3E-4F10-9A51-210000000001} --list");
    const std::string inProcess = bridgetest::OutputOf(command + " --list");
    EXPECT_NE(bridged.find("runs in its own process"), std::string::npos) << bridged;
    EXPECT_NE(bridged.find("4 parameters"), std::string::npos) << bridged;
    EXPECT_EQ(inProcess.find("runs in its own process"), std::string::npos) << inProcess;
    EXPECT_NE(inProcess.find("4 parameters"), std::string::npos) << inProcess;
}

TEST(BridgedLoad, NoHelperOutlivesItsFilter)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_WORKING);
    ASSERT_TRUE(folder.Ready());
    for (int round = 0; round < 20; ++round) {
        ComPtr<IBaseFilter> first;
        ComPtr<IBaseFilter> second;
        ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, first));
        ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kFixedBridged, second));
        ASSERT_TRUE(HostOf(first.Get())->HasEffect());
        ASSERT_TRUE(HostOf(second.Get())->HasEffect());
        EXPECT_EQ(bridgetest::RunningHelpers(), 2);
    }
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

}  // namespace
