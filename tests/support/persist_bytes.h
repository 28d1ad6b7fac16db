// A COM object's persistent state as bytes, for the Windows tests: a stream on global memory that
// holds given bytes (read from its start), the whole content of a stream, and an object's state
// saved into or loaded from such bytes through its IPersistStream.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <objidl.h>

#include <vector>

#include "com_ptr.h"

namespace test {

inline plex::dshow::ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    plex::dshow::ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), S_OK);
    if (!stream) {
        return stream;
    }
    if (!bytes.empty()) {
        ULONG written = 0;
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    }
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Everything the stream holds, from its start (the stream is left at its end).
inline std::vector<BYTE> Contents(IStream* stream)
{
    STATSTG stat = {};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    }
    bytes.resize(read);
    return bytes;
}

// The object's state as its IPersistStream::Save writes it (clearing its dirty flag).
inline std::vector<BYTE> SavedState(IUnknown* object)
{
    plex::dshow::ComPtr<IPersistStream> persist;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStream, persist.OutVoid()), S_OK);
    plex::dshow::ComPtr<IStream> stream = StreamOf({});
    if (!persist || !stream) {
        return {};
    }
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    return Contents(stream.Get());
}

// What the object's IPersistStream::Load answers for a stream holding bytes.
inline HRESULT LoadState(IUnknown* object, const std::vector<BYTE>& bytes)
{
    plex::dshow::ComPtr<IPersistStream> persist;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStream, persist.OutVoid()), S_OK);
    plex::dshow::ComPtr<IStream> stream = StreamOf(bytes);
    if (!persist || !stream) {
        return E_NOINTERFACE;
    }
    return persist->Load(stream.Get());
}

}  // namespace test
