// Effects run in a helper process (their entry's Isolate=1) against the same effects run in
// process, each through the adapter's filter: the rendered samples of graphs of the system's own
// filters (file source and WAVE parser, or a source of samples of chosen lengths; sample grabber;
// null renderer), bit for bit, in free and fixed block modes; parameter and program texts; the
// state stream's bytes; preset and bank files written and read through the file menu's own paths;
// chunks of every size up to the largest stored ones; the calls the host's capture sink receives
// for the effect's own edits, made in processing and in its editor, and none for the values the
// host sets itself; the values and the unsaved state the edits leave. Also: an effect that crashes
// while loading fails to load as it does in process, and no helper outlives its filter.
//
// Every row runs for both pairings of adapter and helper: SameWidth (the effect's entry isolates it
// in a helper of the adapter's width) and OtherWidth (the same effect built for the other width,
// which the adapter runs in the other width's helper, against its twin of the adapter's width in
// process). OtherWidth needs the other width's build and, for the 32-bit adapter, a 64-bit prefix;
// without them its rows are skipped with the reason.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <medparam.h>
#include <mmreg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge_folder.h"
#include "child_process.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "file_handle.h"
#include "filter_interfaces.h"
#include "fixture_effect.h"
#include "pcm_source.h"
#include "persist_bytes.h"
#include "plugin_library.h"
#include "process_windows.h"
#include "recording_capture_sink.h"
#include "settings_file_writer.h"
#include "system_graph.h"
#include "transform_reference.h"
#include "wav_file.h"
#include "wave_layout.h"

namespace {

using bridgetest::BridgeFolder;
using bridgetest::HostOf;
using bridgetest::Pairing;
using graphtest::kBuiltInFilter;
using graphtest::SystemGraph;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using test::LoadState;
using test::SavedState;
using Bytes = std::vector<BYTE>;

WaveLayout Pcm16(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_PCM, channels, rate, 16};
}
WaveLayout Float32(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_IEEE_FLOAT, channels, rate, 32};
}

// Rows of one pairing; a pairing this machine cannot try is skipped with the reason.
void SkipUnavailable(Pairing pairing)
{
    const std::string reason = bridgetest::PairingUnavailable(pairing);
    if (!reason.empty()) {
        GTEST_SKIP() << reason;
    }
}

class Paired : public ::testing::TestWithParam<Pairing> {
protected:
    void SetUp() override { SkipUnavailable(GetParam()); }
    Pairing pairing() const { return GetParam(); }
};

template <typename Row> class PairedRows : public ::testing::TestWithParam<std::tuple<Pairing, Row>> {
protected:
    void SetUp() override { SkipUnavailable(pairing()); }
    Pairing pairing() const { return std::get<0>(this->GetParam()); }
    const Row& row() const { return std::get<1>(this->GetParam()); }
};

// An effect's file name without folder and extension, as a row's name.
std::string EffectName(const char* path)
{
    std::string name(path);
    name = name.substr(name.find_last_of("/\\") + 1);
    return name.substr(0, name.find('.'));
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

class BridgedStream : public PairedRows<StreamCase> {};

TEST_P(BridgedStream, RendersWhatTheEffectRendersInProcess)
{
    const StreamCase& c = row();
    ComApartment com;
    BridgeFolder folder(c.effect, pairing());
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

const StreamCase kStreamCases[] = {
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
    StreamCase{"float_mono_file_fixed", KS_PLUGIN_KSTREMOLO, Float32(1, 44100), 40000, 0, true}};

std::string StreamCaseName(const ::testing::TestParamInfo<std::tuple<Pairing, StreamCase>>& info)
{
    return std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedStream,
                         ::testing::Combine(::testing::Values(Pairing::SameWidth),
                                            ::testing::ValuesIn(kStreamCases)),
                         StreamCaseName);
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedStream,
                         ::testing::Combine(::testing::Values(Pairing::OtherWidth),
                                            ::testing::ValuesIn(kStreamCases)),
                         StreamCaseName);

// ---------------------------------------------------------------------------------------------
// What the filter tells of the effect, and its state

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

// A filter with the effect in process and one with it bridged, from one folder, and their hosts.
struct FilterPair {
    ComPtr<IBaseFilter> inProcess;
    ComPtr<IBaseFilter> bridged;
    plex::VstHost* local = nullptr;
    plex::VstHost* remote = nullptr;
};

void MakePair(BridgeFolder& folder, FilterPair& pair)
{
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, pair.inProcess));
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(bridgetest::kBridged, pair.bridged));
    pair.local = HostOf(pair.inProcess.Get());
    pair.remote = HostOf(pair.bridged.Get());
    ASSERT_NE(pair.local, nullptr);
    ASSERT_NE(pair.remote, nullptr);
    ASSERT_TRUE(pair.remote->HasEffect());
}

