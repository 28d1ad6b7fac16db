// The adapter's media object face (AdapterDmo). Driven directly, through a table of call sequences:
// type negotiation, stream information, holding input, small and missing output buffers, Flush,
// Discontinuity and the fixed-block tail, in-place processing, the interfaces it answers. Inside
// graphs of the system's own filters through the system's DMO Wrapper filter (which creates it
// aggregated): the same settings render the same bytes as the filter face in the same graph, with
// envelopes and with fixed blocks (the tail included), 16-bit and float, mono and stereo. And a state
// saved through either face loads through the other to the same bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <mediaobj.h>
#include <medparam.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adapter_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "plugin_library.h"
#include "system_graph.h"
#include "test_media_buffer.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using graphtest::AdapterFolder;
using graphtest::kBuiltInDmo;
using graphtest::kBuiltInFilter;
using graphtest::SystemGraph;
using graphtest::TestMediaBuffer;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;

// Reference time runs in 100-ns units, so one second is 10,000,000. The time lengths below are
// frames times this, divided by the rate.
constexpr REFERENCE_TIME kSecond = 10000000;

// An entry run in fixed blocks, beside the built-in one.
constexpr CLSID kFixedFilter = {0x7C3A9E10, 0x2B4D, 0x4F61, {0x8A, 0x15, 0x90, 0x3E, 0x6D, 0x21, 0x00, 0x01}};
constexpr CLSID kFixedDmo = {0x7C3A9E10, 0x2B4D, 0x4F61, {0x8A, 0x15, 0x90, 0x3E, 0x6D, 0x21, 0x00, 0x03}};
// Written as the folder's ini, this makes the fixed CLSIDs creatable: its FilterClsid and DmoClsid
// are kFixedFilter and kFixedDmo, and FixedBlocks=1 sets it apart as the fixed-block entry.
const char* const kFixedIni = "[Effect1]\r\n"
                              "Name=Plex Fixed\r\n"
                              "Dll=Halvard_Meter.dll\r\n"
                              "FilterClsid={7C3A9E10-2B4D-4F61-8A15-903E6D210001}\r\n"
                              "PageClsid={7C3A9E10-2B4D-4F61-8A15-903E6D210002}\r\n"
                              "DmoClsid={7C3A9E10-2B4D-4F61-8A15-903E6D210003}\r\n"
                              "FixedBlocks=1\r\n";
// Frames of tail the fixed entry owes after its input ends. The tail row shows it: after 100
// frames in and 100 out, Discontinuity brings out 100 + 28 = 128 more. In place, zeroed buffers of
// 64 and 64 frames finish it, answering S_FALSE and then S_OK.
constexpr std::int32_t kFixedLatency = 128;

// DMO result codes (winerror.h of the platform's headers lacks them).
constexpr HRESULT kInvalidStreamIndex = static_cast<HRESULT>(0x80040201L);
constexpr HRESULT kTypeNotSet = static_cast<HRESULT>(0x80040203L);
constexpr HRESULT kNotAccepting = static_cast<HRESULT>(0x80040204L);
constexpr HRESULT kTypeNotAccepted = static_cast<HRESULT>(0x80040205L);
constexpr HRESULT kNoMoreItems = static_cast<HRESULT>(0x80040206L);
// Both stream-info calls must report exactly these two flags, whole samples and a fixed sample
// size, and no others.
constexpr DWORD kWholeAndFixed = 0x1 | 0x4;  // DMO_*_STREAMF_WHOLE_SAMPLES | ..._FIXED_SAMPLE_SIZE
// Expected dwStatus of every output that came from time-stamped input: it carries both a start
// time and a length.
constexpr DWORD kTimed = DMO_OUTPUT_DATA_BUFFERF_TIME | DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
constexpr DWORD kIncomplete = DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;

// ---------------------------------------------------------------------------------------------
// Media types

enum class TypeKind {
    Pcm16Mono,
    Pcm16Stereo,
    FloatMono,
    FloatStereo,
    FloatStereo48k,
    ExtensiblePcm16,
    ExtensibleFloat,
    DirectSoundFloat,  // a plain float type whose cbSize says 18
    Pcm24,
    ThreeChannels,
    Video,
    NoWaveFormat,
};

// A DMO_MEDIA_TYPE with its own format block.
struct OwnedType {
    DMO_MEDIA_TYPE type = {};
    std::vector<BYTE> format;
};

// Builds each kind from a WaveLayout, defaulting to float stereo at 44.1 kHz. DirectSoundFloat,
// Video and NoWaveFormat keep that default block and differ only in cbSize, major type or format
// type. The subtype takes the layout's tag in Data1 of the PCM subtype GUID. pbFormat points into
// owned.format, so the type is valid only while the OwnedType lives and must never go to FreeType.
OwnedType MakeType(TypeKind kind)
{
    WaveLayout layout = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32};
    switch (kind) {
    case TypeKind::Pcm16Mono:
        layout = {WAVE_FORMAT_PCM, 1, 44100, 16};
        break;
    case TypeKind::Pcm16Stereo:
        layout = {WAVE_FORMAT_PCM, 2, 44100, 16};
        break;
    case TypeKind::FloatMono:
        layout = {WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32};
        break;
    case TypeKind::FloatStereo48k:
        layout = {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32};
        break;
    case TypeKind::ExtensiblePcm16:
        layout = {WAVE_FORMAT_EXTENSIBLE, 2, 44100, 16, WAVE_FORMAT_PCM};
        break;
    case TypeKind::ExtensibleFloat:
        layout = {WAVE_FORMAT_EXTENSIBLE, 1, 44100, 32, WAVE_FORMAT_IEEE_FLOAT};
        break;
    case TypeKind::Pcm24:
        layout = {WAVE_FORMAT_PCM, 2, 44100, 24};
        break;
    case TypeKind::ThreeChannels:
        layout = {WAVE_FORMAT_PCM, 3, 44100, 16};
        break;
    default:
        break;
    }
    OwnedType owned;
    owned.format = graphtest::FormatBlock(layout);
    if (kind == TypeKind::DirectSoundFloat) {
        // Only the cbSize field changes. The table expects the adapter to accept and stream this
        // type like plain float.
        reinterpret_cast<WAVEFORMATEX*>(owned.format.data())->cbSize = sizeof(WAVEFORMATEX);
    }
    DMO_MEDIA_TYPE& type = owned.type;
    type.majortype = kind == TypeKind::Video ? MEDIATYPE_Video : MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.subtype.Data1 = layout.SampleTag();
    type.bFixedSizeSamples = TRUE;
    // One frame per sample: 8 bytes for float stereo, 4 for 16-bit stereo.
    type.lSampleSize = layout.BlockAlign();
    type.formattype = kind == TypeKind::NoWaveFormat ? FORMAT_None : FORMAT_WaveFormatEx;
    type.cbFormat = static_cast<ULONG>(owned.format.size());
    type.pbFormat = owned.format.data();
    return owned;
}

