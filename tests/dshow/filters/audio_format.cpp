/*
 * Builds the WAVEFORMATEX descriptions and matching DirectShow audio media types that the test
 * filters exchange, and reads the format block back out of a type; MakeAudioType copies a format
 * built by MakeWaveFormat.
 */
#include "audio_format.h"

#include <uuids.h>

#include <cstring>

namespace plex::dshow::testing {

WAVEFORMATEX MakeWaveFormat(WORD tag, WORD channels, DWORD sampleRate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = tag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16;
    // Block align is one frame. For example, stereo 16-bit PCM at 48000 Hz gives 2*16/8 = 4 bytes
    // per frame and 192000 bytes per second.
    format.nBlockAlign = static_cast<WORD>(channels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

HRESULT MakeAudioType(const WAVEFORMATEX& format, MediaType& type)
{
    type.Clear();
    AM_MEDIA_TYPE& t = type.Get();
    t.majortype = MEDIATYPE_Audio;
    t.subtype = MEDIASUBTYPE_PCM;
    // The wave-format subtypes are MEDIASUBTYPE_PCM's GUID with Data1 replaced by the format tag,
    // so IEEE float gets its own subtype from the same base.
    t.subtype.Data1 = format.wFormatTag;
    t.formattype = FORMAT_WaveFormatEx;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = format.nBlockAlign;
    ULONG size = sizeof(WAVEFORMATEX) + format.cbSize;
    BYTE* block = type.AllocFormat(size);
    if (!block) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(block, &format, size);
    return S_OK;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type)
{
    if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMAT)) {
        return nullptr;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

}  // namespace plex::dshow::testing
