/*
 * Presents the effect as a DirectX Media Object with one input and one output stream that must
 * share a type. SetType keeps owned copies of both types and passes the format to the core, whose
 * lock every streaming method holds. ProcessInput copies a buffer into held and transforms it in
 * place at once, then ProcessOutput hands held out in whole-frame chunks, each time-stamped by its
 * frame offset, until none is left. Discontinuity pushes one latency's worth of silence through
 * the same path as the effect's tail. Process does the same work in place for IMediaObjectInPlace,
 * and Clone rebuilds the object from its types and state stream.
 */
#include "adapter_dmo.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "class_id.h"
#include "dmo_constants.h"
#include "wave_format.h"

namespace plex {

namespace {

// REFERENCE_TIME counts 100-nanosecond units, so one second is ten million of them.
constexpr std::int64_t kUnitsPerSecond = 10000000;

// The type as the wave-format helpers read it: DMO_MEDIA_TYPE and AM_MEDIA_TYPE hold the same fields.
AM_MEDIA_TYPE AsAmType(const DMO_MEDIA_TYPE& type)
{
    AM_MEDIA_TYPE view = {};
    view.majortype = type.majortype;
    view.subtype = type.subtype;
    view.bFixedSizeSamples = type.bFixedSizeSamples;
    view.bTemporalCompression = type.bTemporalCompression;
    view.lSampleSize = type.lSampleSize;
    view.formattype = type.formattype;
    view.pUnk = type.pUnk;
    view.cbFormat = type.cbFormat;
    view.pbFormat = type.pbFormat;
    return view;
}

// Format blocks are compared byte for byte, and only when their sizes match. Two types whose
// cbFormat is 0 are equal whatever their pbFormat pointers hold.
bool SameType(const DMO_MEDIA_TYPE& a, const DMO_MEDIA_TYPE& b)
{
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           a.cbFormat == b.cbFormat &&
           (a.cbFormat == 0 ||
            (a.pbFormat && b.pbFormat && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0));
}

// Fills out with a copy of type, its format block in task memory as the caller frees it.
HRESULT CopyOut(const DMO_MEDIA_TYPE& type, DMO_MEDIA_TYPE* out)
{
    *out = type;
    // The copy never carries the stored pUnk, and its pbFormat is a fresh block rather than a
    // pointer into this object's vector.
    out->pUnk = nullptr;
    out->pbFormat = nullptr;
    if (type.cbFormat > 0) {
        out->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type.cbFormat));
        // cbFormat is zeroed on failure, so the caller's copy never claims a block that is not
        // there.
        if (!out->pbFormat) {
            out->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(out->pbFormat, type.pbFormat, type.cbFormat);
    }
    return S_OK;
}

}  // namespace

// The persistence base and the core both get the owner, which is the outer object when aggregated,
// so their interfaces delegate IUnknown to it. result is never written.
AdapterDmo::AdapterDmo(IUnknown* outer, HRESULT* result, const PluginConfig& config)
    : NonDelegatingUnknown(outer), PersistStream(GetOwner(), result), config(config),
      core(GetOwner(), *this, config, config.dllPath)
{
}

AdapterDmo::~AdapterDmo()
{
    // A destroyed object that is still streaming stops the core itself, since
    // FreeStreamingResources may never have been called.
    if (streaming) {
        core.StopStreaming();
    }
}