class BridgedDescription : public PairedRows<const char*> {};

TEST_P(BridgedDescription, TextsValuesAndStateAsInProcess)
{
    ComApartment com;
    BridgeFolder folder(row(), pairing());
    ASSERT_TRUE(folder.Ready());
    FilterPair edited;
    ASSERT_NO_FATAL_FAILURE(MakePair(folder, edited));
    EXPECT_EQ(Description(*edited.remote), Description(*edited.local));
    EXPECT_EQ(SavedState(edited.bridged.Get()), SavedState(edited.inProcess.Get()));

    Edit(edited.inProcess.Get());
    Edit(edited.bridged.Get());
    EXPECT_EQ(Description(*edited.remote), Description(*edited.local));
    const Bytes state = SavedState(edited.inProcess.Get());
    EXPECT_EQ(SavedState(edited.bridged.Get()), state);

    // The state read back into fresh filters of either kind.
    FilterPair fresh;
    ASSERT_NO_FATAL_FAILURE(MakePair(folder, fresh));
    ASSERT_HRESULT_SUCCEEDED(LoadState(fresh.inProcess.Get(), state));
    ASSERT_HRESULT_SUCCEEDED(LoadState(fresh.bridged.Get(), state));
    EXPECT_EQ(Description(*fresh.remote), Description(*fresh.local));
    EXPECT_EQ(SavedState(fresh.bridged.Get()), state);
}

std::string EffectRowName(const ::testing::TestParamInfo<std::tuple<Pairing, const char*>>& info)
{
    return EffectName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedDescription,
                         ::testing::Combine(::testing::Values(Pairing::SameWidth),
                                            ::testing::Values(KS_PLUGIN_KSTREMOLO, KS_PLUGIN_FX_WORKING,
                                                              KS_PLUGIN_FX_CHUNKS)),
                         EffectRowName);
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedDescription,
                         ::testing::Combine(::testing::Values(Pairing::OtherWidth),
                                            ::testing::Values(KS_PLUGIN_KSTREMOLO, KS_PLUGIN_FX_WORKING,
                                                              KS_PLUGIN_FX_CHUNKS)),
                         EffectRowName);

// ---------------------------------------------------------------------------------------------
// Preset and bank files, written and read as the page's file menu does: written through the
// settings-file writer (a temporary file beside, moved into place), read from the file opened "rb".

enum class FileKind { Preset, Bank };

