// Plexwrap's media-parameter interfaces and state stream through the real COM objects: a copy of the
// module with a Plexwrap.ini wrapping fixture effects (one keeping its programs as parameters, one
// as chunks, one without programs), loaded with LoadLibrary; state saved through IPersistStream
// into streams from CreateStreamOnHGlobal (or one that runs out of room) and loaded into fresh
// filters, with projects written here byte by byte as another host's would be.
#include <gtest/gtest.h>

#include <dshow.h>
#include <medparam.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "graph_support.h"
#include "host_test_support.h"
#include "persist_bytes.h"
#include "plexwrap_support.h"

namespace plexwrap_test {
namespace {

using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using Bytes = std::vector<std::uint8_t>;

// Class of Plexwrap's built-in entry. Its effect is missing from this module folder, so its filter
// has no parameters.
const CLSID kBuiltInFilter = {0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
// Filter classes of the three entries of kFixtureIni, in the order of its FilterClsid lines.
const CLSID kParamsFilter = {0x51A0C0E1, 0x6D2B, 0x4F3C, {0x8A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
const CLSID kChunksFilter = {0x51A0C0E1, 0x6D2B, 0x4F3C, {0x8A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
const CLSID kNoProgramsFilter = {
    0x51A0C0E1, 0x6D2B, 0x4F3C, {0x8A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
// The one time format the filters report through IMediaParamInfo and accept in SetTimeFormat.
const GUID kTimeReference = {0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};

// Three effects wrapped by one Plexwrap.ini. Each Dll name matches a file that SetUp adds to the
// folder.
const char* const kFixtureIni = "[Effect1]\r\n"
                                "Name=Fixture Params\r\n"
                                "Dll=fx_working.dll\r\n"
                                "FilterClsid={51A0C0E1-6D2B-4F3C-8A11-223344556601}\r\n"
                                "PageClsid={51A0C0E1-6D2B-4F3C-8A11-223344556611}\r\n"
                                "[Effect2]\r\n"
                                "Name=Fixture Chunks\r\n"
                                "Dll=fx_chunks.dll\r\n"
                                "FilterClsid={51A0C0E1-6D2B-4F3C-8A11-223344556602}\r\n"
                                "PageClsid={51A0C0E1-6D2B-4F3C-8A11-223344556612}\r\n"
                                "[Effect3]\r\n"
                                "Name=Fixture No Programs\r\n"
                                "Dll=fx_no_programs.dll\r\n"
                                "FilterClsid={51A0C0E1-6D2B-4F3C-8A11-223344556603}\r\n"
                                "PageClsid={51A0C0E1-6D2B-4F3C-8A11-223344556613}\r\n";

// Little-endian words and fields of a state stream, written out by hand.
class StreamBuilder {
public:
    // The persistent-stream header: version as "%011d " in UTF-16LE.
    StreamBuilder& Header(const char* text = "00000000000 ")
    {
        // Each ASCII character becomes two bytes, the character then zero. The default
        // 12-character header therefore takes 24 bytes, the 24 that every size check below adds.
        for (const char* c = text; *c != '\0'; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(*c));
            bytes.push_back(0);
        }
        return *this;
    }
    StreamBuilder& Word(std::uint32_t value)
    {
        // Least significant byte first, so 268 is written as 0C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    StreamBuilder& Float(float value)
    {
        // Copies the float's bit pattern, so every value is stored exactly, NaN and infinity
        // included.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Word(bits);
    }
    // Always 64 bytes: the name's bytes, then zeros, with no length prefix. For example, "Warm" is
    // 4 bytes followed by 60 zeros.
    StreamBuilder& Name(const std::string& name)
    {
        Bytes field(64, 0);
        std::memcpy(field.data(), name.data(), name.size());
        bytes.insert(bytes.end(), field.begin(), field.end());
        return *this;
    }
    StreamBuilder& Raw(const Bytes& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }

    Bytes bytes;
};

// The values these tests expect the fixture effect to hold before anything changes them. For
// program 1, parameter 2, that is 0.02 + 0.2 = 0.22.
float FixtureValue(int p, int i)
{
    return static_cast<float>(p + 1) / 100.0F + static_cast<float>(i) / 10.0F;
}

// Each test gets its own apartment, module folder and loaded copy. Members are built in
// declaration order, so COM starts before the folder and module and ends after them.
class Automation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hosttest::MessageCatcher::Available()) {
            GTEST_SKIP() << "message boxes need a display";
        }
        // Each effect is copied under the Dll name that kFixtureIni gives it; a copy that fails
        // ends SetUp.
        ASSERT_TRUE(folder.Add(EffectPath(KS_PLUGIN_FX_WORKING), "fx_working.dll"));
        ASSERT_TRUE(folder.Add(EffectPath(KS_PLUGIN_FX_CHUNKS), "fx_chunks.dll"));
        ASSERT_TRUE(folder.Add(EffectPath(KS_PLUGIN_FX_NO_PROGRAMS), "fx_no_programs.dll"));
        module = std::make_unique<LoadedModule>(folder.ModulePath());
        ASSERT_TRUE(module->Handle());
    }

    // Creates through the loaded copy's own class factory. Any failure leaves the filter null with
    // a test failure recorded, so callers ASSERT_TRUE it.
    ComPtr<IBaseFilter> Create(const CLSID& clsid)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(module->getClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
        ComPtr<IBaseFilter> filter;
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()), S_OK);
        }
        return filter;
    }

    static Bytes Save(IBaseFilter* filter) { return test::SavedState(filter); }
    static HRESULT Load(IBaseFilter* filter, const Bytes& bytes) { return test::LoadState(filter, bytes); }

    ComApartment com;
    ModuleFolder folder{kFixtureIni};
    std::unique_ptr<LoadedModule> module;
};

// ---------------------------------------------------------------------------------------------
// IMediaParamInfo and IMediaParams.

TEST_F(Automation, ParameterInformation)
{
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ComPtr<IMediaParamInfo> info = filter.As<IMediaParamInfo>();
    ASSERT_TRUE(info);
    DWORD count = 0;
    ASSERT_EQ(info->GetParamCount(&count), S_OK);
    EXPECT_EQ(count, 4U);

    ComPtr<IMediaParams> params = filter.As<IMediaParams>();
    // The value is set first because mpdNeutralValue reports the current value. 0.625 is exact in
    // a float, so the equality checks hold.
    ASSERT_EQ(params->SetParam(2, 0.625F), S_OK);
    MP_PARAMINFO record = {};
    ASSERT_EQ(info->GetParamInfo(2, &record), S_OK);
    EXPECT_EQ(record.mpType, MPT_FLOAT);
    EXPECT_EQ(record.mopCaps, static_cast<MP_CAPS>(MP_CAPS_CURVE_JUMP));
    EXPECT_EQ(record.mpdMinValue, 0.0F);
    EXPECT_EQ(record.mpdMaxValue, 1.0F);
    EXPECT_EQ(record.mpdNeutralValue, 0.625F) << "the current value";
    EXPECT_EQ(std::wstring(record.szLabel), L"Param 2");
    EXPECT_EQ(std::wstring(record.szUnitText), L"dB");
    MP_DATA value = 0.0F;
    ASSERT_EQ(params->GetParam(2, &value), S_OK);
    EXPECT_EQ(value, 0.625F);

    WCHAR* text = nullptr;
    // The buffer is COM-allocated and checked as its first 64 characters: name, terminator, unit,
    // terminator, then zeros. The caller frees it.
    ASSERT_EQ(info->GetParamText(1, &text), S_OK);
    ASSERT_NE(text, nullptr);
    std::vector<WCHAR> expected(64, L'\0');
    const wchar_t layout[] = L"Param 1\0dB";
    std::memcpy(expected.data(), layout, sizeof layout);
    EXPECT_EQ(std::vector<WCHAR>(text, text + 64), expected) << "name, zero, unit, zero, then zeros";
    CoTaskMemFree(text);

    DWORD formats = 0;
    EXPECT_EQ(info->GetNumTimeFormats(&formats), S_OK);
    EXPECT_EQ(formats, 1U);
    GUID format = GUID_NULL;
    EXPECT_EQ(info->GetSupportedTimeFormat(0, &format), S_OK);
    EXPECT_EQ(format, kTimeReference);
    // Index 1 is past the single format.
    EXPECT_EQ(info->GetSupportedTimeFormat(1, &format), E_INVALIDARG);
    MP_TIMEDATA data = 99;
    format = GUID_NULL;
    EXPECT_EQ(info->GetCurrentTimeFormat(&format, &data), S_OK);
    EXPECT_EQ(format, kTimeReference);
    // The current format comes with a time-data value of 0, overwriting the 99 stored in data
    // first.
    EXPECT_EQ(data, 0U);
    EXPECT_EQ(params->SetTimeFormat(kTimeReference, 0), S_OK);
    // Only the one reported format is accepted; GUID_NULL is refused.
    EXPECT_EQ(params->SetTimeFormat(GUID_NULL, 0), E_INVALIDARG);
}

TEST_F(Automation, InvalidIndicesAreRefused)
{
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ComPtr<IMediaParamInfo> info = filter.As<IMediaParamInfo>();
    ComPtr<IMediaParams> params = filter.As<IMediaParams>();
    // 4 is one past the last of four parameters. 0x80000000 and 0xFFFFFFFF are negative when read
    // as signed 32-bit numbers.
    for (DWORD index : {4UL, 0x80000000UL, 0xFFFFFFFFUL}) {
        MP_PARAMINFO record = {};
        WCHAR* text = nullptr;
        MP_DATA value = 0.0F;
        EXPECT_EQ(info->GetParamInfo(index, &record), E_INVALIDARG) << index;
        EXPECT_EQ(info->GetParamText(index, &text), E_INVALIDARG) << index;
        EXPECT_EQ(params->GetParam(index, &value), E_INVALIDARG) << index;
        EXPECT_EQ(params->SetParam(index, 0.5F), E_INVALIDARG) << index;
        EXPECT_EQ(params->FlushEnvelope(index, 0, 100), E_INVALIDARG) << index;
        MP_ENVELOPE_SEGMENT segment = {0, 100, 0.0F, 1.0F, MP_CURVE_JUMP, 0};
        EXPECT_EQ(params->AddEnvelope(index, 1, &segment), S_OK) << index << ": queued, ignored when due";
    }

    // The built-in entry's effect is missing: no parameters at all.
    ComPtr<IBaseFilter> empty = Create(kBuiltInFilter);
    ASSERT_TRUE(empty);
    // count starts at 7 so the test can see GetParamCount write the 0.
    DWORD count = 7;
    EXPECT_EQ(empty.As<IMediaParamInfo>()->GetParamCount(&count), S_OK);
    EXPECT_EQ(count, 0U);
    MP_DATA value = 0.0F;
    EXPECT_EQ(empty.As<IMediaParams>()->GetParam(0, &value), E_INVALIDARG);
}

// An envelope the queue has no room for is refused whole, before any segment is read: the count
// here claims far more segments than the one there is.
TEST_F(Automation, AnEnvelopeWithoutRoomIsRefusedWhole)
{
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ComPtr<IMediaParams> params = filter.As<IMediaParams>();
    MP_ENVELOPE_SEGMENT segment = {0, 100, 0.0F, 1.0F, MP_CURVE_JUMP, 0};
    // A count of 0xFFFFFFFF segments can't fit in the queue. The later call with a count of 1
    // shows the queue still takes envelopes.
    EXPECT_EQ(params->AddEnvelope(0, 0xFFFFFFFFUL, &segment), E_OUTOFMEMORY);
    EXPECT_EQ(params->AddEnvelope(0, 1, &segment), S_OK) << "the filter goes on";
}

TEST_F(Automation, SetParamMarksTheStateUnsaved)
{
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ComPtr<IPersistStream> persist = filter.As<IPersistStream>();
    // Saving first clears the dirty flag, so the S_OK from IsDirty afterwards comes from SetParam
    // alone.
    Save(filter.Get());
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(filter.As<IMediaParams>()->SetParam(0, 0.5F), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

// ---------------------------------------------------------------------------------------------
// The state stream.

TEST_F(Automation, ParameterFormIsSavedByteForByte)
{
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ASSERT_EQ(filter.As<IMediaParams>()->SetParam(3, 0.75F), S_OK);
    StreamBuilder expected;
    // Body length 268 counts every body byte including this word: four words (16), three records
    // of a 64-byte name and four floats (3 × 80 = 240), and three closing words (12). Form 0 is
    // the parameter form, followed by 3 programs of 4 parameters.
    expected.Header().Word(268).Word(0).Word(3).Word(4);
    for (int p = 0; p < 3; ++p) {
        expected.Name("Fixture " + std::to_string(p));
        for (int i = 0; i < 4; ++i) {
            // Only program 0's parameter 3 changes, since SetParam acts on the current program,
            // which the closing word below gives as 0.
            expected.Float(p == 0 && i == 3 ? 0.75F : FixtureValue(p, i));
        }
    }
    // Current program 0, then two zero words.
    expected.Word(0).Word(0).Word(0);
    EXPECT_EQ(Save(filter.Get()), expected.bytes);
    ULARGE_INTEGER size = {};
    ASSERT_EQ(filter.As<IPersistStream>()->GetSizeMax(&size), S_OK);
    // GetSizeMax gives exactly the saved size: the 24-byte header plus 268.
    EXPECT_EQ(size.QuadPart, 24U + 268U);
}

TEST_F(Automation, ChunkFormIsSavedByteForByte)
{
    ComPtr<IBaseFilter> filter = Create(kChunksFilter);
    ASSERT_TRUE(filter);
    // The 13-byte chunk the chunk fixture reports.
    const Bytes bank = {'B', 'A', 'N', 'K', 0, 0, 7, 8, 9, 10, 11, 12, 13};
    // Body length 37 = three leading words (12) + 13 chunk bytes + three closing words (12); form
    // 1 is the chunk form.
    const Bytes expected =
        StreamBuilder().Header().Word(37).Word(1).Word(13).Raw(bank).Word(0).Word(0).Word(0).bytes;
    EXPECT_EQ(Save(filter.Get()), expected);
    ULARGE_INTEGER size = {};
    ASSERT_EQ(filter.As<IPersistStream>()->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 24U + 37U);
}

TEST_F(Automation, AFilterWithoutItsEffectSavesAnEmptyBody)
{
    ComPtr<IBaseFilter> filter = Create(kBuiltInFilter);
    ASSERT_TRUE(filter);
    // Body length 28 is seven words: the length itself, form 0, no programs, no parameters and the
    // three closing words.
    EXPECT_EQ(Save(filter.Get()),
              StreamBuilder().Header().Word(28).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).bytes);
}

// A project made elsewhere: every program renamed and changed, program 2 current.
Bytes StoredProject(const char* header)
{
    // Same layout as ParameterFormIsSavedByteForByte, with the header left to the caller so
    // HeaderRulesDecideWhetherTheBodyIsApplied can vary it.
    StreamBuilder project;
    project.Header(header).Word(268).Word(0).Word(3).Word(4);
    const char* names[] = {"Warm", "Bright and wide", "Last one"};
    for (int p = 0; p < 3; ++p) {
        project.Name(names[p]);
        for (int i = 0; i < 4; ++i) {
            // Values step by p/8 and -i/16 around 0.5, all exact in a float. Program 2, parameter
            // 1 is 0.5 + 0.25 - 0.0625 = 0.6875.
            project.Float(0.5F + static_cast<float>(p) / 8.0F - static_cast<float>(i) / 16.0F);
        }
    }
    // Current program 2, then two zero words.
    project.Word(2).Word(0).Word(0);
    return project.bytes;
}

TEST_F(Automation, AFreshFilterLoadsEveryProgramAndTheCurrentOne)
{
    const Bytes project = StoredProject("00000000000 ");
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ASSERT_EQ(Load(filter.Get(), project), S_OK);
    // A successful load leaves the filter unsaved.
    EXPECT_EQ(filter.As<IPersistStream>()->IsDirty(), S_OK);
    MP_DATA value = 0.0F;
    ASSERT_EQ(filter.As<IMediaParams>()->GetParam(1, &value), S_OK);
    EXPECT_EQ(value, 0.5F + 2.0F / 8.0F - 1.0F / 16.0F) << "program 2 is current";
    // Saving reads back every program's name (from the host's names) and values (each program selected).
    EXPECT_EQ(Save(filter.Get()), project);

    ComPtr<IBaseFilter> chunks = Create(kChunksFilter);
    ASSERT_TRUE(chunks);
    // Body length 31 = three leading words (12) + 7 chunk bytes + three closing words (12), with
    // current program 1.
    const Bytes chunkProject = StreamBuilder()
                                   .Header()
                                   .Word(31)
                                   .Word(1)
                                   .Word(7)
                                   .Raw({'S', 'T', 'O', 'R', 'E', 'D', 0})
                                   .Word(1)
                                   .Word(0)
                                   .Word(0)
                                   .bytes;
    ASSERT_EQ(Load(chunks.Get(), chunkProject), S_OK);
    EXPECT_EQ(Save(chunks.Get()), chunkProject);
}

// The project with its last bytes left off.
Bytes WithoutTail(Bytes project, std::size_t count)
{
    // count must not exceed the project's size; the tests cut 10 or 12 bytes from a 292-byte
    // project.
    project.resize(project.size() - count);
    return project;
}

// The stored project with one value (program 1, parameter 2) replaced.
Bytes ProjectWithValue(float value)
{
    Bytes project = StoredProject("00000000000 ");
    // Offset 192 is the 24-byte header, the four leading words (16), program 0's record of 64 + 16
    // bytes (80), program 1's name (64) and two floats (8).
    const std::size_t offset = 24 + 16 + 80 + 64 + 2 * 4;
    std::memcpy(&project[offset], &value, sizeof value);
    return project;
}

// One header text and the HRESULT that Load must give for it.
struct HeaderCase {
    const char* name;
    const char* header;
    HRESULT expected;
};

TEST_F(Automation, HeaderRulesDecideWhetherTheBodyIsApplied)
{
    // Versions are accepted whatever their value, even negative or with a tab in place of the
    // space. A letter among the digits fails the whole load.
    const HeaderCase cases[] = {
        {"version 0", "00000000000 ", S_OK},
        {"version 7", "00000000007 ", S_OK},
        {"version -3, tab", "-0000000003\t", S_OK},
        {"a letter", "0000000000x ", VFW_E_INVALID_FILE_FORMAT},
        {"a letter first", "A0000000000 ", VFW_E_INVALID_FILE_FORMAT},
    };
    for (const HeaderCase& c : cases) {
        ComPtr<IBaseFilter> filter = Create(kParamsFilter);
        ASSERT_TRUE(filter);
        // The state saved before loading is the reference that a refused load must leave
        // unchanged.
        const Bytes before = Save(filter.Get());
        EXPECT_EQ(Load(filter.Get(), StoredProject(c.header)), c.expected) << c.name;
        const Bytes after = Save(filter.Get());
        if (c.expected == S_OK) {
            // An applied body saves back as StoredProject with the version-0 header, whatever
            // header it was loaded with.
            EXPECT_EQ(after, StoredProject("00000000000 ")) << c.name << ": applied";
        } else {
            EXPECT_EQ(after, before) << c.name << ": nothing applied";
        }
    }
}

TEST_F(Automation, ADamagedBodyFailsTheLoadAndChangesNothing)
{
    struct BodyCase {
        const char* name;
        const CLSID* clsid;
        Bytes stream;
    };
    // Each stream is malformed in one way: lengths or counts the data can't back (a chunk length
    // of 36 with 3 bytes, 0x7FFFFFF0 with 100, or 0x40000000 programs); streams cut at the header,
    // after the form flag, or before or inside the current-program word (12 or 10 bytes short);
    // counts of -1 programs or 0x80000000 parameters read as signed; and a NaN or infinity at
    // program 1, parameter 2.
    const BodyCase cases[] = {
        {"chunk longer than the data", &kChunksFilter,
         StreamBuilder().Header().Word(60).Word(1).Word(36).Raw({1, 2, 3}).bytes},
        {"chunk of 2 GiB", &kChunksFilter,
         StreamBuilder().Header().Word(0).Word(1).Word(0x7FFFFFF0).Raw(Bytes(100, 1)).bytes},
        {"records cut short", &kParamsFilter,
         StreamBuilder().Header().Word(268).Word(0).Word(3).Word(4).Name("Cut").bytes},
        {"absurd program count", &kParamsFilter,
         StreamBuilder().Header().Word(0).Word(0).Word(0x40000000).Word(4).bytes},
        {"an empty stream", &kParamsFilter, {}},
        {"the header only", &kParamsFilter, StreamBuilder().Header().bytes},
        {"ending before the current program", &kParamsFilter, WithoutTail(StoredProject("00000000000 "), 12)},
        {"ending inside the current program", &kParamsFilter, WithoutTail(StoredProject("00000000000 "), 10)},
        {"chunk form ending after its flag", &kChunksFilter, StreamBuilder().Header().Word(24).Word(1).bytes},
        {"chunk form ending before the current program", &kChunksFilter,
         StreamBuilder().Header().Word(27).Word(1).Word(3).Raw({1, 2, 3}).bytes},
        {"negative program count", &kParamsFilter,
         StreamBuilder().Header().Word(28).Word(0).Word(0xFFFFFFFF).Word(4).Word(0).Word(0).Word(0).bytes},
        {"negative parameter count", &kParamsFilter,
         StreamBuilder().Header().Word(28).Word(0).Word(0).Word(0x80000000).Word(0).Word(0).Word(0).bytes},
        {"a value that is not a number", &kParamsFilter,
         ProjectWithValue(std::numeric_limits<float>::quiet_NaN())},
        {"an infinite value", &kParamsFilter, ProjectWithValue(std::numeric_limits<float>::infinity())},
    };
    // A fresh filter for each case, so no case is judged through the state an earlier one left.
    for (const BodyCase& c : cases) {
        ComPtr<IBaseFilter> filter = Create(*c.clsid);
        ASSERT_TRUE(filter);
        const Bytes before = Save(filter.Get());
        EXPECT_EQ(Load(filter.Get(), c.stream), VFW_E_INVALID_FILE_FORMAT) << c.name;
        // Identical bytes show that nothing was applied, program names included.
        EXPECT_EQ(Save(filter.Get()), before) << c.name;
    }
}

TEST_F(Automation, ValuesOutOfRangeAreLimitedAndEveryProgramKeepsItsName)
{
    // 1e30 and 1.5 lie above the 0 to 1 range, -2 lies below it, and 0.375 lies within it.
    const float stored[4] = {1e30F, -2.0F, 1.5F, 0.375F};
    StreamBuilder project;
    project.Header().Word(268).Word(0).Word(3).Word(4);
    const char* names[] = {"First", "Second", "Third"};
    for (const char* name : names) {
        project.Name(name);
        for (float value : stored) {
            project.Float(value);
        }
    }
    // Current program 1, then two zero words.
    project.Word(1).Word(0).Word(0);
    // Starts from a fresh probe before the filter exists; the probe's effect is read after the
    // load.
    hosttest::FreshProbe();
    ComPtr<IBaseFilter> filter = Create(kParamsFilter);
    ASSERT_TRUE(filter);
    ASSERT_EQ(Load(filter.Get(), project.bytes), S_OK);
    // Values are limited to 0..1: 1e30 and 1.5 become 1, -2 becomes 0, and 0.375 stays.
    const float expected[4] = {1.0F, 0.0F, 1.0F, 0.375F};
    for (DWORD i = 0; i < 4; ++i) {
        MP_DATA value = -1.0F;
        ASSERT_EQ(filter.As<IMediaParams>()->GetParam(i, &value), S_OK);
        EXPECT_EQ(value, expected[i]) << i;
    }
    // The effect itself holds each name at its own program (asked directly, past the filter).
    AEffect* effect = hosttest::Probe().effect;
    ASSERT_NE(effect, nullptr);
    // Selecting each program on the effect and reading its name shows that all three names reached
    // the effect, not only the current program's.
    for (int p = 0; p < 3; ++p) {
        char name[256] = {};
        effect->dispatcher(effect, effSetProgram, 0, p, nullptr, 0.0F);
        effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0F);
        EXPECT_STREQ(name, names[p]) << p;
    }
    // Selects program 1 again, the current program the load set, so the effect is left as the load
    // left it.
    effect->dispatcher(effect, effSetProgram, 0, 1, nullptr, 0.0F);
}

// An IStream over memory that takes only room bytes; a write beyond fails with STG_E_MEDIUMFULL,
// or, with shortWrites, stores what fits and reports the shorter count.
class FullStream : public IStream {
public:
    // Writes land in a memory stream from CreateStreamOnHGlobal. Reads, seeks and the other
    // methods pass straight through, so only Write is limited.
    FullStream(std::size_t room, bool shortWrites) : room(room), shortWrites(shortWrites)
    {
        CreateStreamOnHGlobal(nullptr, TRUE, inner.Out());
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts. The starting 1 is the test's own reference, and nothing is freed at zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }  // lives on the test's stack
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* done) override
    {
        return inner->Read(data, size, done);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* done) override
    {
        // used never exceeds room, so room - used can't wrap. With room 10 and a 24-byte header
        // write, fits is 10.
        const auto fits = static_cast<ULONG>(std::min<std::size_t>(size, room - used));
        // Without shortWrites, a write that doesn't fit whole is refused and stores nothing, even
        // when part of it would fit.
        if (fits < size && !shortWrites) {
            if (done != nullptr) {
                *done = 0;
            }
            return STG_E_MEDIUMFULL;
        }
        // With shortWrites, the part that fits is stored and done reports it: room 10 gives done =
        // 10 for the 24-byte header. Every later write then stores 0 bytes and still returns S_OK.
        used += fits;
        if (fits == 0) {
            if (done != nullptr) {
                *done = 0;
            }
            return S_OK;
        }
        return inner->Write(data, fits, done);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        return inner->Seek(move, origin, position);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner->SetSize(size); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override
    {
        return inner->CopyTo(to, size, read, written);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner->Commit(flags); }
    HRESULT STDMETHODCALLTYPE Revert() override { return inner->Revert(); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override
    {
        return inner->LockRegion(offset, size, type);
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override
    {
        return inner->UnlockRegion(offset, size, type);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner->Stat(stat, flags); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override { return inner->Clone(out); }

private:
    ComPtr<IStream> inner;
    std::size_t room;
    bool shortWrites;
    std::size_t used = 0;
    ULONG references = 1;
};

TEST_F(Automation, AFailedSaveIsReportedAndTheStateStaysUnsaved)
{
    struct SaveCase {
        const char* name;
        const CLSID* clsid;
        std::size_t room;
        bool shortWrites;
    };
    // Rooms 0 and 10 end inside the 24-byte header, and 24 ends right after it. 150 ends inside
    // program 1's record, which starts at 120. 288 and 57 leave out only the last 4-byte word of
    // the 268- and 37-byte bodies, and 40 keeps just 4 bytes of the chunk.
    const SaveCase cases[] = {
        {"no room for the header", &kParamsFilter, 0, false},
        {"room for part of the header", &kParamsFilter, 10, true},
        {"no room for the body", &kParamsFilter, 24, false},
        {"full inside the records", &kParamsFilter, 150, false},
        {"full inside the records, short writes", &kParamsFilter, 150, true},
        {"no room for the last reserved word", &kParamsFilter, 24 + 268 - 4, false},
        {"full inside the chunk", &kChunksFilter, 24 + 16, true},
        {"no room for the last reserved word of a chunk", &kChunksFilter, 24 + 37 - 4, false},
    };
    for (const SaveCase& c : cases) {
        ComPtr<IBaseFilter> filter = Create(*c.clsid);
        ASSERT_TRUE(filter);
        ComPtr<IPersistStream> persist = filter.As<IPersistStream>();
        // A save to memory first clears the dirty flag, so the check after the failed save sees
        // that the failure left the flag set.
        Save(filter.Get());
        ASSERT_EQ(persist->IsDirty(), S_FALSE) << c.name;
        FullStream full(c.room, c.shortWrites);
        // Even with short writes, where the stream returns S_OK with a smaller count, the filter
        // is expected to report STG_E_MEDIUMFULL.
        EXPECT_EQ(persist->Save(&full, TRUE), STG_E_MEDIUMFULL) << c.name;
        EXPECT_EQ(persist->IsDirty(), S_OK) << c.name << ": still unsaved";
    }
}

TEST_F(Automation, ChunksOverSixteenMebibytesLoadBackAndCarelessReportsSaveAsTheyRead)
{
    ComPtr<IBaseFilter> filter = Create(kChunksFilter);
    ASSERT_TRUE(filter);
    // 20 MiB, past 16 MiB, filled with a pattern that depends on each byte's position rather than
    // a constant.
    Bytes bank(20u << 20);
    for (std::size_t i = 0; i < bank.size(); ++i) {
        bank[i] = static_cast<std::uint8_t>(i * 13 + i / 1000);
    }
    const auto length = static_cast<std::uint32_t>(bank.size());
    // Body length is the chunk length plus 24 (three leading and three closing words), with
    // current program 2.
    const Bytes project = StreamBuilder()
                              .Header()
                              .Word(length + 24)
                              .Word(1)
                              .Word(length)
                              .Raw(bank)
                              .Word(2)
                              .Word(0)
                              .Word(0)
                              .bytes;
    ASSERT_EQ(Load(filter.Get(), project), S_OK);
    // Comparing with == inside EXPECT_TRUE keeps gtest from printing two 20 MiB vectors on
    // failure.
    EXPECT_TRUE(Save(filter.Get()) == project) << "saved as loaded";

    // A chunk report with a size but no data is saved as an empty chunk, which loads.
    fixture::FixtureProbe& probe = hosttest::Probe();
    // The probe makes the effect report a 1000-byte chunk with no data behind it.
    probe.overrideChunkReport = true;
    probe.reportedChunkSize = 1000;
    probe.reportNoChunkData = true;
    // Header plus a 24-byte body: three leading words with a chunk length of 0, then current
    // program 2 and two zero words.
    const Bytes empty = StreamBuilder().Header().Word(24).Word(1).Word(0).Word(2).Word(0).Word(0).bytes;
    EXPECT_EQ(Save(filter.Get()), empty);
    ULARGE_INTEGER size = {};
    ASSERT_EQ(filter.As<IPersistStream>()->GetSizeMax(&size), S_OK);
    // 48 bytes, the header and body actually written, not the 1000 bytes reported.
    EXPECT_EQ(size.QuadPart, empty.size());

    // A chunk beyond what any reader takes is not saved at all.
    probe.reportedChunkSize = 0x7FFFFF00;
    probe.reportNoChunkData = false;
    ComPtr<IStream> stream = test::StreamOf({});
    EXPECT_EQ(filter.As<IPersistStream>()->Save(stream.Get(), TRUE),
              HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    // The refused save leaves the state unsaved. FreshProbe then clears the overrides, so later
    // filters report their real chunks.
    EXPECT_EQ(filter.As<IPersistStream>()->IsDirty(), S_OK);
    hosttest::FreshProbe();
}

TEST_F(Automation, AnEffectWithoutProgramsKeepsItsParameters)
{
    ComPtr<IBaseFilter> filter = Create(kNoProgramsFilter);
    ASSERT_TRUE(filter);
    // With no programs, the three values are held only by the effect's parameters.
    ASSERT_EQ(filter.As<IMediaParams>()->SetParam(0, 0.25F), S_OK);
    ASSERT_EQ(filter.As<IMediaParams>()->SetParam(1, 0.5F), S_OK);
    ASSERT_EQ(filter.As<IMediaParams>()->SetParam(2, 0.875F), S_OK);
    // Body length 104 = four words (16) + one record of an empty 64-byte name and three floats
    // (76) + three closing words (12), with a program count of 1 and current program 0.
    const Bytes expected = StreamBuilder()
                               .Header()
                               .Word(104)
                               .Word(0)
                               .Word(1)
                               .Word(3)
                               .Name("")
                               .Float(0.25F)
                               .Float(0.5F)
                               .Float(0.875F)
                               .Word(0)
                               .Word(0)
                               .Word(0)
                               .bytes;
    const Bytes saved = Save(filter.Get());
    EXPECT_EQ(saved, expected);

    // A second filter that loads the first one's bytes must give back the same three values.
    ComPtr<IBaseFilter> fresh = Create(kNoProgramsFilter);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(Load(fresh.Get(), saved), S_OK);
    const float values[3] = {0.25F, 0.5F, 0.875F};
    for (DWORD i = 0; i < 3; ++i) {
        MP_DATA value = -1.0F;
        ASSERT_EQ(fresh.As<IMediaParams>()->GetParam(i, &value), S_OK);
        EXPECT_EQ(value, values[i]) << i;
    }
}

}  // namespace
}  // namespace plexwrap_test