// For types the object filled in, whose format block the caller frees with CoTaskMemFree. A zeroed
// type's null pointer makes this a no-op.
void FreeType(DMO_MEDIA_TYPE& type)
{
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The table of call sequences

enum class Op {
    SetIn,         // type, flags (arg): the result
    SetOut,        // type, flags (arg)
    ClearIn,       // SetInputType(0, null, CLEAR)
    SetInStream1,  // SetInputType on stream 1
    InCurrent,     // GetInputCurrentType
    OutType,       // GetOutputType(0, arg): S_OK also checks that it is the input's type
    InStreamInfo,  // flags
    OutStreamInfo,
    InSize,    // GetInputSizeInfo: frames holds the expected size in bytes
    InStatus,  // flags
    In,        // ProcessInput of arg frames with time stamps (arg 0x10000 + n: without); checks that
               // no reference to the buffer is kept
    Out,       // ProcessOutput into a buffer of arg frames: result, dwStatus (flags), frames written
    OutNull,   // ProcessOutput without a buffer; arg: its flags
    Discontinuity,
    Flush,
    InPlace,          // Process of arg frames, DMO_INPLACE_NORMAL
    InPlaceZero,      // Process of arg frames of silence, DMO_INPLACE_ZERO
    Query,            // QueryInterface of iid
    // In the lock row, Lock(FALSE) fails while the lock is unheld. The holder may take it twice
    // and still stream, and another thread cannot release it. Each release matches one take, so
    // the third release fails.
    Lock,             // Lock(arg)
    UnlockElsewhere,  // Lock(FALSE) on another thread
};

// Fields are read per op. arg carries set-type flags, a frame count, an enumeration index or
// ProcessOutput flags. flags is an expected status or stream-flag value, and frames an expected
// count or byte size.
struct Step {
    Op op;
    HRESULT result;
    TypeKind type = TypeKind::FloatStereo;
    DWORD arg = 0;
    DWORD flags = 0;
    DWORD frames = 0;
    // Points at a global IID, read only by Query steps.
    const IID* iid = nullptr;
};

struct Row {
    const char* name;
    bool fixed;  // the entry run in fixed blocks
    std::vector<Step> steps;
};

Step SetIn(TypeKind type, HRESULT result, DWORD flags = 0)
{
    // The set flags go into arg, the field RunStep passes to SetInputType and SetOutputType;
    // Step::flags stays 0.
    return {Op::SetIn, result, type, flags};
}
Step SetOut(TypeKind type, HRESULT result, DWORD flags = 0)
{
    return {Op::SetOut, result, type, flags};
}
Step Simple(Op op, HRESULT result, DWORD arg = 0)
{
    return {op, result, TypeKind::FloatStereo, arg};
}
Step InStatus(DWORD flags)
{
    return {Op::InStatus, S_OK, TypeKind::FloatStereo, 0, flags};
}
Step In(DWORD frames, HRESULT result = S_OK)
{
    return {Op::In, result, TypeKind::FloatStereo, frames};
}
Step Out(DWORD capacity, HRESULT result, DWORD status, DWORD written)
{
    // Capacity goes in arg, the expected dwStatus in flags, and the expected frames written in
    // frames.
    return {Op::Out, result, TypeKind::FloatStereo, capacity, status, written};
}
Step Query(const IID& iid, HRESULT result)
{
    return {Op::Query, result, TypeKind::FloatStereo, 0, 0, 0, &iid};
}

// Both streams float stereo at 44.1 kHz.
std::vector<Step> Streams(std::vector<Step> more)
{
    // The later steps of every row built on this assume both sets succeeded.
    std::vector<Step> steps = {SetIn(TypeKind::FloatStereo, S_OK), SetOut(TypeKind::FloatStereo, S_OK)};
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::string Describe(const Row& row, std::size_t index)
{
    return std::string(row.name) + ", step " + std::to_string(index + 1);
}

void RunStep(IMediaObject* object, const Row& row, std::size_t index)
{
    const Step& step = row.steps[index];
    // Names the row and the 1-based step, so a failed expectation points at the step that caused
    // it.
    SCOPED_TRACE(Describe(row, index));
    // Every buffer step sizes its data as float stereo, 2 channels of 4 bytes; every streaming row
    // sets a float stereo type.
    constexpr DWORD kFrameBytes = 8;  // float stereo
    switch (step.op) {
    case Op::SetIn:
    case Op::SetOut: {
        OwnedType type = MakeType(step.type);
        const HRESULT hr = step.op == Op::SetIn ? object->SetInputType(0, &type.type, step.arg)
                                                : object->SetOutputType(0, &type.type, step.arg);
        EXPECT_EQ(hr, step.result);
        break;
    }
    case Op::ClearIn:
        EXPECT_EQ(object->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR), step.result);
        break;
    case Op::SetInStream1: {
        OwnedType type = MakeType(step.type);
        EXPECT_EQ(object->SetInputType(1, &type.type, 0), step.result);
        break;
    }
    case Op::InCurrent: {
        DMO_MEDIA_TYPE type = {};
        EXPECT_EQ(object->GetInputCurrentType(0, &type), step.result);
        FreeType(type);
        break;
    }
    case Op::OutType: {
        DMO_MEDIA_TYPE type = {};
        const HRESULT hr = object->GetOutputType(0, step.arg, &type);
        EXPECT_EQ(hr, step.result);
        // On success, the enumerated output type must equal the current input type in major type,
        // format type and format bytes. The subtype is not compared.
        if (hr == S_OK) {
            DMO_MEDIA_TYPE input = {};
            ASSERT_EQ(object->GetInputCurrentType(0, &input), S_OK);
            EXPECT_EQ(type.majortype, input.majortype);
            EXPECT_EQ(type.formattype, input.formattype);
            ASSERT_EQ(type.cbFormat, input.cbFormat);
            EXPECT_EQ(std::memcmp(type.pbFormat, input.pbFormat, type.cbFormat), 0);
            FreeType(input);
        }
        FreeType(type);
        break;
    }
    case Op::InStreamInfo:
    case Op::OutStreamInfo: {
        // Preset to a value no correct answer gives, so a call that never writes flags fails the
        // comparison.
        DWORD flags = 0xFFFF;
        EXPECT_EQ(step.op == Op::InStreamInfo ? object->GetInputStreamInfo(0, &flags)
                                              : object->GetOutputStreamInfo(0, &flags),
                  step.result);
        EXPECT_EQ(flags, step.flags);
        break;
    }
    case Op::InSize: {
        DWORD size = 0;
        // Sentinels opposite the expected answers: on success the object must write a lookahead of
        // 0 and an alignment of 1.
        DWORD lookahead = 1;
        DWORD alignment = 0;
        EXPECT_EQ(object->GetInputSizeInfo(0, &size, &lookahead, &alignment), step.result);
        if (step.result == S_OK) {
            // Size in bytes of one frame: the stream-information row sets 16-bit stereo and
            // expects 4, 2 channels times 2 bytes.
            EXPECT_EQ(size, step.frames);
            EXPECT_EQ(lookahead, 0U);
            EXPECT_EQ(alignment, 1U);
        }
        break;
    }
    case Op::InStatus: {
        DWORD flags = 0xFFFF;
        EXPECT_EQ(object->GetInputStatus(0, &flags), step.result);
        EXPECT_EQ(flags, step.flags);
        break;
    }
    case Op::In: {
        // Bit 16 of arg drops the time stamps and the low 16 bits count frames, so 0x10000 + 50 is
        // 50 frames without times.
        const bool timed = (step.arg & 0x10000) == 0;
        const DWORD frames = step.arg & 0xFFFF;
        TestMediaBuffer buffer(frames * kFrameBytes);
        // A nonzero fill, so the input is not silence.
        std::fill(buffer.Bytes().begin(), buffer.Bytes().end(), BYTE{0x11});
        buffer.SetLength(frames * kFrameBytes);
        const DWORD flags = timed ? DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_TIMELENGTH : 0;
        // Starts at one second, with a length of frames over 44.1 kHz in 100-ns units: 100 frames
        // give 1,000,000,000 / 44100, truncated to 22675.
        EXPECT_EQ(object->ProcessInput(0, &buffer, flags, kSecond, frames * kSecond / 44100), step.result);
        EXPECT_EQ(buffer.Others(), 0) << "no reference to the input buffer is kept";
        break;
    }
    case Op::Out: {
        TestMediaBuffer buffer(step.arg * kFrameBytes);
        // dwStatus starts with bits set so an unwritten status fails. SYNCPOINT is masked below
        // because the table does not predict it.
        DMO_OUTPUT_DATA_BUFFER out = {&buffer, 0xFFFF, 0, 0};
        DWORD status = 0xFFFF;
        EXPECT_EQ(object->ProcessOutput(0, 1, &out, &status), step.result);
        EXPECT_EQ(out.dwStatus & ~static_cast<DWORD>(DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT), step.flags);
        // The length must be whole frames. A 30-frame buffer after 100 frames in is filled with
        // 30, 30, 30 and then 10, INCOMPLETE on all but the last.
        EXPECT_EQ(buffer.Length(), step.frames * kFrameBytes);
        EXPECT_EQ(buffer.Others(), 0);
        break;
    }
    case Op::OutNull: {
        DMO_OUTPUT_DATA_BUFFER out = {nullptr, 0xFFFF, 0, 0};
        DWORD status = 0;
        // arg is ProcessOutput's dwFlags. With 0, a missing buffer gives E_POINTER and the input
        // stays held. With DISCARD_WHEN_NO_BUFFER the held input is dropped and input is accepted
        // again.
        EXPECT_EQ(object->ProcessOutput(step.arg, 1, &out, &status), step.result);
        break;
    }
    case Op::Discontinuity:
        EXPECT_EQ(object->Discontinuity(0), step.result);
        break;
    case Op::Flush:
        EXPECT_EQ(object->Flush(), step.result);
        break;
    case Op::InPlace:
    case Op::InPlaceZero: {
        ComPtr<IMediaObjectInPlace> inPlace;
        ASSERT_EQ(object->QueryInterface(IID_IMediaObjectInPlace, inPlace.OutVoid()), S_OK);
        // InPlace fills with a nonzero byte. InPlaceZero passes silence and the ZERO flag, as a
        // caller draws out a tail.
        std::vector<BYTE> data(step.arg * kFrameBytes, step.op == Op::InPlace ? BYTE{0x11} : BYTE{0});
        EXPECT_EQ(inPlace->Process(static_cast<ULONG>(data.size()), data.data(), 0,
                                   step.op == Op::InPlace ? DMO_INPLACE_NORMAL : DMO_INPLACE_ZERO),
                  step.result);
        break;
    }
    case Op::Lock:
        EXPECT_EQ(object->Lock(static_cast<LONG>(step.arg)), step.result);
        break;
    case Op::UnlockElsewhere: {
        HRESULT hr = S_OK;
        // hr is captured by reference and read only after join. The other thread tries to release
        // a lock this thread holds.
        std::thread([object, &hr] { hr = object->Lock(FALSE); }).join();
        EXPECT_EQ(hr, step.result);
        break;
    }
    case Op::Query: {
        ComPtr<IUnknown> face;
        EXPECT_EQ(object->QueryInterface(*step.iid, face.OutVoid()), step.result);
        break;
    }
    }
}

// Each row runs on a fresh object of the built-in entry, or of the fixed entry when fixed is set,
// and its steps depend on the state earlier steps left. Examples: a test-only set leaves the type
// unset. With only the input type set, nothing streams. Once the output type is set, a different
// input type is refused, since output must equal input. Held input refuses more input, and
// Discontinuity, until it is handed out.
const Row kRows[] = {
    {"set, test and clear the input type",
     false,
     {SetIn(TypeKind::FloatStereo, S_OK, DMO_SET_TYPEF_TEST_ONLY), Simple(Op::InCurrent, kTypeNotSet),
      SetIn(TypeKind::Pcm24, S_FALSE, DMO_SET_TYPEF_TEST_ONLY), SetIn(TypeKind::Pcm24, kTypeNotAccepted),
      SetIn(TypeKind::FloatStereo, S_OK), Simple(Op::InCurrent, S_OK), Simple(Op::ClearIn, S_OK),
      Simple(Op::InCurrent, kTypeNotSet),
      SetIn(TypeKind::FloatStereo, E_INVALIDARG, DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR),
      Simple(Op::SetInStream1, kInvalidStreamIndex)}},
    {"the formats it takes and refuses",
     false,
     {SetIn(TypeKind::Pcm16Mono, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::Pcm16Stereo, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::FloatMono, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::FloatStereo, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::ExtensiblePcm16, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::ExtensibleFloat, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::DirectSoundFloat, S_OK, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::Pcm24, S_FALSE, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::ThreeChannels, S_FALSE, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::Video, S_FALSE, DMO_SET_TYPEF_TEST_ONLY),
      SetIn(TypeKind::NoWaveFormat, S_FALSE, DMO_SET_TYPEF_TEST_ONLY)}},
    {"in place: the output type is the input type",
     false,
     {Simple(Op::OutType, kTypeNotSet), SetIn(TypeKind::FloatStereo, S_OK), Simple(Op::OutType, S_OK, 0),
      Simple(Op::OutType, kNoMoreItems, 1),
      SetOut(TypeKind::FloatStereo48k, S_FALSE, DMO_SET_TYPEF_TEST_ONLY),
      SetOut(TypeKind::Pcm16Stereo, kTypeNotAccepted), SetOut(TypeKind::FloatStereo, S_OK),
      SetIn(TypeKind::Pcm16Stereo, kTypeNotAccepted), SetIn(TypeKind::FloatStereo, S_OK)}},
    {"DirectSound's float type streams",
     false,
     {SetIn(TypeKind::DirectSoundFloat, S_OK), SetOut(TypeKind::DirectSoundFloat, S_OK), In(10),
      Out(10, S_OK, kTimed, 10)}},
    {"nothing streams without types",
     false,
     {In(10, kTypeNotSet), Out(10, kTypeNotSet, 0, 0), SetIn(TypeKind::FloatStereo, S_OK),
      In(10, kTypeNotSet), Simple(Op::InPlace, kTypeNotSet, 10)}},
    {"stream information",
     false,
     {{Op::InStreamInfo, S_OK, TypeKind::FloatStereo, 0, kWholeAndFixed},
      {Op::OutStreamInfo, S_OK, TypeKind::FloatStereo, 0, kWholeAndFixed},
      Simple(Op::InSize, kTypeNotSet),
      SetIn(TypeKind::Pcm16Stereo, S_OK),
      {Op::InSize, S_OK, TypeKind::FloatStereo, 0, 0, 4}}},
    {"held input refuses more until handed out", false,
     Streams({InStatus(DMO_INPUT_STATUSF_ACCEPT_DATA), In(100), InStatus(0), In(100, kNotAccepting),
              Simple(Op::Discontinuity, kNotAccepting), Out(100, S_OK, kTimed, 100),
              InStatus(DMO_INPUT_STATUSF_ACCEPT_DATA), Out(100, S_FALSE, 0, 0)})},
    {"a small output buffer takes whole frames, INCOMPLETE until the last", false,
     Streams({In(100), Out(30, S_OK, kTimed | kIncomplete, 30), Out(30, S_OK, kTimed | kIncomplete, 30),
              Out(30, S_OK, kTimed | kIncomplete, 30), Out(30, S_OK, kTimed, 10), Out(30, S_FALSE, 0, 0)})},
    {"an output buffer without room for a frame", false,
     Streams({In(10), Out(0, S_OK, kTimed | kIncomplete, 0), Out(10, S_OK, kTimed, 10)})},
    {"no output buffer: discarded when asked, else refused", false,
     Streams({In(100), Simple(Op::OutNull, E_POINTER, 0), InStatus(0),
              Simple(Op::OutNull, S_OK, DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER),
              InStatus(DMO_INPUT_STATUSF_ACCEPT_DATA), Out(100, S_FALSE, 0, 0)})},
    {"input without time stamps gives output without them", false,
     Streams({In(0x10000 + 50), Out(100, S_OK, 0, 50)})},
    {"Flush drops what is held", false,
     Streams({In(100), Simple(Op::Flush, S_OK), InStatus(DMO_INPUT_STATUSF_ACCEPT_DATA),
              Out(100, S_FALSE, 0, 0), In(100), Out(100, S_OK, kTimed, 100)})},
    {"Discontinuity without a lag adds nothing", false,
     Streams({In(100), Out(100, S_OK, kTimed, 100), Simple(Op::Discontinuity, S_OK),
              InStatus(DMO_INPUT_STATUSF_ACCEPT_DATA), Out(100, S_FALSE, 0, 0)})},
    {"fixed blocks: Discontinuity brings out the tail", true,
     Streams({In(100), Out(1000, S_OK, kTimed, 100), Simple(Op::Discontinuity, S_OK), InStatus(0),
              In(10, kNotAccepting), Out(100, S_OK, kTimed | kIncomplete, 100), Out(100, S_OK, kTimed, 28),
              Out(100, S_FALSE, 0, 0), Simple(Op::Discontinuity, S_OK), Out(100, S_FALSE, 0, 0)})},
    {"fixed blocks: Flush drops the tail owed", true,
     Streams({In(100), Out(1000, S_OK, kTimed, 100), Simple(Op::Flush, S_OK), Simple(Op::Discontinuity, S_OK),
              Out(1000, S_FALSE, 0, 0)})},
    {"in place without a lag: S_OK", false, Streams({Simple(Op::InPlace, S_OK, 100)})},
    {"fixed blocks in place: S_FALSE, then zeroed buffers until the tail is out", true,
     Streams({Simple(Op::InPlace, S_FALSE, 100), Simple(Op::InPlaceZero, S_FALSE, 64),
              Simple(Op::InPlaceZero, S_OK, 64), Simple(Op::InPlace, S_FALSE, 10)})},
    {"the host's lock: held again by its holder, released only by it and only as often as taken", false,
     Streams({Simple(Op::Lock, E_UNEXPECTED, FALSE), Simple(Op::Lock, S_OK, TRUE),
              Simple(Op::Lock, S_OK, TRUE), Simple(Op::UnlockElsewhere, E_UNEXPECTED), In(10),
              Out(10, S_OK, kTimed, 10), Simple(Op::Lock, S_OK, FALSE), Simple(Op::Lock, S_OK, FALSE),
              Simple(Op::Lock, E_UNEXPECTED, FALSE), In(10), Out(10, S_OK, kTimed, 10)})},
    {"the interfaces it answers, and none of a filter",
     false,
     {Query(IID_IMediaObject, S_OK), Query(IID_IMediaObjectInPlace, S_OK), Query(IID_IPersistStream, S_OK),
      Query(IID_IPersist, S_OK), Query(IID_IMediaParams, S_OK), Query(IID_IMediaParamInfo, S_OK),
      Query(IID_ISpecifyPropertyPages, S_OK), Query(IID_IBaseFilter, E_NOINTERFACE),
      Query(IID_IMediaFilter, E_NOINTERFACE), Query(IID_IMediaSeeking, E_NOINTERFACE),
      Query(IID_IMediaPosition, E_NOINTERFACE), Query(IID_IAMovieSetup, E_NOINTERFACE)}},
};

class DmoCalls : public ::testing::TestWithParam<Row> {};

TEST_P(DmoCalls, AnswerAsDocumented)
{
    const Row& row = GetParam();
    // Declared first, so it is destroyed last, after every ComPtr below has released its object.
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    // The ini is written before creation so the fixed CLSID can be created; the built-in CLSID is
    // created elsewhere without it.
    ASSERT_TRUE(folder.WriteIni(kFixedIni));
    ComPtr<IMediaObject> object;
    ASSERT_EQ(folder.CreateObject(row.fixed ? kFixedDmo : kBuiltInDmo, IID_IMediaObject, object.OutVoid()),
              S_OK);
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        RunStep(object.Get(), row, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, DmoCalls, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Test names must be identifiers: non-alphanumerics become
                             // underscores and the row index keeps names unique. The Flush row
                             // becomes row11_Flush_drops_what_is_held.
                             std::string name = "row" + std::to_string(info.index) + "_";
                             for (const char* c = info.param.name; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Each chunk of one input carries its own start and length; the last ends where the input did.
TEST(DmoTimes, EachChunkIsStampedFromTheInputsStart)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    ComPtr<IMediaObject> object;
    ASSERT_EQ(folder.CreateObject(kBuiltInDmo, IID_IMediaObject, object.OutVoid()), S_OK);
    OwnedType type = MakeType(TypeKind::Pcm16Mono);
    ASSERT_EQ(object->SetInputType(0, &type.type, 0), S_OK);
    // One type serves both streams, since the output type must equal the input type.
    ASSERT_EQ(object->SetOutputType(0, &type.type, 0), S_OK);
    // 1000 frames at 44.1 kHz from 2 s, with a length of 226757 units as the sender rounds it.
    TestMediaBuffer input(2000);
    input.SetLength(2000);
    ASSERT_EQ(object->ProcessInput(0, &input, DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_TIMELENGTH,
                                   2 * kSecond, 226757),
              S_OK);
    // 400-frame buffers split the input into 400, 400 and 200 frames. Each start is the input's
    // start plus its frame offset times 10^7 / 44100, truncated: 400 frames give 90702 and 800
    // give 181405. Each length runs to the next start, so the second is 90703. The last runs to
    // the input's end: 226757 - 181405 = 45352.
    const REFERENCE_TIME expected[][2] = {
        {2 * kSecond, 90702}, {2 * kSecond + 90702, 90703}, {2 * kSecond + 181405, 45352}};
    for (const auto& chunk : expected) {
        TestMediaBuffer out(800);  // 400 frames
        DMO_OUTPUT_DATA_BUFFER data = {&out, 0, 0, 0};
        DWORD status = 0;
        ASSERT_EQ(object->ProcessOutput(0, 1, &data, &status), S_OK);
        EXPECT_EQ(data.rtTimestamp, chunk[0]);
        EXPECT_EQ(data.rtTimelength, chunk[1]);
        EXPECT_NE(data.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME, 0U);
    }
}

// ---------------------------------------------------------------------------------------------
// Parity with the filter face, in graphs of the system's own filters.

std::vector<BYTE> Silence(const WaveLayout& layout, std::int32_t frames)
{
    // All-zero bytes are silence for both 16-bit PCM and float samples.
    return std::vector<BYTE>(static_cast<std::size_t>(frames) * layout.BlockAlign(), 0);
}

struct ParityCase {
    const char* name;
    WaveLayout layout;
    std::int32_t frames;
    bool fixed;
    bool envelopes;
};

// Envelope jumps on the tremolo's parameters, well inside the stream.
void AddEnvelopes(IBaseFilter* filter)
{
    ComPtr<IMediaParams> params;
    ASSERT_EQ(filter->QueryInterface(IID_IMediaParams, params.OutVoid()), S_OK);
    // Jump segments on parameter 0 end at 0.2 s and 0.5 s, and a linear one on parameter 1 ends at
    // a third of a second. All end inside the shortest stream, 20,000 frames at 32 kHz, or 0.625
    // s.
    MP_ENVELOPE_SEGMENT segments[] = {{0, kSecond / 5, 0.0F, 0.9F, MP_CURVE_JUMP, 0},
                                      {0, kSecond / 2, 0.0F, 0.1F, MP_CURVE_JUMP, 0}};
    ASSERT_EQ(params->AddEnvelope(0, 2, segments), S_OK);
    MP_ENVELOPE_SEGMENT depth = {0, kSecond / 3, 0.0F, 0.2F, MP_CURVE_LINEAR, 0};
    ASSERT_EQ(params->AddEnvelope(1, 1, &depth), S_OK);
}

class DmoParity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(DmoParity, TheWrapperAroundTheMediaObjectRendersWhatTheFilterRenders)
{
    const ParityCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ASSERT_TRUE(folder.WriteIni(kFixedIni));
    const std::vector<BYTE> signal =
        transformtest::MakeSignal(c.layout.SampleTag(), c.layout.channels, c.frames);
    ASSERT_TRUE(folder.WriteFile("signal.wav", graphtest::WaveFileBytes(c.layout, signal)));
    // The filter face has no tail: it is given the lag's worth of silence more, which brings out
    // what the media object hands on as its tail.
    std::vector<BYTE> padded = signal;
    // For entries without a lag this adds nothing, so padded equals signal.
    const std::vector<BYTE> lag = Silence(c.layout, c.fixed ? kFixedLatency : 0);
    padded.insert(padded.end(), lag.begin(), lag.end());
    ASSERT_TRUE(folder.WriteFile("padded.wav", graphtest::WaveFileBytes(c.layout, padded)));

    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(c.fixed ? kFixedFilter : kBuiltInFilter, filter));
    ComPtr<IBaseFilter> wrapped;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateWrapped(c.fixed ? kFixedDmo : kBuiltInDmo, wrapped));
    if (c.envelopes) {
        AddEnvelopes(filter.Get());
        AddEnvelopes(wrapped.Get());  // the wrapper hands the media object's IMediaParams out
    }

    SystemGraph filterGraph;
    ASSERT_HRESULT_SUCCEEDED(filterGraph.Build(folder.Path() + "\\padded.wav", filter.Get()));
    ASSERT_HRESULT_SUCCEEDED(filterGraph.RunToEnd());
    const std::vector<BYTE> expected = filterGraph.Grabbed().Data();

    SystemGraph dmoGraph;
    ASSERT_HRESULT_SUCCEEDED(dmoGraph.Build(folder.Path() + "\\signal.wav", wrapped.Get()));
    ASSERT_HRESULT_SUCCEEDED(dmoGraph.RunToEnd());
    const std::vector<BYTE> output = dmoGraph.Grabbed().Data();

    // For variable entries padded is the untouched signal, so this catches a pass-through. For
    // fixed entries the sizes match too, since the media object adds the tail.
    EXPECT_NE(output, padded) << "the effect did nothing";
    // The filter face renders the signal plus kFixedLatency frames of silence, and the media
    // object renders only the signal plus its tail. Equal sizes mean the tail is exactly that many
    // frames.
    ASSERT_EQ(output.size(), expected.size()) << "the tail is the lag, no more and no less";
    EXPECT_TRUE(output == expected) << c.name << ": first difference at byte "
                                    << (std::mismatch(output.begin(), output.end(), expected.begin()).first -
                                        output.begin());

    // Time stamps run on from the first sample's.
    const std::vector<graphtest::GrabbedSample> samples = dmoGraph.Grabbed().Samples();
    ASSERT_FALSE(samples.empty());
    // The first grabbed sample must start at 0, and each later one strictly after the one before.
    EXPECT_DOUBLE_EQ(samples.front().time, 0.0);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GT(samples[i].time, samples[i - 1].time) << "sample " << i;
    }
    filter.Reset();
    wrapped.Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DmoParity,
    ::testing::Values(
        ParityCase{"pcm16_stereo", {WAVE_FORMAT_PCM, 2, 44100, 16}, 30000, false, false},
        ParityCase{"pcm16_mono_envelopes", {WAVE_FORMAT_PCM, 1, 22050, 16}, 20000, false, true},
        ParityCase{"float_stereo_envelopes", {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32}, 40000, false, true},
        ParityCase{"float_mono", {WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32}, 30000, false, false},
        ParityCase{"pcm16_stereo_fixed", {WAVE_FORMAT_PCM, 2, 44100, 16}, 30000, true, false},
        ParityCase{"pcm16_mono_fixed_envelopes", {WAVE_FORMAT_PCM, 1, 44100, 16}, 25000, true, true},
        ParityCase{"float_stereo_fixed_envelopes", {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32}, 30000, true, true},
        ParityCase{"float_mono_fixed", {WAVE_FORMAT_IEEE_FLOAT, 1, 32000, 32}, 20000, true, false}),
    [](const ::testing::TestParamInfo<ParityCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The state stream, across the faces.

std::vector<BYTE> Saved(IUnknown* object)
{
    ComPtr<IPersistStream> persist;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStream, persist.OutVoid()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), S_OK);
    if (!persist || !stream) {
        return {};
    }
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    HGLOBAL memory = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream.Get(), &memory), S_OK);
    ULARGE_INTEGER end = {};
    const LARGE_INTEGER none = {};
    stream->Seek(none, STREAM_SEEK_CUR, &end);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(memory));
    std::vector<BYTE> result(bytes, bytes + end.QuadPart);
    GlobalUnlock(memory);
    return result;
}

