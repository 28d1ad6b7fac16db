// DirectX Media Object and media-parameter constants that the platform's headers (mingw-w64's
// mediaobj.h, dmo.h, medparam.h) do not declare: the DMO result codes, the stream-information
// flags and the reference-time format identifier. Declared here once, with their documented values.
#pragma once

#include <windows.h>

namespace plex::dmo {

// Result codes (facility ITF).
inline constexpr HRESULT kInvalidStreamIndex = static_cast<HRESULT>(0x80040201L);  // DMO_E_INVALIDSTREAMINDEX
inline constexpr HRESULT kInvalidType = static_cast<HRESULT>(0x80040202L);         // DMO_E_INVALIDTYPE
inline constexpr HRESULT kTypeNotSet = static_cast<HRESULT>(0x80040203L);          // DMO_E_TYPE_NOT_SET
inline constexpr HRESULT kNotAccepting = static_cast<HRESULT>(0x80040204L);        // DMO_E_NOTACCEPTING
inline constexpr HRESULT kTypeNotAccepted = static_cast<HRESULT>(0x80040205L);     // DMO_E_TYPE_NOT_ACCEPTED
inline constexpr HRESULT kNoMoreItems = static_cast<HRESULT>(0x80040206L);         // DMO_E_NO_MORE_ITEMS

// GetInputStreamInfo flags (DMO_INPUT_STREAMF_*).
inline constexpr DWORD kInputWholeSamples = 0x1;
inline constexpr DWORD kInputSingleSamplePerBuffer = 0x2;
inline constexpr DWORD kInputFixedSampleSize = 0x4;
inline constexpr DWORD kInputHoldsBuffers = 0x8;
// GetOutputStreamInfo flags (DMO_OUTPUT_STREAMF_*).
inline constexpr DWORD kOutputWholeSamples = 0x1;
inline constexpr DWORD kOutputSingleSamplePerBuffer = 0x2;
inline constexpr DWORD kOutputFixedSampleSize = 0x4;
inline constexpr DWORD kOutputDiscardable = 0x8;
inline constexpr DWORD kOutputOptional = 0x10;

}  // namespace plex::dmo

namespace plex {

// GUID_TIME_REFERENCE {93AD712B-DAA0-4FFE-BC81-B0CE500FCDD9}: 100-ns reference-time units, the
// media parameters' only time format.
inline constexpr GUID kTimeReference = {
    0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};

}  // namespace plex