Bytes FileBytes(const std::string& path)
{
    Bytes bytes;
    plex::FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ADD_FAILURE() << "no file " << path;
        return bytes;
    }
    BYTE buffer[4096];
    for (std::size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

// Saves the host's current program (preset) or all its programs (bank) as the file name in the
// folder, and returns the file's bytes.
Bytes SaveFile(BridgeFolder& folder, plex::VstHost& host, FileKind kind, const std::string& name)
{
    const std::string path = folder.FileToWrite(name);
    const plex::SettingsFileResult saved = plex::WriteSettingsFile(
        host, kind == FileKind::Preset ? &plex::VstHost::SavePreset : &plex::VstHost::SaveBank, path.c_str());
    EXPECT_EQ(saved.outcome, plex::SettingsFileResult::Outcome::Written) << name << ": error " << saved.error;
    return FileBytes(path);
}

void LoadFile(BridgeFolder& folder, plex::VstHost& host, FileKind kind, const std::string& name)
{
    plex::FileHandle file(std::fopen((folder.Path() + "\\" + name).c_str(), "rb"));
    ASSERT_TRUE(file) << name;
    (host.*(kind == FileKind::Preset ? &plex::VstHost::LoadPreset : &plex::VstHost::LoadBank))(file.get());
}

// The same edits as Edit, and for an effect that keeps chunks, a program chunk over 64 KiB and a
// bank chunk that renames the programs.
void EditForFiles(IBaseFilter* filter)
{
    Edit(filter);
    plex::VstHost* host = HostOf(filter);
    ASSERT_NE(host, nullptr);
    if (!host->ProgramChunks()) {
        return;
    }
    Bytes program(70001);
    for (std::size_t i = 0; i < program.size(); ++i) {
        program[i] = static_cast<BYTE>((i * 13 + i / 256) & 0xFF);
    }
    std::string bank = "NAMES:";
    for (std::int32_t i = 0; i < host->GetProgramCount(); ++i) {
        bank += i > 0 ? ",Banked " : "Banked ";
        bank += std::to_string(i);
    }
    host->SetChunk(false, static_cast<std::int32_t>(bank.size()), bank.data());
    host->SetChunk(true, static_cast<std::int32_t>(program.size()), program.data());
}

struct FileRow {
    const char* name;
    const char* effect;
};

class BridgedFiles : public PairedRows<FileRow> {};

TEST_P(BridgedFiles, PresetAndBankBytesAsInProcessAndEitherReadsTheOthers)
{
    ComApartment com;
    BridgeFolder folder(row().effect, pairing());
    ASSERT_TRUE(folder.Ready());
    FilterPair written;
    ASSERT_NO_FATAL_FAILURE(MakePair(folder, written));
    plex::VstHost& local = *written.local;
    plex::VstHost& remote = *written.remote;

    // As loaded, then after the same edits: the same bytes.
    EXPECT_TRUE(SaveFile(folder, remote, FileKind::Preset, "first_bridged.fxp") ==
                SaveFile(folder, local, FileKind::Preset, "first.fxp"));
    EXPECT_TRUE(SaveFile(folder, remote, FileKind::Bank, "first_bridged.fxb") ==
                SaveFile(folder, local, FileKind::Bank, "first.fxb"));
    EditForFiles(written.inProcess.Get());
    EditForFiles(written.bridged.Get());
    const Bytes preset = SaveFile(folder, local, FileKind::Preset, "in_process.fxp");
    const Bytes bank = SaveFile(folder, local, FileKind::Bank, "in_process.fxb");
    ASSERT_GT(preset.size(), 60U);
    ASSERT_GT(bank.size(), 60U);
    EXPECT_TRUE(SaveFile(folder, remote, FileKind::Preset, "bridged.fxp") == preset) << "preset";
    EXPECT_TRUE(SaveFile(folder, remote, FileKind::Bank, "bridged.fxb") == bank) << "bank";
    EXPECT_EQ(Description(remote), Description(local));

    // Each kind reads the files the other wrote, into a fresh filter: first the bank, which brings
    // back every program, then the preset into the current program.
    FilterPair read;
    ASSERT_NO_FATAL_FAILURE(MakePair(folder, read));
    LoadFile(folder, *read.local, FileKind::Bank, "bridged.fxb");
    LoadFile(folder, *read.remote, FileKind::Bank, "in_process.fxb");
    EXPECT_EQ(Description(*read.remote), Description(*read.local));
    EXPECT_TRUE(SaveFile(folder, *read.local, FileKind::Bank, "read_in_process.fxb") == bank);
    EXPECT_TRUE(SaveFile(folder, *read.remote, FileKind::Bank, "read_bridged.fxb") == bank);
    EXPECT_EQ(SavedState(read.bridged.Get()), SavedState(read.inProcess.Get()));

    LoadFile(folder, *read.local, FileKind::Preset, "bridged.fxp");
    LoadFile(folder, *read.remote, FileKind::Preset, "in_process.fxp");
    EXPECT_EQ(Description(*read.remote), Description(*read.local));
    const Bytes readPreset = SaveFile(folder, *read.local, FileKind::Preset, "read_in_process.fxp");
    EXPECT_TRUE(SaveFile(folder, *read.remote, FileKind::Preset, "read_bridged.fxp") == readPreset);
    EXPECT_EQ(SavedState(read.bridged.Get()), SavedState(read.inProcess.Get()));
    // The preset's values and chunk (everything after its name) came through.
    ASSERT_EQ(readPreset.size(), preset.size());
    EXPECT_TRUE(std::equal(readPreset.begin() + 56, readPreset.end(), preset.begin() + 56));
}

std::string FileRowName(const ::testing::TestParamInfo<std::tuple<Pairing, FileRow>>& info)
{
    return std::get<1>(info.param).name;
}

const FileRow kFileRows[] = {{"parameters_KSTremolo", KS_PLUGIN_KSTREMOLO},
                             {"parameters_fx_working", KS_PLUGIN_FX_WORKING},
                             {"chunks_fx_chunks", KS_PLUGIN_FX_CHUNKS}};

INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedFiles,
                         ::testing::Combine(::testing::Values(Pairing::SameWidth),
                                            ::testing::ValuesIn(kFileRows)),
                         FileRowName);
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedFiles,
                         ::testing::Combine(::testing::Values(Pairing::OtherWidth),
                                            ::testing::ValuesIn(kFileRows)),
                         FileRowName);

