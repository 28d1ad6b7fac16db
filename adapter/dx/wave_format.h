// What the adapter's filter reads from an audio media type's format block: the WAVEFORMATEX fields
// and the sample layout, for the plain format tags and for WAVE_FORMAT_EXTENSIBLE alike.
#pragma once

#include <windows.h>

#include <mmreg.h>
#include <strmif.h>

namespace plex {

// The format block of type as a WAVEFORMATEX, or null when it is too short to hold the fields up
// to wBitsPerSample.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type);

// The plain tag of the block's sample layout. WAVE_FORMAT_EXTENSIBLE stands for WAVE_FORMAT_PCM
// when its subformat is PCM with 16-bit samples and for WAVE_FORMAT_IEEE_FLOAT when it is IEEE float
// with 32-bit samples, all bits valid (a valid-bit count of 0 counts as all); any other extensible
// block, or one too short for its extension, has no layout (0). Other tags are returned as they
// are; 0 without a format block.
WORD SampleLayoutTag(const AM_MEDIA_TYPE& type);

}  // namespace plex
