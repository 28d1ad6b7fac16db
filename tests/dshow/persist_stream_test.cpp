// The persistent stream of a filter (GainFilter's 4-byte body behind the version header) through
// real COM streams on global memory.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cstring>
#include <string>
#include <vector>

#include "gain_filter.h"
#include "graph_support.h"
#include "persist_bytes.h"

namespace plex::dshow::testing {
namespace {

// header as UTF-16LE characters, then a float body.
std::vector<BYTE> StateBytes(const std::wstring& header, float body)
{
    // A 12-character header takes 24 bytes and the float 4, 28 bytes in all.
    std::vector<BYTE> bytes(header.size() * 2 + sizeof body);
    for (size_t i = 0; i < header.size(); ++i) {
        // Each UTF-16 unit is stored low byte first, so every ASCII character gets a zero high
        // byte.
        bytes[2 * i] = static_cast<BYTE>(header[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(header[i] >> 8);
    }
    std::memcpy(&bytes[header.size() * 2], &body, sizeof body);
    return bytes;
}

// A stream whose every read fails.
class FailingStream : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The stream lives on the test's stack, so AddRef and Release return fixed numbers and
    // QueryInterface adds no reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        if (read) {
            *read = 0;
        }
        // This is the read error Load is expected to pass through unchanged.
        return STG_E_READFAULT;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_WRITEFAULT; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

class PersistState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // persist holds the object's only counted reference. gain points into the same object and
        // is valid while persist holds it.
        ASSERT_EQ(GainFilter::CreateInstance(nullptr, IID_IPersistStream, persist.OutVoid(), &gain), S_OK);
    }
    void TearDown() override
    {
        // Released before counting, so the filter must be gone when the live-object count is read.
        persist.Reset();
        EXPECT_EQ(LiveObjects().load(), 0);
    }

    ComApartment com;
    ComPtr<IPersistStream> persist;
    GainFilter* gain = nullptr;
};

TEST_F(PersistState, SaveWritesTheVersionHeaderThenTheBody)
{
    ComPtr<IStream> stream = test::StreamOf({});
    gain->SetGain(0.25f);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    // The default header is version zero: eleven digits and a space.
    EXPECT_EQ(test::Contents(stream.Get()), StateBytes(L"00000000000 ", 0.25f));
    ULARGE_INTEGER size = {};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    // 12 UTF-16 characters of header (24 bytes) plus the 4-byte gain.
    EXPECT_EQ(size.QuadPart, 28u);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);

    WCHAR header[12];
    // A negative version is a minus sign and ten zero-padded digits, still 12 characters with the
    // space.
    FormatStreamHeader(-42, header);
    EXPECT_EQ(std::wstring(header, 12), L"-0000000042 ");
}

TEST_F(PersistState, SaveAndLoadKeepTheDirtyFlag)
{
    EXPECT_EQ(persist->IsDirty(), S_FALSE) << "a new object is marked dirty by its own class only";
    gain->SetDirty(true);
    ComPtr<IStream> stream = test::StreamOf({});
    // Save with TRUE clears the dirty flag and Save with FALSE leaves it set. A later Load sets it
    // again.
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    ComPtr<IStream> saved = test::StreamOf(StateBytes(L"00000000000 ", 0.125f));
    ASSERT_EQ(persist->Load(saved.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(PersistState, ASavedStateLoadsBackAndSavesToTheSameBytes)
{
    gain->SetGain(0.75f);
    ComPtr<IStream> first = test::StreamOf({});
    ASSERT_EQ(persist->Save(first.Get(), TRUE), S_OK);
    gain->SetGain(0.0f);
    LARGE_INTEGER zero = {};
    // Writing leaves the stream's position at its end, so it is moved back to the start before
    // Load reads.
    first->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(persist->Load(first.Get()), S_OK);
    EXPECT_EQ(gain->Gain(), 0.75f);
    ComPtr<IStream> second = test::StreamOf({});
    ASSERT_EQ(persist->Save(second.Get(), TRUE), S_OK);
    // Loading the saved state and saving again must give the same 28 bytes.
    EXPECT_EQ(test::Contents(second.Get()), test::Contents(first.Get()));
}

struct HeaderCase {
    const char* name;
    std::wstring header;
    HRESULT expected;
    int version;
};

class PersistHeaders : public PersistState, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(PersistHeaders, LoadReadsTheVersionOrRefusesTheStreamBeforeItsBody)
{
    const HeaderCase& c = GetParam();
    gain->SetGain(0.5f);
    // The 0.125 body follows the header at once, so a short header like "12\t" puts the body at
    // byte 6.
    ComPtr<IStream> stream = test::StreamOf(StateBytes(c.header, 0.125f));
    EXPECT_EQ(persist->Load(stream.Get()), c.expected);
    if (c.expected == S_OK) {
        EXPECT_EQ(gain->LoadedVersion(), c.version);
        EXPECT_EQ(gain->Gain(), 0.125f);
    } else {
        EXPECT_EQ(gain->Gain(), 0.5f) << "nothing of the body is applied";
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PersistHeaders,
    ::testing::Values(
        HeaderCase{"Zero", L"00000000000 ", S_OK, 0}, HeaderCase{"Seven", L"00000000007 ", S_OK, 7},
        HeaderCase{"Negative", L"-0000000005 ", S_OK, -5}, HeaderCase{"EndedByTab", L"12\t", S_OK, 12},
        HeaderCase{"EndedByReturn", L"3\r", S_OK, 3}, HeaderCase{"EndedByLineFeed", L"4\n", S_OK, 4},
        HeaderCase{"EndedByZero", std::wstring(L"42\0", 3), S_OK, 42},
        HeaderCase{"Letter", L"0000000000A ", VFW_E_INVALID_FILE_FORMAT, 0},
        HeaderCase{"Plus", L"+5 ", VFW_E_INVALID_FILE_FORMAT, 0},
        HeaderCase{"InnerMinus", L"5-5 ", VFW_E_INVALID_FILE_FORMAT, 0},
        HeaderCase{"Dot", L"1.5 ", VFW_E_INVALID_FILE_FORMAT, 0}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(PersistState, AFailingReadFailsTheLoadWithItsError)
{
    FailingStream stream;
    gain->SetGain(0.5f);
    // Load returns the stream's own read error and applies nothing of the body.
    EXPECT_EQ(persist->Load(&stream), STG_E_READFAULT);
    EXPECT_EQ(gain->Gain(), 0.5f);
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
}

}  // namespace
}  // namespace plex::dshow::testing