HRESULT Loaded(IUnknown* object, const std::vector<BYTE>& bytes)
{
    ComPtr<IPersistStream> persist;
    ComPtr<IStream> stream;
    if (FAILED(object->QueryInterface(IID_IPersistStream, persist.OutVoid())) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()))) {
        return E_FAIL;
    }
    ULONG written = 0;
    // The stream is rewound after writing, since Load reads from the current position.
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    const LARGE_INTEGER origin = {};
    stream->Seek(origin, STREAM_SEEK_SET, nullptr);
    return persist->Load(stream.Get());
}

void SetParams(IUnknown* object, float first, float second)
{
    ComPtr<IMediaParams> params;
    ASSERT_EQ(object->QueryInterface(IID_IMediaParams, params.OutVoid()), S_OK);
    ASSERT_EQ(params->SetParam(0, first), S_OK);
    ASSERT_EQ(params->SetParam(1, second), S_OK);
}

TEST(DmoState, AStateSavedByOneFaceLoadsInTheOther)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateFilter(kBuiltInFilter, filter));
    ComPtr<IUnknown> dmo;
    ASSERT_EQ(folder.CreateObject(kBuiltInDmo, IID_IUnknown, dmo.OutVoid()), S_OK);
    // The state of a fresh media object, so the filter's saved state can be shown to differ once
    // its parameters are set.
    const std::vector<BYTE> untouched = Saved(dmo.Get());

    SetParams(filter.Get(), 0.25F, 0.75F);
    const std::vector<BYTE> fromFilter = Saved(filter.Get());
    ASSERT_GT(fromFilter.size(), 24U);
    EXPECT_NE(fromFilter, untouched);
    ASSERT_EQ(Loaded(dmo.Get(), fromFilter), S_OK);
    // A load followed by a save must reproduce the loaded bytes exactly, in both directions.
    EXPECT_EQ(Saved(dmo.Get()), fromFilter) << "filter to media object";

    SetParams(dmo.Get(), 0.5F, 0.125F);
    const std::vector<BYTE> fromDmo = Saved(dmo.Get());
    EXPECT_NE(fromDmo, fromFilter);
    ASSERT_EQ(Loaded(filter.Get(), fromDmo), S_OK);
    EXPECT_EQ(Saved(filter.Get()), fromDmo) << "media object to filter";

    CLSID clsid = {};
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(dmo->QueryInterface(IID_IPersistStream, persist.OutVoid()), S_OK);
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    // Even after loading a state saved by the filter, the media object still names its own CLSID.
    EXPECT_EQ(clsid, kBuiltInDmo);
}

