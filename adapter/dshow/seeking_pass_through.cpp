/*
 * Forwards seeking requests from a transform filter's output pin to the peer of its input pin,
 * fetching the peer's interface anew on each call. IMediaSeeking calls go through ToSeeking and
 * pass through unchanged. IMediaPosition calls go through ToPosition: they reach the peer's
 * IMediaPosition when it answers one. Otherwise they reach fallbacks (ReadSeconds, MoveTo,
 * CanSeek, SetRate, GetRate) that work from the peer's IMediaSeeking and convert between seconds
 * and 100-nanosecond units. The IDispatch methods load IMediaPosition's description from the
 * registered DirectShow type library on each call and dispatch into this object's own
 * IMediaPosition methods.
 */
#include "seeking_pass_through.h"

#include <dshow.h>
#include <oleauto.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cmath>

#include "base_pin.h"

namespace plex::dshow {

namespace {

// Reference time counts 100-nanosecond units, ten million per second.
constexpr double kUnitsPerSecond = 10000000.0;

LONGLONG ToUnits(REFTIME seconds)
{
    // Rounds to the nearest unit: 1.5 seconds gives 15000000, and 0.00000004 seconds gives 0.
    return static_cast<LONGLONG>(std::llround(seconds * kUnitsPerSecond));
}

// IMediaPosition's description in the system's DirectShow type library.
HRESULT PositionTypeInfo(ComPtr<ITypeInfo>& info)
{
    ComPtr<ITypeLib> library;
    // The type library, version 1.0, is loaded again on every call; nothing is kept between calls.
    HRESULT hr = LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, library.Out());
    if (FAILED(hr)) {
        return hr;
    }
    return library->GetTypeInfoOfGuid(IID_IMediaPosition, info.Out());
}

}  // namespace