HRESULT STDMETHODCALLTYPE AdapterDmo::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // Own interfaces are tried first, then the core's, and only IUnknown is left to the base.
    // IPersist is answered with the IPersistStream pointer, because that interface derives from
    // it.
    if (iid == IID_IMediaObject) {
        return dshow::GetInterface(static_cast<IMediaObject*>(this), out);
    }
    if (iid == IID_IMediaObjectInPlace) {
        return dshow::GetInterface(static_cast<IMediaObjectInPlace*>(this), out);
    }
    if (iid == IID_IPersistStream || iid == IID_IPersist) {
        return dshow::GetInterface(static_cast<IPersistStream*>(this), out);
    }
    if (SUCCEEDED(core.QueryCoreInterface(iid, out))) {
        return S_OK;
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetClassID(CLSID* classId)
{
    if (!classId) {
        return E_POINTER;
    }
    *classId = AsClsid(config.dmoClsid);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Streams and types

HRESULT STDMETHODCALLTYPE AdapterDmo::GetStreamCount(DWORD* inputs, DWORD* outputs)
{
    if (!inputs || !outputs) {
        return E_POINTER;
    }
    *inputs = 1;
    *outputs = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputStreamInfo(DWORD stream, DWORD* flags)
{
    // Stream 0 is the only stream in either direction, so each per-stream method refuses any other
    // index before checking its pointers.
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!flags) {
        return E_POINTER;
    }
    // Whole frames of a fixed size; the buffer is not held after ProcessInput.
    *flags = dmo::kInputWholeSamples | dmo::kInputFixedSampleSize;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetOutputStreamInfo(DWORD stream, DWORD* flags)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!flags) {
        return E_POINTER;
    }
    *flags = dmo::kOutputWholeSamples | dmo::kOutputFixedSampleSize;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    // The one type proposed is the output's, once it is set: in place, the two are the same.
    if (index != 0 || !output.set) {
        return dmo::kNoMoreItems;
    }
    return type ? CopyOut(output.type, type) : S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    // Unlike input, output enumeration needs the other side set first, and it answers kTypeNotSet
    // rather than kNoMoreItems.
    if (!input.set) {
        return dmo::kTypeNotSet;
    }
    if (index != 0) {
        return dmo::kNoMoreItems;
    }
    return type ? CopyOut(input.type, type) : S_OK;
}

bool AdapterDmo::Acceptable(const DMO_MEDIA_TYPE& type) const
{
    // Only audio with a WAVEFORMATEX format block gets as far as the core. The core then judges
    // the wave format and sample layout.
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx) {
        return false;
    }
    const AM_MEDIA_TYPE view = AsAmType(type);
    return core.AcceptsFormat(WaveFormat(view), SampleLayoutTag(view));
}

HRESULT AdapterDmo::SetType(HeldType& mine, const HeldType& other, const DMO_MEDIA_TYPE* type, DWORD flags)
{
    // Any flag outside TEST_ONLY and CLEAR is refused, and so is asking for both at once.
    if ((flags & ~(DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR)) != 0 ||
        (flags & (DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR)) ==
            (DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR)) {
        return E_INVALIDARG;
    }
    // Clearing does not check the other stream. It also drops any held output, since that output
    // was in the old format.
    if (flags & DMO_SET_TYPEF_CLEAR) {
        dshow::Locked locked(core.Lock());
        mine.set = false;
        mine.type = {};
        mine.format.clear();
        DropHeld();
        return S_OK;
    }
    if (!type) {
        return E_POINTER;
    }
    // In place: a type differing from the other stream's is refused.
    const bool acceptable = Acceptable(*type) && (!other.set || SameType(*type, other.type));
    if (flags & DMO_SET_TYPEF_TEST_ONLY) {
        return acceptable ? S_OK : S_FALSE;
    }
    if (!acceptable) {
        return dmo::kTypeNotAccepted;
    }
    try {
        // The format block is copied before the lock is taken, so a failed allocation leaves the
        // stored type unchanged.
        std::vector<BYTE> format(type->pbFormat, type->pbFormat + type->cbFormat);
        dshow::Locked locked(core.Lock());
        mine.format = std::move(format);
        mine.type = *type;
        mine.type.pUnk = nullptr;
        // The stored pbFormat points into the owned vector, and pUnk is dropped, so the type never
        // refers to the caller's memory.
        mine.type.pbFormat = mine.format.empty() ? nullptr : mine.format.data();
        mine.set = true;
        DropHeld();
        const AM_MEDIA_TYPE view = AsAmType(mine.type);
        core.TakeFormat(mine.type.pbFormat, mine.type.cbFormat, SampleLayoutTag(view));
        // Room for a second of the stream now, so that the buffers hosts and the system's parsers
        // hand over are copied without allocating on the streaming thread.
        held.reserve(static_cast<std::size_t>(core.StreamWaveFormat().nSamplesPerSec) * FrameBytes());
    } catch (const std::bad_alloc&) {
        // Only the format copy and the reserve allocate here. If the reserve throws, the new type
        // is already stored and passed to the core, though the call reports E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    return SetType(input, output, type, flags);
}

HRESULT STDMETHODCALLTYPE AdapterDmo::SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    return SetType(output, input, type, flags);
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!input.set) {
        return dmo::kTypeNotSet;
    }
    return type ? CopyOut(input.type, type) : E_POINTER;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!output.set) {
        return dmo::kTypeNotSet;
    }
    return type ? CopyOut(output.type, type) : E_POINTER;
}

DWORD AdapterDmo::FrameBytes() const
{
    const WAVEFORMATEX& format = core.StreamWaveFormat();
    // Only float and 16-bit samples are accepted, so the sample size is either 4 or 2. For
    // example, 16-bit stereo gives 2 * 2 = 4 bytes per frame and float stereo gives 8.
    const DWORD sampleBytes = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : 2;
    // This is 0 until either type is set, which callers rely on to skip the divisions.
    return input.set || output.set ? sampleBytes * format.nChannels : 0;
}