// The wrapper creates the media object aggregated and hands out its interfaces; the page the
// media object names is the filter's.
TEST(DmoWrapper, AggregatesTheMediaObjectAndHandsOutItsInterfaces)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IBaseFilter> wrapped;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateWrapped(kBuiltInDmo, wrapped));
    ComPtr<IMediaObject> object;
    ASSERT_EQ(wrapped->QueryInterface(IID_IMediaObject, object.OutVoid()), S_OK);
    ComPtr<IUnknown> outer;
    // Under COM aggregation, the inner object's IUnknown query returns the outer object. Equality
    // with the wrapper's IUnknown shows the wrapper created the media object aggregated.
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, outer.OutVoid()), S_OK);
    ComPtr<IUnknown> wrapperIdentity;
    ASSERT_EQ(wrapped->QueryInterface(IID_IUnknown, wrapperIdentity.OutVoid()), S_OK);
    EXPECT_EQ(outer.Get(), wrapperIdentity.Get()) << "the media object's interfaces delegate to the wrapper";
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(wrapped->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()), S_OK);
    CAUUID list = {};
    // GetPages allocates the array with the task allocator, which is freed after the check. There
    // must be exactly one page, the CLSID the page test creates.
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1U);
    const CLSID builtInPage = {0x098E5A67, 0xEB48, 0x46F8, {0xB9, 0xC4, 0x7C, 0xA4, 0xAE, 0x67, 0xCE, 0xC3}};
    EXPECT_EQ(list.pElems[0], builtInPage);
    CoTaskMemFree(list.pElems);
    DWORD count = 0;
    ComPtr<IMediaParamInfo> info;
    ASSERT_EQ(wrapped->QueryInterface(IID_IMediaParamInfo, info.OutVoid()), S_OK);
    ASSERT_EQ(info->GetParamCount(&count), S_OK);
    EXPECT_GT(count, 0U);
}

