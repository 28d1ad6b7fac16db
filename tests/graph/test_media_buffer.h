// TestMediaBuffer: an IMediaBuffer of a fixed capacity for driving a media object directly. It
// lives on the test's stack and counts the references others hold on it (it starts with the test's
// own), so that a test can see whether a callee kept one.
#pragma once

#include <windows.h>

#include <mediaobj.h>

#include <vector>

namespace graphtest {

class TestMediaBuffer : public IMediaBuffer {
public:
    explicit TestMediaBuffer(DWORD capacity) : bytes(capacity) {}
    TestMediaBuffer(const TestMediaBuffer&) = delete;
    TestMediaBuffer& operator=(const TestMediaBuffer&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IMediaBuffer) {
            *out = static_cast<IMediaBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&references));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return static_cast<ULONG>(InterlockedDecrement(&references));
    }

    HRESULT STDMETHODCALLTYPE SetLength(DWORD newLength) override
    {
        if (newLength > bytes.size()) {
            return E_INVALIDARG;
        }
        length = newLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* maxLength) override
    {
        if (!maxLength) {
            return E_POINTER;
        }
        *maxLength = static_cast<DWORD>(bytes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** buffer, DWORD* currentLength) override
    {
        if (!buffer && !currentLength) {
            return E_POINTER;
        }
        if (buffer) {
            *buffer = bytes.data();
        }
        if (currentLength) {
            *currentLength = length;
        }
        return S_OK;
    }

    // References held besides the test's own.
    LONG Others() const { return references - 1; }
    std::vector<BYTE>& Bytes() { return bytes; }
    DWORD Length() const { return length; }

private:
    std::vector<BYTE> bytes;
    DWORD length = 0;
    volatile LONG references = 1;
};

}  // namespace graphtest