REFERENCE_TIME AdapterDmo::FramesToTime(std::int64_t frames) const
{
    const std::int64_t rate = core.StreamWaveFormat().nSamplesPerSec;
    // For example, 480 frames at 48000 Hz come to 480 * 10000000 / 48000 = 100000 units, which is
    // 10 ms. A rate of 0 yields 0 rather than a division by zero.
    return rate > 0 ? frames * kUnitsPerSecond / rate : 0;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead,
                                                       DWORD* alignment)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!size || !lookahead || !alignment) {
        return E_POINTER;
    }
    if (!input.set) {
        return dmo::kTypeNotSet;
    }
    *size = FrameBytes();
    *lookahead = 0;
    *alignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!size || !alignment) {
        return E_POINTER;
    }
    if (!output.set) {
        return dmo::kTypeNotSet;
    }
    *size = FrameBytes();
    *alignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency)
{
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    return GetLatency(latency);
}

HRESULT STDMETHODCALLTYPE AdapterDmo::SetInputMaxLatency(DWORD stream, REFERENCE_TIME)
{
    // A latency limit cannot be set: this answers E_NOTIMPL for stream 0.
    return stream != 0 ? dmo::kInvalidStreamIndex : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetLatency(REFERENCE_TIME* latency)
{
    if (!latency) {
        return E_POINTER;
    }
    *latency = FramesToTime(core.LatencyFrames());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Streaming

void AdapterDmo::EnsureStreaming()
{
    // The streaming flag guards against starting the core twice, whether
    // AllocateStreamingResources or the first buffer arrives first.
    if (!streaming) {
        core.StartStreaming();
        streaming = true;
    }
}

void AdapterDmo::DropHeld()
{
    // Only the counters are reset. The vector keeps its capacity, so later buffers are copied
    // without allocating.
    heldBytes = 0;
    heldOffset = 0;
    heldFlags = 0;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::AllocateStreamingResources()
{
    dshow::Locked locked(core.Lock());
    // Both types are needed before the core can stream.
    if (!input.set || !output.set) {
        return dmo::kTypeNotSet;
    }
    EnsureStreaming();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::FreeStreamingResources()
{
    dshow::Locked locked(core.Lock());
    DropHeld();
    // Clearing tailOwed and inPlaceTail means a stream restarted after this owes no tail from the
    // old one.
    tailOwed = false;
    inPlaceTail = 0;
    nextTimeKnown = false;
    if (streaming) {
        core.StopStreaming();
        streaming = false;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::Flush()
{
    dshow::Locked locked(core.Lock());
    // What is held goes, and the stream starts again with the next buffer, as the filter face's
    // does after a stop: the effect is suspended now and resumed then, with the parameters it has
    // by that time, and the envelopes replay from their start.
    DropHeld();
    tailOwed = false;
    inPlaceTail = 0;
    nextTimeKnown = false;
    if (streaming) {
        core.StopStreaming();
        streaming = false;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::GetInputStatus(DWORD stream, DWORD* flags)
{
    dshow::Locked locked(core.Lock());
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!flags) {
        return E_POINTER;
    }
    *flags = Holding() ? 0 : DMO_INPUT_STATUSF_ACCEPT_DATA;
    return S_OK;
}

void AdapterDmo::ProcessHeld(bool hasTimes, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // The transform runs on the held copy in place. The byte count is narrowed to the core's
    // 32-bit length.
    core.Transform(held.data(), static_cast<std::int32_t>(heldBytes), hasTimes, start, stop);
}

HRESULT STDMETHODCALLTYPE AdapterDmo::Discontinuity(DWORD stream)
{
    dshow::Locked locked(core.Lock());
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!input.set || !output.set) {
        return dmo::kTypeNotSet;
    }
    // Any output still held must be collected before the tail can use the same buffer.
    if (Holding()) {
        return dmo::kNotAccepting;
    }
    const std::int32_t latency = core.LatencyFrames();
    // The tail is produced once per run of input, and only for an effect with latency.
    if (!tailOwed || latency <= 0) {
        return S_OK;
    }
    // The effect still holds one block of output: feed it silence to bring that out as the tail.
    const std::size_t bytes = static_cast<std::size_t>(latency) * FrameBytes();
    try {
        if (held.size() < bytes) {
            held.resize(bytes);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::memset(held.data(), 0, bytes);
    heldBytes = bytes;
    heldOffset = 0;
    // The tail takes its time stamps from where the last input ended, with a length of one
    // latency, and only when that input was timed.
    heldFlags = nextTimeKnown ? (DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_TIMELENGTH) : 0;
    heldStart = nextTime;
    heldLength = FramesToTime(latency);
    tailOwed = false;
    ProcessHeld(nextTimeKnown, heldStart, heldStart + heldLength);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags,
                                                   REFERENCE_TIME time, REFERENCE_TIME length)
{
    dshow::Locked locked(core.Lock());
    if (stream != 0) {
        return dmo::kInvalidStreamIndex;
    }
    if (!buffer) {
        return E_POINTER;
    }
    if (!input.set || !output.set) {
        return dmo::kTypeNotSet;
    }
    if (Holding()) {
        return dmo::kNotAccepting;
    }
    BYTE* data = nullptr;
    DWORD bytes = 0;
    if (FAILED(buffer->GetBufferAndLength(&data, &bytes)) || (bytes > 0 && !data)) {
        return E_FAIL;
    }
    const DWORD frameBytes = FrameBytes();
    // Any partial frame at the end is cut off. For example, 1003 bytes at 4 bytes per frame become
    // 1000, and fewer than 4 bytes leave nothing, which answers S_FALSE.
    bytes -= frameBytes > 0 ? bytes % frameBytes : bytes;  // whole frames only
    if (bytes == 0) {
        return S_FALSE;
    }
    // The buffer is valid only during this call: its data is copied and processed here.
    try {
        if (held.size() < bytes) {
            held.resize(bytes);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(held.data(), data, bytes);
    heldBytes = bytes;
    heldOffset = 0;
    heldFlags = flags;
    const bool hasTime = (flags & DMO_INPUT_DATA_BUFFERF_TIME) != 0;
    const REFERENCE_TIME duration = FramesToTime(bytes / frameBytes);
    heldStart = time;
    // Without a given length, the held output's length is worked out from its frame count, so that
    // later chunks and nextTime still advance.
    heldLength = (flags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH) ? length : duration;
    // A start without a length stops one unit later, as a DirectShow sample without a stop time.
    const REFERENCE_TIME stop = (flags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH) ? time + length : time + 1;
    EnsureStreaming();
    ProcessHeld(hasTime, hasTime ? time : 0, hasTime ? stop : 0);
    tailOwed = true;
    nextTimeKnown = hasTime;
    // The next input is expected where this one ended, which is where a tail from Discontinuity
    // will be stamped.
    nextTime = hasTime ? time + heldLength : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers,
                                                    DWORD* status)
{
    dshow::Locked locked(core.Lock());
    if (status) {
        *status = 0;
    }
    if (count != 1) {
        return E_INVALIDARG;
    }
    if (!buffers) {
        return E_POINTER;
    }
    DMO_OUTPUT_DATA_BUFFER& out = buffers[0];
    out.dwStatus = 0;
    if (!input.set || !output.set) {
        return dmo::kTypeNotSet;
    }
    if (!Holding()) {
        return S_FALSE;
    }
    if (!out.pBuffer) {
        // With no buffer, the caller can ask for the held output to be thrown away instead of
        // failing.
        if (flags & DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER) {
            DropHeld();
            return S_OK;
        }
        return E_POINTER;
    }
    BYTE* data = nullptr;
    DWORD present = 0;
    DWORD room = 0;
    if (FAILED(out.pBuffer->GetBufferAndLength(&data, &present)) ||
        FAILED(out.pBuffer->GetMaxLength(&room)) || (!data && room > 0)) {
        return E_FAIL;
    }
    const DWORD frameBytes = FrameBytes();
    // Space is counted after the buffer's present data and rounded down to whole frames. For
    // example, room 1000 with present 10 leaves 990 free, and at 4 bytes per frame that is 988
    // bytes, or 247 frames.
    const std::size_t free = room > present ? room - present : 0;
    const std::size_t remaining = heldBytes - heldOffset;
    const std::size_t chunk = std::min<std::size_t>(remaining, free - free % frameBytes);
    if (chunk > 0) {
        std::memcpy(data + present, held.data() + heldOffset, chunk);
        out.pBuffer->SetLength(present + static_cast<DWORD>(chunk));
    }

    // Each chunk carries its own start and length, counted in frames from the input's start; the
    // last chunk ends where the input did.
    const std::int64_t firstFrame = static_cast<std::int64_t>(heldOffset / frameBytes);
    const std::int64_t endFrame = static_cast<std::int64_t>((heldOffset + chunk) / frameBytes);
    const bool last = heldOffset + chunk == heldBytes;
    const REFERENCE_TIME chunkStart = heldStart + FramesToTime(firstFrame);
    // Intermediate chunk ends are derived from frame counts, but the last chunk ends at the
    // input's own start plus length. For example, 480 frames at 48000 Hz split 240 and 240 give
    // 0..50000 and then 50000..heldStart+heldLength.
    const REFERENCE_TIME chunkEnd = last ? heldStart + heldLength : heldStart + FramesToTime(endFrame);
    if (heldFlags & DMO_INPUT_DATA_BUFFERF_SYNCPOINT) {
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
    }
    if (heldFlags & DMO_INPUT_DATA_BUFFERF_TIME) {
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME;
        out.rtTimestamp = chunkStart;
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
        out.rtTimelength = chunkEnd - chunkStart;
    }
    heldOffset += chunk;
    // The chunk is marked INCOMPLETE while bytes remain, so the caller calls again with another
    // buffer.
    if (Holding()) {
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    } else {
        DropHeld();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::Lock(LONG lock)
{
    const DWORD me = GetCurrentThreadId();
    if (lock) {
        core.Lock().Enter();
        // The owner is recorded only on the first of a thread's nested holds, and the count tracks
        // how many Leave calls are still owed.
        if (hostLocks++ == 0) {
            hostLockOwner = me;
        }
        return S_OK;
    }
    // A release the caller never took would break the lock for every thread: refused.
    if (hostLockOwner != me) {
        return E_UNEXPECTED;
    }
    if (--hostLocks == 0) {
        hostLockOwner = 0;
    }
    core.Lock().Leave();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// In place

HRESULT STDMETHODCALLTYPE AdapterDmo::Process(ULONG size, BYTE* data, REFERENCE_TIME start, DWORD flags)
{
    dshow::Locked locked(core.Lock());
    if (!input.set || !output.set) {
        return dmo::kTypeNotSet;
    }
    if (size > 0 && !data) {
        return E_POINTER;
    }
    if ((flags & ~static_cast<DWORD>(DMO_INPLACE_ZERO)) != 0) {
        return E_INVALIDARG;
    }
    // Only DMO_INPLACE_ZERO is allowed as a flag. Each call is timed from its start over its frame
    // count.
    EnsureStreaming();
    const DWORD frameBytes = FrameBytes();
    const std::int64_t frames = frameBytes > 0 ? size / frameBytes : 0;
    const REFERENCE_TIME stop = start + FramesToTime(frames);
    core.Transform(data, static_cast<std::int32_t>(size), true, start, stop);
    if (flags & DMO_INPLACE_ZERO) {
        // Zeroed buffers use up the tail. For example, with a latency of 512, a zeroed 480-frame
        // buffer leaves 32 and answers S_FALSE, and the next one brings it to 0 and answers S_OK.
        inPlaceTail = std::max<std::int64_t>(inPlaceTail - frames, 0);
    } else {
        inPlaceTail = core.LatencyFrames();
    }
    return inPlaceTail > 0 ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterDmo::Clone(IMediaObjectInPlace** copy)
{
    if (!copy) {
        return E_POINTER;
    }
    *copy = nullptr;
    HRESULT result = S_OK;
    // The twin stands alone, with no outer object, and shares this object's config.
    auto* twin = new (std::nothrow) AdapterDmo(nullptr, &result, config);
    if (!twin) {
        return E_OUTOFMEMORY;
    }
    // Held until the answer's reference is taken.
    twin->NonDelegatingAddRef();
    // The same types and the same settings, through the state stream.
    HRESULT hr = S_OK;
    // The types are set in the same order as here, input first, so the output matches an
    // already-set input.
    if (input.set) {
        hr = twin->SetInputType(0, &input.type, 0);
    }
    if (SUCCEEDED(hr) && output.set) {
        hr = twin->SetOutputType(0, &output.type, 0);
    }
    if (SUCCEEDED(hr)) {
        IStream* stream = nullptr;
        hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (SUCCEEDED(hr)) {
            // The settings travel through a memory stream: this object saves to it, and the twin
            // loads from its start.
            hr = Save(stream, FALSE);
            const LARGE_INTEGER origin = {};
            if (SUCCEEDED(hr)) {
                hr = stream->Seek(origin, STREAM_SEEK_SET, nullptr);
            }
            if (SUCCEEDED(hr)) {
                hr = twin->Load(stream);
            }
            stream->Release();
        }
    }
    if (SUCCEEDED(hr)) {
        hr = twin->NonDelegatingQueryInterface(IID_IMediaObjectInPlace, reinterpret_cast<void**>(copy));
    }
    // This drops the temporary reference. On success the query's reference keeps the twin alive;
    // on failure the count reaches 0 and the twin is deleted.
    twin->NonDelegatingRelease();
    return hr;
}

}  // namespace plex
