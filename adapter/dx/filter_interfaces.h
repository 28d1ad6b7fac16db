// The small COM interfaces through which the property page and the DirectX host reach the effect:
// IFilterLink (private to the adapter), ISetCaptureSink and IHostHooks (defined by the host), and
// IParamCaptureSink, the host's callback that the filter reports edits made in the effect's own
// editor to.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <cstdint>

namespace plex {
class AdapterPage;
class EffectCore;
}  // namespace plex

// {4C895721-E623-11D4-A3EA-0050DA3ECEDF}
struct IFilterLink : public IUnknown {
    // Records page (null: none) as the effect's linked page, without a reference; core, when not
    // null, receives the effect's core, which either face (filter or media object) holds.
    virtual HRESULT STDMETHODCALLTYPE LinkPage(plex::AdapterPage* page, plex::EffectCore** core) = 0;
};
__CRT_UUID_DECL(IFilterLink, 0x4C895721, 0xE623, 0x11D4, 0xA3, 0xEA, 0x00, 0x50, 0xDA, 0x3E, 0xCE, 0xDF)

// The host's parameter-capture callback. Each call names parameters by index; ParamsChanged also
// carries their new normalised values. The interface identifier is the adapter's own: the host's
// is not published.
// {2E4B7C10-5A3D-4F6B-9C81-7D0E3A9B4F21}
struct IParamCaptureSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BeginCapture(const std::int32_t* indices, std::int32_t count) = 0;
    virtual HRESULT STDMETHODCALLTYPE ParamsChanged(const std::int32_t* indices, std::int32_t count,
                                                    const float* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCapture(const std::int32_t* indices, std::int32_t count) = 0;
};
__CRT_UUID_DECL(IParamCaptureSink, 0x2E4B7C10, 0x5A3D, 0x4F6B, 0x9C, 0x81, 0x7D, 0x0E, 0x3A, 0x9B, 0x4F, 0x21)

// {F5011136-C416-48B9-8C35-E7C5F9AA6FDF}
struct ISetCaptureSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCaptureSink(IParamCaptureSink* sink) = 0;
};
__CRT_UUID_DECL(ISetCaptureSink, 0xF5011136, 0xC416, 0x48B9, 0x8C, 0x35, 0xE7, 0xC5, 0xF9, 0xAA, 0x6F, 0xDF)

// {970FED79-6DEB-4EC4-A6EE-F72C6BA545CC}
struct IHostHooks : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE FirstHook(std::int32_t a, std::int32_t b, std::int32_t c,
                                                std::int32_t d) = 0;
    virtual HRESULT STDMETHODCALLTYPE SecondHook(std::int32_t a, std::int32_t b, std::int32_t c,
                                                 std::int32_t d) = 0;
};
__CRT_UUID_DECL(IHostHooks, 0x970FED79, 0x6DEB, 0x4EC4, 0xA6, 0xEE, 0xF7, 0x2C, 0x6B, 0xA5, 0x45, 0xCC)
