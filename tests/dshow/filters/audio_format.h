// Audio formats and media types of the test filters: 16-bit PCM or 32-bit float, interleaved.
#pragma once

#include <windows.h>

#include <mmreg.h>

#include "media_type.h"

namespace plex::dshow::testing {

// tag: WAVE_FORMAT_PCM (16 bits) or WAVE_FORMAT_IEEE_FLOAT (32 bits).
WAVEFORMATEX MakeWaveFormat(WORD tag, WORD channels, DWORD sampleRate);

// MEDIATYPE_Audio with the subtype of the format's tag, FORMAT_WaveFormatEx and the format (18
// bytes plus cbSize) as format block; fixed-size samples of one frame.
HRESULT MakeAudioType(const WAVEFORMATEX& format, MediaType& type);

// The format block of an audio type, or null when it has none.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type);

}  // namespace plex::dshow::testing