// Clone: a copy with the same types and the same settings.
TEST(DmoClone, CopiesTypesAndSettings)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IMediaObject> object;
    ASSERT_EQ(folder.CreateObject(kBuiltInDmo, IID_IMediaObject, object.OutVoid()), S_OK);
    OwnedType type = MakeType(TypeKind::Pcm16Stereo);
    ASSERT_EQ(object->SetInputType(0, &type.type, 0), S_OK);
    ASSERT_EQ(object->SetOutputType(0, &type.type, 0), S_OK);
    SetParams(object.Get(), 0.375F, 0.625F);
    ComPtr<IMediaObjectInPlace> inPlace;
    ASSERT_EQ(object->QueryInterface(IID_IMediaObjectInPlace, inPlace.OutVoid()), S_OK);
    ComPtr<IMediaObjectInPlace> copy;
    // Clone comes from the in-place interface. The copy must save the same state and report the
    // same output type as the original.
    ASSERT_EQ(inPlace->Clone(copy.Out()), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Saved(copy.Get()), Saved(object.Get()));
    ComPtr<IMediaObject> copied;
    ASSERT_EQ(copy->QueryInterface(IID_IMediaObject, copied.OutVoid()), S_OK);
    DMO_MEDIA_TYPE current = {};
    ASSERT_EQ(copied->GetOutputCurrentType(0, &current), S_OK);
    ASSERT_EQ(current.cbFormat, type.type.cbFormat);
    EXPECT_EQ(std::memcmp(current.pbFormat, type.type.pbFormat, current.cbFormat), 0);
    FreeType(current);
    // The copy processes as the original does.
    std::vector<BYTE> a = transformtest::MakeSignal(WAVE_FORMAT_PCM, 2, 500);
    std::vector<BYTE> b = a;
    EXPECT_EQ(inPlace->Process(static_cast<ULONG>(a.size()), a.data(), 0, DMO_INPLACE_NORMAL), S_OK);
    EXPECT_EQ(copy->Process(static_cast<ULONG>(b.size()), b.data(), 0, DMO_INPLACE_NORMAL), S_OK);
    // Neither object has processed anything before this, and both have the same settings, so equal
    // input must give equal bytes.
    EXPECT_TRUE(a == b);
}