// ---------------------------------------------------------------------------------------------
// The effect's own edits, as the host's capture sink hears of them

using test::CaptureNote;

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
    test::RecordingCaptureSink sink;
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
                                 [call](const CaptureNote& note) { return note.kind == call; });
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

class BridgedCapture : public PairedRows<CaptureCase> {};

TEST_P(BridgedCapture, TheHostsSinkHearsWhatItHearsInProcess)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_REPORTS_EDITS, pairing());
    ASSERT_TRUE(folder.Ready());
    const CaptureCase& c = row();
    const Captured inProcess = Capture(folder, kBuiltInFilter, c);
    const Captured bridged = Capture(folder, bridgetest::kBridged, c);
    if (c.streams || c.editorEdits) {
        ASSERT_FALSE(inProcess.notes.empty());
        EXPECT_EQ(inProcess.notes.back().kind, 'E') << "every capture ends";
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

const CaptureCase kCaptureCases[] = {{"in_processing", true, false, false},
                                     {"in_the_editor", false, true, false},
                                     {"host_sets_values", false, false, true},
                                     {"editor_and_host_sets_values", false, true, true},
                                     {"processing_and_host_sets_values", true, false, true}};

std::string CaptureCaseName(const ::testing::TestParamInfo<std::tuple<Pairing, CaptureCase>>& info)
{
    return std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedCapture,
                         ::testing::Combine(::testing::Values(Pairing::SameWidth),
                                            ::testing::ValuesIn(kCaptureCases)),
                         CaptureCaseName);
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedCapture,
                         ::testing::Combine(::testing::Values(Pairing::OtherWidth),
                                            ::testing::ValuesIn(kCaptureCases)),
                         CaptureCaseName);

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

class BridgedChunks : public Paired {};

