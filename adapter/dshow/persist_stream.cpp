/*
 * Writes and parses the version header that precedes a filter's saved state, and runs
 * IPersistStream's Load, Save, IsDirty and GetSizeMax around the derived class's body methods.
 * Save formats GetSoftwareVersion with FormatStreamHeader and writes it before WriteToStream. Load
 * parses the header with ReadStreamHeader, which stops right after the header's closing space, so
 * ReadFromStream starts reading at the body.
 */
#include "persist_stream.h"

#include <vfwmsgs.h>

#include <cstdio>

namespace plex::dshow {

PersistStream::PersistStream(IUnknown* owner, HRESULT* result) : streamOwner(owner) {}

PersistStream::~PersistStream() = default;

void FormatStreamHeader(int version, WCHAR (&header)[12])
{
    char text[32];
    // Zero-padded to eleven characters plus a space, with the sign counting in the width: version
    // 5 gives "00000000005 " and -5 gives "-0000000005 ".
    std::snprintf(text, sizeof text, "%011d ", version);
    // A version wider than eleven digits is cut to the header's twelve characters.
    for (int i = 0; i < 12; ++i) {
        // Each ASCII byte widens to one UTF-16 character; the terminating zero at text[12] is not
        // copied.
        header[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    }
}

HRESULT ReadStreamHeader(IStream* stream, int& version)
{
    unsigned int value = 0;
    bool negative = false;
    bool first = true;
    for (;;) {
        WCHAR c = 0;
        // A stream that ends here reads as a zero character, which ends the number.
        HRESULT hr = stream->Read(&c, sizeof c, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        // A minus is accepted only as the first character; one anywhere later fails as an invalid
        // format.
        if (first && c == L'-') {
            negative = true;
        } else if (c >= L'0' && c <= L'9') {
            value = value * 10 + static_cast<unsigned int>(c - L'0');
        } else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0) {
            break;
        } else {
            return VFW_E_INVALID_FILE_FORMAT;
        }
        first = false;
    }
    // The minus is applied through unsigned negation: "-12 " reads 12 and becomes -12.
    version = static_cast<int>(negative ? 0u - value : value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PersistStream::IsDirty()
{
    return dirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE PersistStream::Load(IStream* stream)
{
    if (!stream) {
        return E_POINTER;
    }
    int version = 0;
    HRESULT hr = ReadStreamHeader(stream, version);
    if (FAILED(hr)) {
        return hr;
    }
    // The version is stored before the body is read, so it is kept even when ReadFromStream fails.
    loadedVersion = version;
    hr = ReadFromStream(stream);
    if (FAILED(hr)) {
        return hr;
    }
    // Dirty is set only after both the header and the body have loaded.
    dirty = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PersistStream::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream) {
        return E_POINTER;
    }
    WCHAR header[12];
    FormatStreamHeader(static_cast<int>(GetSoftwareVersion()), header);
    HRESULT hr = stream->Write(header, sizeof header, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = WriteToStream(stream);
    if (FAILED(hr)) {
        return hr;
    }
    // A failed header or body write returns before this point, leaving the flag as it was.
    dirty = !clearDirty;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size) {
        return E_POINTER;
    }
    // The 24 header bytes are 12 WCHARs of 2 bytes each; a body whose SizeMax is 100 gives 124.
    size->QuadPart = kHeaderBytes + static_cast<ULONGLONG>(SizeMax());
    return S_OK;
}

}  // namespace plex::dshow