// The property page serves the media object (here inside the wrapper, as a DirectShow host shows
// it) as it serves the filter: it links to the effect and shows the parameter panel and its strip.
TEST(DmoPage, ThePageLinksToTheMediaObjectsEffect)
{
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ComPtr<IBaseFilter> wrapped;
    ASSERT_HRESULT_SUCCEEDED(folder.CreateWrapped(kBuiltInDmo, wrapped));
    const CLSID builtInPage = {0x098E5A67, 0xEB48, 0x46F8, {0xB9, 0xC4, 0x7C, 0xA4, 0xAE, 0x67, 0xCE, 0xC3}};
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(folder.CreateObject(builtInPage, IID_IPropertyPage, page.OutVoid()), S_OK);
    IUnknown* objects[] = {wrapped.Get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    PROPPAGEINFO info = {};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    CoTaskMemFree(info.pszTitle);
    EXPECT_GT(info.size.cy, 175) << "the panel's rows and the strip below the editor area";

    // A top-level STATIC window hosts the page so its child windows can be counted. It is never
    // made visible.
    HWND parent = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 600, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    const RECT place = {0, 0, info.size.cx, info.size.cy};
    ASSERT_EQ(page->Activate(parent, &place, FALSE), S_OK);
    EXPECT_NE(FindWindowExA(parent, nullptr, "PanelClass", nullptr), nullptr) << "the strip";
    int children = 0;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++children;
    }
    EXPECT_GE(children, 2) << "the editor's frame and the strip";
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(page->SetObjects(0, objects), S_OK);
    DestroyWindow(parent);
}