// Stores plain references only; no AddRef is taken on either pin.
SeekingPassThrough::SeekingPassThrough(IPin& owner, BasePin& input) : owner(owner), input(input) {}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::QueryInterface(REFIID iid, void** out)
{
    return owner.QueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE SeekingPassThrough::AddRef()
{
    return owner.AddRef();
}

ULONG STDMETHODCALLTYPE SeekingPassThrough::Release()
{
    return owner.Release();
}

HRESULT SeekingPassThrough::Upstream(ComPtr<IMediaSeeking>& seeking)
{
    ComPtr<IPin> peer = input.ConnectedPeer();
    if (!peer) {
        return VFW_E_NOT_CONNECTED;
    }
    // A QueryInterface that fails and one that succeeds with a null pointer both become E_NOTIMPL,
    // so the peer's own error code is not passed on.
    return SUCCEEDED(peer->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) && seeking ? S_OK
                                                                                            : E_NOTIMPL;
}

HRESULT SeekingPassThrough::Upstream(ComPtr<IMediaPosition>& position)
{
    ComPtr<IPin> peer = input.ConnectedPeer();
    if (!peer) {
        return VFW_E_NOT_CONNECTED;
    }
    return SUCCEEDED(peer->QueryInterface(IID_IMediaPosition, position.OutVoid())) && position ? S_OK
                                                                                               : E_NOTIMPL;
}

template <class Call> HRESULT SeekingPassThrough::ToSeeking(Call call)
{
    ComPtr<IMediaSeeking> upstream;
    HRESULT hr = Upstream(upstream);
    // Upstream's failure is returned unchanged, so callers see VFW_E_NOT_CONNECTED or E_NOTIMPL.
    return SUCCEEDED(hr) ? call(*upstream.Get()) : hr;
}

template <class Call, class Otherwise> HRESULT SeekingPassThrough::ToPosition(Call call, Otherwise otherwise)
{
    ComPtr<IMediaPosition> upstream;
    // Any result other than S_OK runs otherwise(), including when there is no connection. The
    // fallback then asks Upstream for IMediaSeeking, so an unconnected pin still answers
    // VFW_E_NOT_CONNECTED through it.
    return Upstream(upstream) == S_OK ? call(*upstream.Get()) : otherwise();
}

// ---------------------------------------------------------------------------------------------
// IMediaSeeking: every call goes upstream as it is.

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetCapabilities(DWORD* capabilities)
{
    // Each IMediaSeeking call below passes its arguments untouched, pointers included, so any null
    // or format checks are left to the upstream pin.
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetCapabilities(capabilities); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::CheckCapabilities(DWORD* capabilities)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.CheckCapabilities(capabilities); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::IsFormatSupported(const GUID* format)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.IsFormatSupported(format); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::QueryPreferredFormat(GUID* format)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.QueryPreferredFormat(format); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetTimeFormat(GUID* format)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::IsUsingTimeFormat(const GUID* format)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.IsUsingTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::SetTimeFormat(const GUID* format)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.SetTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetDuration(LONGLONG* duration)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetDuration(duration); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetStopPosition(LONGLONG* stop)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetStopPosition(stop); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetCurrentPosition(LONGLONG* current)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetCurrentPosition(current); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                                LONGLONG source, const GUID* sourceFormat)
{
    return ToSeeking([&](IMediaSeeking& upstream) {
        return upstream.ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::SetPositions(LONGLONG* current, DWORD currentFlags,
                                                           LONGLONG* stop, DWORD stopFlags)
{
    return ToSeeking([&](IMediaSeeking& upstream) {
        return upstream.SetPositions(current, currentFlags, stop, stopFlags);
    });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetPositions(current, stop); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetAvailable(earliest, latest); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::SetRate(double rate)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.SetRate(rate); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetRate(double* rate)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetRate(rate); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetPreroll(LONGLONG* preroll)
{
    return ToSeeking([&](IMediaSeeking& upstream) { return upstream.GetPreroll(preroll); });
}

// ---------------------------------------------------------------------------------------------
// IDispatch, from the type library.

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetTypeInfoCount(UINT* count)
{
    if (!count) {
        return E_POINTER;
    }
    ComPtr<ITypeInfo> info;
    *count = SUCCEEDED(PositionTypeInfo(info)) ? 1 : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetTypeInfo(UINT index, LCID locale, ITypeInfo** result)
{
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    // IMediaPosition has a single type description, so only index 0 exists; locale is not used.
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    ComPtr<ITypeInfo> info;
    HRESULT hr = PositionTypeInfo(info);
    if (FAILED(hr)) {
        return hr;
    }
    *result = info.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count,
                                                            LCID locale, DISPID* ids)
{
    // IDispatch requires IID_NULL here; anything else is refused before the library is loaded.
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> info;
    HRESULT hr = PositionTypeInfo(info);
    return SUCCEEDED(hr) ? DispGetIDsOfNames(info.Get(), names, count, ids) : hr;
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                                     DISPPARAMS* params, VARIANT* result,
                                                     EXCEPINFO* exception, UINT* argumentError)
{
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> info;
    HRESULT hr = PositionTypeInfo(info);
    if (FAILED(hr)) {
        return hr;
    }
    // The dispatched member is called on this object's IMediaPosition, so a scripted call follows
    // the same upstream path as a direct one.
    return DispInvoke(static_cast<IMediaPosition*>(this), info.Get(), id, flags, params, result, exception,
                      argumentError);
}

// ---------------------------------------------------------------------------------------------
// IMediaPosition: the upstream pin's own, or its IMediaSeeking in seconds.

HRESULT SeekingPassThrough::ReadSeconds(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*read)(LONGLONG*),
                                        REFTIME* seconds)
{
    if (!seconds) {
        return E_POINTER;
    }
    ComPtr<IMediaSeeking> upstream;
    HRESULT hr = Upstream(upstream);
    LONGLONG value = 0;
    if (SUCCEEDED(hr)) {
        // The position arrives in the upstream pin's current time format.
        hr = (upstream.Get()->*read)(&value);
    }
    // Any answer other than S_OK, a failure included, leads to a conversion. A null source format
    // means the upstream pin's current format. Example: 25000000 in media time becomes 2.5
    // seconds.
    if (SUCCEEDED(hr) && upstream->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
        hr = upstream->ConvertTimeFormat(&value, &TIME_FORMAT_MEDIA_TIME, value, nullptr);
    }
    if (FAILED(hr)) {
        return hr;
    }
    *seconds = static_cast<double>(value) / kUnitsPerSecond;
    return S_OK;
}

HRESULT SeekingPassThrough::MoveTo(bool stopPosition, REFTIME seconds)
{
    ComPtr<IMediaSeeking> upstream;
    HRESULT hr = Upstream(upstream);
    if (FAILED(hr)) {
        return hr;
    }
    LONGLONG value = ToUnits(seconds);
    if (upstream->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
        // Here the null is the target format, so the value converts from reference time into the
        // upstream pin's current format.
        hr = upstream->ConvertTimeFormat(&value, nullptr, value, &TIME_FORMAT_MEDIA_TIME);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // AM_SEEKING_NoPositioning makes the upstream pin ignore this value, so the other position
    // stays where it is. Example: put_StopTime(2.5) sends an absolute stop of 25000000 and leaves
    // the current position unchanged.
    LONGLONG unchanged = 0;
    return stopPosition ? upstream->SetPositions(&unchanged, AM_SEEKING_NoPositioning, &value,
                                                 AM_SEEKING_AbsolutePositioning)
                        : upstream->SetPositions(&value, AM_SEEKING_AbsolutePositioning, &unchanged,
                                                 AM_SEEKING_NoPositioning);
}

HRESULT SeekingPassThrough::CanSeek(DWORD capability, LONG* canSeek)
{
    if (!canSeek) {
        return E_POINTER;
    }
    ComPtr<IMediaSeeking> upstream;
    HRESULT hr = Upstream(upstream);
    DWORD capabilities = 0;
    if (SUCCEEDED(hr)) {
        hr = upstream->GetCapabilities(&capabilities);
    }
    if (FAILED(hr)) {
        return hr;
    }
    *canSeek = (capabilities & capability) ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::get_Duration(REFTIME* length)
{
    // Without an upstream IMediaPosition, the duration comes from IMediaSeeking::GetDuration,
    // converted to seconds.
    return ToPosition([&](IMediaPosition& upstream) { return upstream.get_Duration(length); },
                      [&] { return ReadSeconds(&IMediaSeeking::GetDuration, length); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::put_CurrentPosition(REFTIME time)
{
    // The fallback moves only the current position, as an absolute seek, and leaves the stop
    // position unchanged.
    return ToPosition([&](IMediaPosition& upstream) { return upstream.put_CurrentPosition(time); },
                      [&] { return MoveTo(false, time); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::get_CurrentPosition(REFTIME* time)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.get_CurrentPosition(time); },
                      [&] { return ReadSeconds(&IMediaSeeking::GetCurrentPosition, time); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::get_StopTime(REFTIME* time)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.get_StopTime(time); },
                      [&] { return ReadSeconds(&IMediaSeeking::GetStopPosition, time); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::put_StopTime(REFTIME time)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.put_StopTime(time); },
                      [&] { return MoveTo(true, time); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::get_PrerollTime(REFTIME* time)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.get_PrerollTime(time); },
                      [&] { return ReadSeconds(&IMediaSeeking::GetPreroll, time); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::put_PrerollTime(REFTIME time)
{
    ComPtr<IMediaPosition> position;
    // There is no fallback here: without an upstream IMediaPosition this returns Upstream's
    // VFW_E_NOT_CONNECTED or E_NOTIMPL.
    HRESULT hr = Upstream(position);
    // IMediaSeeking has no way to set the preroll.
    return SUCCEEDED(hr) ? position->put_PrerollTime(time) : hr;
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::put_Rate(double rate)
{
    // The fallback is this object's SetRate, which forwards to the upstream IMediaSeeking; a rate
    // needs no unit conversion.
    return ToPosition([&](IMediaPosition& upstream) { return upstream.put_Rate(rate); },
                      [&] { return SetRate(rate); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::get_Rate(double* rate)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.get_Rate(rate); },
                      [&] { return GetRate(rate); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::CanSeekForward(LONG* canSeek)
{
    // The fallback tests AM_SEEKING_CanSeekForwards in the upstream pin's capabilities.
    return ToPosition([&](IMediaPosition& upstream) { return upstream.CanSeekForward(canSeek); },
                      [&] { return CanSeek(AM_SEEKING_CanSeekForwards, canSeek); });
}

HRESULT STDMETHODCALLTYPE SeekingPassThrough::CanSeekBackward(LONG* canSeek)
{
    return ToPosition([&](IMediaPosition& upstream) { return upstream.CanSeekBackward(canSeek); },
                      [&] { return CanSeek(AM_SEEKING_CanSeekBackwards, canSeek); });
}

}  // namespace plex::dshow
