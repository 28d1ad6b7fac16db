// AdapterDmo: the wrapped VST effect as a DirectX Media Object audio effect, the media-object face
// beside the filter face (AdapterFilter). Programs that enumerate DMOCATEGORY_AUDIO_EFFECT create it
// directly; a DirectShow graph holds it through the system's DMO Wrapper filter, which creates it
// aggregated. Both faces share the effect's EffectCore, so the parameters, envelopes, state stream
// and property page are the same.
//
// Interfaces: IMediaObject, IMediaObjectInPlace, IPersistStream (the filter face's bytes, so that a
// state saved by one face loads in the other), and the core's IMediaParams, IMediaParamInfo,
// ISpecifyPropertyPages, IFilterLink, ISetCaptureSink and IHostHooks. Nothing else: no filter
// interfaces, no seeking. QueryInterface takes no lock.
//
// One input and one output stream of the same type (in-place): 16-bit PCM or 32-bit float, one or
// two channels, plain or WAVE_FORMAT_EXTENSIBLE (DirectSound's float type, whose cbSize says 18, is a
// plain float type). The output type must equal the input type when both are set.
//
// Streaming through IMediaObject: ProcessInput processes the buffer in place of a copy at once (the
// input buffer is not referred to after the call), timed by the buffer's time stamps, and holds the
// result until ProcessOutput has handed all of it out; meanwhile input is refused with
// DMO_E_NOTACCEPTING. ProcessOutput fills the output buffer after its present data with whole
// frames, marks INCOMPLETE while some remain, and stamps each chunk with its own start time and
// length when the input had them. An effect run in fixed blocks lags its input by one block: after
// Discontinuity that block is produced from silence and handed out as the effect's tail. Flush
// drops what is held and ends the stream; the next buffer starts it again (the DMO Wrapper flushes
// when its graph stops, so every run starts as the filter face's does).
//
// IMediaObjectInPlace::Process processes a buffer in place, timed from its start time; for an effect
// run in fixed blocks it answers S_FALSE, and the caller then passes zeroed buffers with
// DMO_INPLACE_ZERO until the tail is out (S_OK).
//
// The streaming methods (ProcessInput, ProcessOutput, Process, Discontinuity, Flush, the streaming
// resources and the input status) hold the core's lock, as the filter face's streaming does, so a
// Flush from the application's thread waits for the buffer in progress.
//
// Streaming starts on AllocateStreamingResources or on the first buffer, whichever comes first (the
// DMO Wrapper calls neither Lock nor AllocateStreamingResources), and stops on
// FreeStreamingResources.
#pragma once

#include <windows.h>

#include <mediaobj.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "effect_core.h"
#include "module_state.h"
#include "persist_stream.h"
#include "plugin_config.h"
#include "unknown.h"

namespace plex {

class AdapterDmo : public dshow::NonDelegatingUnknown,
                   public IMediaObject,
                   public IMediaObjectInPlace,
                   public dshow::PersistStream {
public:
    // result is left as it is (construction cannot fail).
    AdapterDmo(IUnknown* outer, HRESULT* result, const PluginConfig& config);
    ~AdapterDmo() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist: the entry's media object class.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // PersistStream: the state stream's body, the core's.
    int SizeMax() override { return core.SizeMax(); }
    HRESULT WriteToStream(IStream* stream) override { return core.WriteState(stream); }
    HRESULT ReadFromStream(IStream* stream) override { return core.ReadState(stream); }

    // IMediaObject
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetInputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead,
                                               DWORD* alignment) override;
    HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) override;
    HRESULT STDMETHODCALLTYPE GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency) override;
    HRESULT STDMETHODCALLTYPE SetInputMaxLatency(DWORD stream, REFERENCE_TIME latency) override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override;
    HRESULT STDMETHODCALLTYPE AllocateStreamingResources() override;
    HRESULT STDMETHODCALLTYPE FreeStreamingResources() override;
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags,
                                           REFERENCE_TIME time, REFERENCE_TIME length) override;
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override;
    HRESULT STDMETHODCALLTYPE Lock(LONG lock) override;

    // IMediaObjectInPlace
    HRESULT STDMETHODCALLTYPE Process(ULONG size, BYTE* data, REFERENCE_TIME start, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IMediaObjectInPlace** copy) override;
    HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;

    EffectCore& Core() { return core; }

private:
    // A stream's media type, owned (its format block copied).
    struct HeldType {
        bool set = false;
        DMO_MEDIA_TYPE type = {};
        std::vector<BYTE> format;
    };

    HRESULT SetType(HeldType& mine, const HeldType& other, const DMO_MEDIA_TYPE* type, DWORD flags);
    bool Acceptable(const DMO_MEDIA_TYPE& type) const;
    // The stream's bytes per frame; 0 without a type.
    DWORD FrameBytes() const;
    REFERENCE_TIME FramesToTime(std::int64_t frames) const;
    void EnsureStreaming();
    // Processes the held bytes in place, timed start..stop when hasTimes.
    void ProcessHeld(bool hasTimes, REFERENCE_TIME start, REFERENCE_TIME stop);
    void DropHeld();
    bool Holding() const { return heldBytes > heldOffset; }

    ObjectCount counted;
    const PluginConfig& config;
    EffectCore core;
    HeldType input;
    HeldType output;
    bool streaming = false;
    // What ProcessInput (or Discontinuity's tail) left to hand out, processed already.
    std::vector<BYTE> held;
    std::size_t heldBytes = 0;
    std::size_t heldOffset = 0;
    DWORD heldFlags = 0;  // the input's DMO_INPUT_DATA_BUFFERF_* flags
    REFERENCE_TIME heldStart = 0;
    REFERENCE_TIME heldLength = 0;
    // Input went through the effect since the last tail: a Discontinuity produces one.
    bool tailOwed = false;
    REFERENCE_TIME nextTime = 0;  // where the last input ended, for the tail's time stamps
    bool nextTimeKnown = false;
    // In-place: zeroed frames still to process for the tail.
    std::int64_t inPlaceTail = 0;
    // The host's own holds of the lock through Lock(TRUE): the thread holding them and how many.
    std::atomic<DWORD> hostLockOwner{0};
    int hostLocks = 0;
};

}  // namespace plex
