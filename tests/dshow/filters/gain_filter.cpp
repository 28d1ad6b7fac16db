/*
 * Implements the gain filter. CreateInstance builds it as a class factory would. The type checks
 * admit only 16-bit PCM or 32-bit float in one or two channels. SetMediaType records the last wave
 * format set on either pin, and Transform scales samples of that format in place by gain. The gain
 * is also what IPersistStream saves and loads, as the raw four bytes of the float, and the setup
 * record describes the two audio pins for registration.
 */
#include "gain_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "audio_format.h"

namespace plex::dshow::testing {

const CLSID kGainFilterClass = {0x5b1f0e61, 0x3c1a, 0x4f0e, {0x9a, 0x52, 0x1d, 0x6e, 0x41, 0x7a, 0x20, 0x03}};

namespace {

const SetupMediaType kAudioTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const SetupPin kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kAudioTypes},
};
// The name here is what the mapper stores as FriendlyName, which the setup test reads back.
const FilterSetup kSetup = {&kGainFilterClass, L"Plex Test Gain", 0x200000, 2, kPins};

}  // namespace

HRESULT GainFilter::CreateInstance(IUnknown* outer, REFIID iid, void** out, GainFilter** object)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // An outer object may only obtain the inner unknown, so any other iid fails before anything is
    // allocated.
    if (outer && iid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* filter = new (std::nothrow) GainFilter(outer);
    if (!filter) {
        return E_OUTOFMEMORY;
    }
    // On failure, the filter is deleted directly, since no interface to it was handed out.
    HRESULT hr = filter->NonDelegatingQueryInterface(iid, out);
    if (FAILED(hr)) {
        delete filter;
        return hr;
    }
    // object is set only after success and adds no reference, so it stays usable only while the
    // reference in out lives.
    if (object) {
        *object = filter;
    }
    return S_OK;
}

GainFilter::GainFilter(IUnknown* outer)
    : InPlaceFilter(outer, kGainFilterClass), PersistStream(GetOwner(), nullptr)
{
}

GainFilter::~GainFilter() = default;

HRESULT STDMETHODCALLTYPE GainFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // IPersistStream is answered here; every other interface is left to the in-place base.
    if (iid == IID_IPersistStream) {
        return GetInterface(static_cast<IPersistStream*>(this), out);
    }
    return InPlaceFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE GainFilter::GetClassID(CLSID* classId)
{
    if (!classId) {
        return E_POINTER;
    }
    *classId = kGainFilterClass;
    return S_OK;
}

const FilterSetup* GainFilter::GetSetupData()
{
    return &kSetup;
}

HRESULT GainFilter::CheckInputType(const AM_MEDIA_TYPE& type)
{
    const WAVEFORMATEX* candidate = WaveFormatOf(type);
    // A tag set with RefuseTag is refused before the bit-depth rule is applied.
    if (type.majortype != MEDIATYPE_Audio || !candidate || candidate->wFormatTag == refusedTag) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    bool pcm16 = candidate->wFormatTag == WAVE_FORMAT_PCM && candidate->wBitsPerSample == 16;
    bool float32 = candidate->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && candidate->wBitsPerSample == 32;
    // For example, 24-bit PCM, 16-bit float or six channels fail here.
    if (!(pcm16 || float32) || candidate->nChannels < 1 || candidate->nChannels > 2) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT GainFilter::SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type)
{
    // Only the wave format of the latest type is kept, whichever pin it was set on. A type without
    // a format block leaves the previous format in place.
    if (const WAVEFORMATEX* set = WaveFormatOf(type)) {
        format = *set;
    }
    // Counts the types set in each direction, so tests can see reconnections.
    ++(direction == PINDIR_INPUT ? inputTypesSet : outputTypesSet);
    return InPlaceFilter::SetMediaType(direction, type);
}

HRESULT GainFilter::StartStreaming()
{
    ++starts;
    return S_OK;
}

HRESULT GainFilter::StopStreaming()
{
    ++stops;
    return S_OK;
}

HRESULT GainFilter::Transform(IMediaSample* sample)
{
    // transformed is a set, so a reused sample object counts once there, while transforms counts
    // every call.
    ++transforms;
    transformed.insert(sample);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        // Only whole four-byte floats are scaled, and a trailing partial value is left as it is.
        // memcpy reads and writes without assuming the buffer's alignment.
        for (long i = 0; i + 4 <= length; i += 4) {
            float value;
            std::memcpy(&value, data + i, 4);
            value *= gain;
            std::memcpy(data + i, &value, 4);
        }
    } else {
        for (long i = 0; i + 2 <= length; i += 2) {
            std::int16_t value;
            std::memcpy(&value, data + i, 2);
            // The value is scaled in float and truncated toward zero. For example, at gain 0.5, -3
            // becomes -1 (-1.5 truncated).
            value = static_cast<std::int16_t>(static_cast<float>(value) * gain);
            std::memcpy(data + i, &value, 2);
        }
    }
    return S_OK;
}

HRESULT GainFilter::WriteToStream(IStream* stream)
{
    // The body is the float's four raw bytes, the size SizeMax reports.
    return stream->Write(&gain, sizeof gain, nullptr);
}

HRESULT GainFilter::ReadFromStream(IStream* stream)
{
    float value = 0.0f;
    HRESULT hr = stream->Read(&value, sizeof value, nullptr);
    // gain changes only when the read succeeds.
    if (SUCCEEDED(hr)) {
        gain = value;
    }
    return hr;
}

}  // namespace plex::dshow::testing