// The in-place path (DirectSound's) renders what ProcessInput and ProcessOutput render, envelopes
// timed by the start times given, and its tail (zeroed buffers after S_FALSE) is the tail that
// Discontinuity brings out.
struct InPlaceCase {
    const char* name;
    bool fixed;
};

class DmoInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(DmoInPlace, RendersWhatTheBufferedPathRenders)
{
    const InPlaceCase& c = GetParam();
    ComApartment com;
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    ASSERT_TRUE(folder.WriteIni(kFixedIni));
    // Two objects of the same entry: one is fed through ProcessInput and ProcessOutput, the other
    // through the in-place interface. Both get the same types and envelope so their bytes can be
    // compared.
    const CLSID clsid = c.fixed ? kFixedDmo : kBuiltInDmo;
    ComPtr<IMediaObject> buffered;
    ComPtr<IMediaObject> inPlaceObject;
    ASSERT_EQ(folder.CreateObject(clsid, IID_IMediaObject, buffered.OutVoid()), S_OK);
    ASSERT_EQ(folder.CreateObject(clsid, IID_IMediaObject, inPlaceObject.OutVoid()), S_OK);
    OwnedType type = MakeType(TypeKind::FloatStereo);
    for (IMediaObject* object : {buffered.Get(), inPlaceObject.Get()}) {
        ASSERT_EQ(object->SetInputType(0, &type.type, 0), S_OK);
        ASSERT_EQ(object->SetOutputType(0, &type.type, 0), S_OK);
        ComPtr<IMediaParams> params;
        ASSERT_EQ(object->QueryInterface(IID_IMediaParams, params.OutVoid()), S_OK);
        MP_ENVELOPE_SEGMENT segments[] = {{0, kSecond / 10, 0.0F, 0.9F, MP_CURVE_JUMP, 0},
                                          {0, kSecond / 4, 0.0F, 0.2F, MP_CURVE_JUMP, 0}};
        ASSERT_EQ(params->AddEnvelope(0, 2, segments), S_OK);
    }
    ComPtr<IMediaObjectInPlace> inPlace;
    ASSERT_EQ(inPlaceObject->QueryInterface(IID_IMediaObjectInPlace, inPlace.OutVoid()), S_OK);

