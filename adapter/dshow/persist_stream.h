// PersistStream: IPersistStream for a filter's saved state, to be combined with a filter class.
//
// Save writes a version header, then the derived class's WriteToStream; Load reads the header and,
// when that succeeds, ReadFromStream. The header is the version (GetSoftwareVersion) formatted with
// "%011d " as 12 UTF-16LE characters, 24 bytes. On reading, characters are taken one at a time: an
// optional leading '-', decimal digits, and a space, tab, carriage return, line feed or zero ends
// the number; any other character fails Load with VFW_E_INVALID_FILE_FORMAT before the body is
// read, and a failing read fails Load with that read's error. The version read is kept
// (LoadedVersion) and not examined.
//
// The dirty flag starts clear (a derived filter marks itself dirty as it needs); Load sets it, Save
// clears it when asked to and sets it otherwise. GetSizeMax is the header's 24 bytes plus SizeMax.
//
// The IUnknown methods delegate to the owner given at construction. IPersist::GetClassID is left to
// the combining class, which answers it once for the filter and the stream.
#pragma once

#include <windows.h>

#include <objidl.h>

namespace plex::dshow {

class PersistStream : public IPersistStream {
public:
    static constexpr ULONG kHeaderBytes = 24;

    // owner: the unknown of the object this is part of; result is left untouched (nothing here
    // can fail) and is there for the combining class's constructor chain.
    PersistStream(IUnknown* owner, HRESULT* result);
    virtual ~PersistStream();
    PersistStream(const PersistStream&) = delete;
    PersistStream& operator=(const PersistStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return streamOwner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return streamOwner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return streamOwner->Release(); }

    // IPersistStream
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

    // The body: its largest size in bytes, writing and reading it.
    virtual int SizeMax() { return 0; }
    virtual HRESULT WriteToStream(IStream* stream) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream* stream) { return S_OK; }
    // The version written into the header.
    virtual DWORD GetSoftwareVersion() { return 0; }

    void SetDirty(bool dirty) { this->dirty = dirty; }
    bool Dirty() const { return dirty; }
    // The version of the last header loaded.
    int LoadedVersion() const { return loadedVersion; }

private:
    IUnknown* streamOwner;
    volatile bool dirty = false;
    int loadedVersion = 0;
};

// The header for version: "%011d " as 12 UTF-16LE characters.
void FormatStreamHeader(int version, WCHAR (&header)[12]);

// Reads a header from stream as Load does; version receives the number.
HRESULT ReadStreamHeader(IStream* stream, int& version);

}  // namespace plex::dshow
