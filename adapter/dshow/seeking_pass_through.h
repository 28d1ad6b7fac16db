// SeekingPassThrough: IMediaSeeking and IMediaPosition for the output pin of a transform filter,
// answered by the output pin of the filter upstream.
//
// A host seeks a graph through its renderers; each filter on the way passes the request on through
// its input pin's peer, until it reaches the filter that reads the stream (a parser or a source).
// Every call here asks the peer of the filter's input pin at that moment, so a connection made or
// broken later is followed without being told. Without a connection the calls answer
// VFW_E_NOT_CONNECTED; an upstream pin that does not answer IMediaSeeking makes them E_NOTIMPL.
//
// IMediaPosition goes to the upstream pin's IMediaPosition when it has one; otherwise it is
// answered from the upstream pin's IMediaSeeking, with times in seconds (REFTIME) converted from
// and to reference time. Its IDispatch methods use the system's DirectShow type library.
//
// The object is a part of its pin: its IUnknown methods go to the pin, so the pin's identity and
// reference count (that is, the filter's) cover it.
#pragma once

#include <windows.h>

#include <control.h>
#include <strmif.h>

#include "com_ptr.h"

namespace plex::dshow {

class BasePin;

class SeekingPassThrough : public IMediaSeeking, public IMediaPosition {
public:
    // owner: the pin whose interfaces these are; input: the filter's input pin, whose peer is asked.
    SeekingPassThrough(IPin& owner, BasePin& input);
    SeekingPassThrough(const SeekingPassThrough&) = delete;
    SeekingPassThrough& operator=(const SeekingPassThrough&) = delete;

    // IUnknown, going to the owner.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IMediaPosition
    HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) override;
    HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override;
    HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) override;
    HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) override;
    HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) override;
    HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) override;
    HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME time) override;
    HRESULT STDMETHODCALLTYPE put_Rate(double rate) override;
    HRESULT STDMETHODCALLTYPE get_Rate(double* rate) override;
    HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* canSeek) override;
    HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* canSeek) override;

private:
    // The upstream pin's interface; VFW_E_NOT_CONNECTED or E_NOTIMPL when there is none.
    HRESULT Upstream(ComPtr<IMediaSeeking>& seeking);
    HRESULT Upstream(ComPtr<IMediaPosition>& position);
    // call(upstream IMediaSeeking), or Upstream's failure.
    template <class Call> HRESULT ToSeeking(Call call);
    // call(upstream IMediaPosition) where the upstream pin has one, otherwise otherwise().
    template <class Call, class Otherwise> HRESULT ToPosition(Call call, Otherwise otherwise);
    // IMediaPosition from IMediaSeeking: a position read in the upstream time format, in seconds.
    HRESULT ReadSeconds(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*read)(LONGLONG*), REFTIME* seconds);
    // Moves the current or the stop position (the other one stays) to seconds.
    HRESULT MoveTo(bool stopPosition, REFTIME seconds);
    HRESULT CanSeek(DWORD capability, LONG* canSeek);

    IPin& owner;
    BasePin& input;
};

}  // namespace plex::dshow