TEST_P(BridgedChunks, EverySizeComesBackAsItWent)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_CHUNKS, pairing());
    ASSERT_TRUE(folder.Ready());
    FilterPair pair;
    ASSERT_NO_FATAL_FAILURE(MakePair(folder, pair));
    IBaseFilter* inProcess = pair.inProcess.Get();
    IBaseFilter* bridged = pair.bridged.Get();
    const Bytes saved = SavedState(inProcess);
    ASSERT_GE(saved.size(), 24U);
    for (const std::int32_t size : {0, 1, 65535, 65536, 65537, 8 << 20}) {
        SCOPED_TRACE(size);
        const Bytes state = ChunkState(saved, size);
        ASSERT_HRESULT_SUCCEEDED(LoadState(inProcess, state));
        ASSERT_HRESULT_SUCCEEDED(LoadState(bridged, state));
        const Bytes local = SavedState(inProcess);
        const Bytes remote = SavedState(bridged);
        EXPECT_TRUE(remote == local) << "sizes " << remote.size() << " and " << local.size();
        if (size > 0) {
            EXPECT_TRUE(remote == state) << "the chunk did not come back as it went";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Loading and the helper's lifetime

class BridgedLoad : public Paired {};

TEST_P(BridgedLoad, AnEffectCrashingAtLoadFailsAsInProcess)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_CRASH_OPEN, pairing());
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

class BridgedList : public Paired {};

TEST_P(BridgedList, PlexgraphSaysWhenTheEffectRunsInItsOwnProcess)
{
    BridgeFolder folder(KS_PLUGIN_FX_WORKING, pairing());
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

TEST_P(BridgedLoad, NoHelperOutlivesItsFilter)
{
    ComApartment com;
    BridgeFolder folder(KS_PLUGIN_FX_WORKING, pairing());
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

template <class Done> bool WaitUntil(Done done, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < milliseconds) {
        Sleep(20);
    }
    return done();
}

// A host ended from outside (as a crash ends it) while its bridged filter streams, while its page
// shows the effect's editor, even one that hangs, or while the effect hangs in loading: no helper
// outlives it.
TEST_P(BridgedLoad, NoHelperOutlivesAHostThatDies)
{
    const struct {
        const char* name;
        const char* effect;
        const char* options;  // plexgraph's, instead of streaming a file
        bool editor;          // the helper opens the effect's editor
    } cases[] = {
        {"streaming", KS_PLUGIN_FX_WORKING, nullptr, false},
        {"the editor shown", KS_PLUGIN_FX_REPORTS_EDITS, "--page", true},
        {"the editor shown, hanging", KS_PLUGIN_FX_FAULT_HANG_IN_IDLE, "--page", true},
        {"hanging while it loads", KS_PLUGIN_FX_FAULT_HANG_ON_OPEN, "--list", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeFolder folder(c.effect, pairing());
        ASSERT_TRUE(folder.Ready());
        std::string command = test::nativePath(KS_PLEXGRAPH);
        command.insert(0, 1, '"');
        command += "\" --dll \"" + folder.Path() +
                   "\\Plexwrap.dll\" --clsid {6B1D2C01-7A3E-4F10-9A51-210000000001} --quiet ";
        if (c.options != nullptr) {
            command += c.options;
        } else {
            plex::wav::WavData wav;
            wav.formatTag = plex::wav::kTagFloat;
            wav.channels = 2;
            wav.sampleRate = 44100;
            wav.bitsPerSample = 32;
            wav.samples = transformtest::MakeSignal(wav.formatTag, 2, 44100);
            std::string error;
            ASSERT_TRUE(plex::wav::WriteWav(folder.Path() + "\\in.wav", wav, error)) << error;
            command += "--repeat 100000 \"" + folder.Path() + "\\in.wav\" \"" + folder.Path() + "\\out.wav\"";
        }
        test::ChildProcess host(command);
        ASSERT_TRUE(host.Started()) << command;
        DWORD helper = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<DWORD> helpers = bridgetest::Helpers(host.Id());
                helper = helpers.empty() ? 0 : helpers[0];
                return helper != 0;
            },
            30000));
        if (c.editor) {
            // The editor opens in the helper; the hanging one hangs in its first idle time after.
            EXPECT_TRUE(WaitUntil([&] { return !test::WindowsOfProcess(helper, false).empty(); }, 30000));
        }
        // Well into the work, and before the filter's own deadline (2 s) would end a hung helper.
        Sleep(1000);
        EXPECT_EQ(host.Wait(0), -1) << "the host was still running, and is ended now";
        if (!WaitUntil([&] { return bridgetest::RunningHelpers(host.Id()) == 0; }, 30000)) {
            ADD_FAILURE() << "the helper outlived its host";
            // Ended here, so that it does not outlive the test as well.
            if (HANDLE left = OpenProcess(PROCESS_TERMINATE, FALSE, helper); left != nullptr) {
                TerminateProcess(left, 1);
                CloseHandle(left);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedChunks, ::testing::Values(Pairing::SameWidth));
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedChunks, ::testing::Values(Pairing::OtherWidth));
INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedLoad, ::testing::Values(Pairing::SameWidth));
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedLoad, ::testing::Values(Pairing::OtherWidth));
INSTANTIATE_TEST_SUITE_P(SameWidth, BridgedList, ::testing::Values(Pairing::SameWidth));
INSTANTIATE_TEST_SUITE_P(OtherWidth, BridgedList, ::testing::Values(Pairing::OtherWidth));

}  // namespace