    // 441 frames is 10 ms at 44.1 kHz. Each block is 441 × 8 = 3528 bytes starting at b × 100,000
    // units, and 40 blocks span 0.4 s, past both envelope segments.
    constexpr std::int32_t kBlock = 441;  // 10 ms
    constexpr std::int32_t kBlocks = 40;
    const std::vector<BYTE> signal = transformtest::MakeSignal(WAVE_FORMAT_IEEE_FLOAT, 2, kBlock * kBlocks);
    const std::size_t blockBytes = kBlock * 8;
    std::vector<BYTE> viaBuffers;
    std::vector<BYTE> viaInPlace;
    HRESULT last = S_OK;
    for (std::int32_t b = 0; b < kBlocks; ++b) {
        const REFERENCE_TIME start = b * (kSecond / 100);
        TestMediaBuffer input(static_cast<DWORD>(blockBytes));
        std::memcpy(input.Bytes().data(), signal.data() + b * blockBytes, blockBytes);
        input.SetLength(static_cast<DWORD>(blockBytes));
        ASSERT_EQ(buffered->ProcessInput(0, &input,
                                         DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_TIMELENGTH,
                                         start, kSecond / 100),
                  S_OK);
        TestMediaBuffer output(static_cast<DWORD>(blockBytes));
        DMO_OUTPUT_DATA_BUFFER out = {&output, 0, 0, 0};
        DWORD status = 0;
        ASSERT_EQ(buffered->ProcessOutput(0, 1, &out, &status), S_OK);
        // Only the written length is kept, since ProcessOutput need not fill the buffer.
        viaBuffers.insert(viaBuffers.end(), output.Bytes().begin(), output.Bytes().begin() + output.Length());

        std::vector<BYTE> block(signal.begin() + b * blockBytes, signal.begin() + (b + 1) * blockBytes);
        last = inPlace->Process(static_cast<ULONG>(block.size()), block.data(), start, DMO_INPLACE_NORMAL);
        ASSERT_TRUE(SUCCEEDED(last));
        viaInPlace.insert(viaInPlace.end(), block.begin(), block.end());
    }
    // Only the last block's answer is checked: after it the fixed entry still owes a tail and the
    // variable one owes nothing.
    EXPECT_EQ(last, c.fixed ? S_FALSE : S_OK) << "S_FALSE: a tail is owed";
    ASSERT_EQ(buffered->Discontinuity(0), S_OK);
    // Drains the tail in 256-byte buffers, 32 frames each, until ProcessOutput stops answering
    // S_OK.
    for (;;) {
        TestMediaBuffer output(256);
        DMO_OUTPUT_DATA_BUFFER out = {&output, 0, 0, 0};
        DWORD status = 0;
        if (buffered->ProcessOutput(0, 1, &out, &status) != S_OK) {
            break;
        }
        viaBuffers.insert(viaBuffers.end(), output.Bytes().begin(), output.Bytes().begin() + output.Length());
    }
    REFERENCE_TIME tailStart = kBlocks * (kSecond / 100);
    // Feeds zeroed 32-frame buffers, each stamped 32 × 10^7 / 44100 = 7256 units after the last,
    // until Process answers S_OK. The fixed 128-frame tail takes 4 of them, adding 1024 bytes. The
    // guard ends a tail running past 1024 frames.
    while (last == S_FALSE) {
        std::vector<BYTE> zeros(32 * 8, 0);  // 32 frames at a time
        last = inPlace->Process(static_cast<ULONG>(zeros.size()), zeros.data(), tailStart, DMO_INPLACE_ZERO);
        tailStart += 32 * kSecond / 44100;
        viaInPlace.insert(viaInPlace.end(), zeros.begin(), zeros.end());
        ASSERT_LE(viaInPlace.size(), signal.size() + 1024 * 8) << "the tail never ends";
    }
    EXPECT_EQ(last, S_OK);
    // Both paths must add exactly the tail: 40 × 3528 bytes, plus 128 × 8 = 1024 for the fixed
    // entry.
    EXPECT_EQ(viaBuffers.size(), signal.size() + (c.fixed ? kFixedLatency * 8 : 0));
    EXPECT_TRUE(viaInPlace == viaBuffers) << "the two paths render differently";
}

INSTANTIATE_TEST_SUITE_P(Paths, DmoInPlace,
                         ::testing::Values(InPlaceCase{"variable", false}, InPlaceCase{"fixed", true}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
