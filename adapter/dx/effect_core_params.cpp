// The media-parameter interfaces of both faces: every VST parameter is one float media parameter from
// 0 to 1, identified by its index. Reads and writes go straight to the effect without the lock;
// envelopes become ParamEvents in eventQueue under the lock, each segment a jump to its end value
// at its end time. The only time format is reference time.
#include <objbase.h>

#include <cstring>
#include <cwchar>

#include "dmo_constants.h"
#include "effect_core.h"
#include "effect_text.h"

namespace plex {

namespace {

constexpr int kTextBytes = 32;       // each name and label as the interfaces carry it
constexpr int kTextBlockChars = 64;  // GetParamText: name, zero, label, zero, zeros

using TextGetter = void (VstHost::*)(std::int32_t, char*);

// A parameter text fetched through get and converted as the interfaces carry it: 32 ANSI bytes
// (the effect writes into scratch room; the first 31 characters and the zeros after them are kept)
// into at most 32 wide characters.
void WideText(VstHost& host, TextGetter get, DWORD index, WCHAR (&wide)[kTextBytes])
{
    char ansi[kTextBytes] = {};
    ReadEffectText(ansi, [&](char* text) { (host.*get)(static_cast<std::int32_t>(index), text); });
    std::memset(wide, 0, sizeof wide);
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, kTextBytes, wide, kTextBytes);
    wide[kTextBytes - 1] = L'\0';
}

}  // namespace

bool EffectCore::ValidParam(DWORD index)
{
    return host && index < static_cast<DWORD>(host->GetParameterCount());
}

HRESULT STDMETHODCALLTYPE EffectCore::GetParamCount(DWORD* count)
{
    if (!count) {
        return E_POINTER;
    }
    *count = host ? static_cast<DWORD>(host->GetParameterCount()) : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetParamInfo(DWORD index, MP_PARAMINFO* info)
{
    if (!ValidParam(index)) {
        return E_INVALIDARG;
    }
    if (!info) {
        return E_POINTER;
    }
    info->mpType = MPT_FLOAT;
    info->mopCaps = MP_CAPS_CURVE_JUMP;
    info->mpdMinValue = 0.0F;
    info->mpdMaxValue = 1.0F;
    info->mpdNeutralValue = host->GetParameter(static_cast<std::int32_t>(index));
    WideText(*host, &VstHost::GetParameterName, index, info->szLabel);
    WideText(*host, &VstHost::GetParameterLabel, index, info->szUnitText);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetParamText(DWORD index, WCHAR** text)
{
    if (!ValidParam(index)) {
        return E_INVALIDARG;
    }
    if (!text) {
        return E_POINTER;
    }
    WCHAR name[kTextBytes];
    WCHAR label[kTextBytes];
    WideText(*host, &VstHost::GetParameterName, index, name);
    WideText(*host, &VstHost::GetParameterLabel, index, label);
    auto* block = static_cast<WCHAR*>(CoTaskMemAlloc(kTextBlockChars * sizeof(WCHAR)));
    *text = block;
    if (!block) {
        return E_OUTOFMEMORY;
    }
    std::memset(block, 0, kTextBlockChars * sizeof(WCHAR));
    // Each text holds at most 31 characters, so both fit with their zeros.
    const std::size_t nameLength = wcsnlen(name, kTextBytes - 1);
    std::memcpy(block, name, nameLength * sizeof(WCHAR));
    std::memcpy(block + nameLength + 1, label, wcsnlen(label, kTextBytes - 1) * sizeof(WCHAR));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetNumTimeFormats(DWORD* count)
{
    if (!count) {
        return E_POINTER;
    }
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetSupportedTimeFormat(DWORD index, GUID* format)
{
    if (index != 0) {
        return E_INVALIDARG;
    }
    if (!format) {
        return E_POINTER;
    }
    *format = kTimeReference;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data)
{
    if (!format || !data) {
        return E_POINTER;
    }
    *format = kTimeReference;
    *data = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetParam(DWORD index, MP_DATA* value)
{
    if (!ValidParam(index)) {
        return E_INVALIDARG;
    }
    if (!value) {
        return E_POINTER;
    }
    *value = host->GetParameter(static_cast<std::int32_t>(index));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::SetParam(DWORD index, MP_DATA value)
{
    if (!ValidParam(index)) {
        return E_INVALIDARG;
    }
    host->SetParameter(static_cast<std::int32_t>(index), value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments)
{
    if (count != 0 && !segments) {
        return E_POINTER;
    }
    // Any index is queued: one the effect lacks is ignored when it falls due.
    dshow::Locked locked(lock);
    // Room for every segment first: the queue takes all of them or none.
    if (!eventQueue.Reserve(count)) {
        return E_OUTOFMEMORY;
    }
    for (DWORD i = 0; i < count; ++i) {
        eventQueue.Add(index, segments[i].rtEnd, segments[i].valEnd);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end)
{
    if (!ValidParam(index)) {
        return E_INVALIDARG;
    }
    dshow::Locked locked(lock);
    eventQueue.Flush(index, start, end);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::SetTimeFormat(GUID format, MP_TIMEDATA data)
{
    return format == kTimeReference ? S_OK : E_INVALIDARG;
}

}  // namespace plex
