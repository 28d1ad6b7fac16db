// The DirectX host's capture sink as a test holds it: notes every call, first index and value.
// Lives on the test's stack; its reference count is not kept.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "capture_note.h"
#include "filter_interfaces.h"

namespace test {

class RecordingCaptureSink : public IParamCaptureSink {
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

}  // namespace test
