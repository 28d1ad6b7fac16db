/*
 * Reads an audio media type's format block and reduces it to a plain sample-layout tag. WaveFormat
 * checks the block's size before any field is read. SampleLayoutTag builds on it and accepts an
 * extensible block only for 16-bit PCM or 32-bit float.
 */
#include "wave_format.h"

#include <cstring>

namespace plex {

namespace {

// A subformat names a plain tag as that tag in the first field of this identifier.
constexpr GUID kSubformatBase = {
    0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The whole GUID is compared against the base with the tag in Data1. For example, WAVE_FORMAT_PCM
// (1) expects Data1 equal to 1.
bool IsSubformat(const GUID& subformat, WORD tag)
{
    GUID expected = kSubformatBase;
    expected.Data1 = tag;
    return std::memcmp(&subformat, &expected, sizeof(GUID)) == 0;
}

}  // namespace

const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type)
{
    // PCMWAVEFORMAT ends at wBitsPerSample, so cbSize may lie outside a block of only this size.
    if (!type.pbFormat || type.cbFormat < sizeof(PCMWAVEFORMAT)) {
        return nullptr;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

WORD SampleLayoutTag(const AM_MEDIA_TYPE& type)
{
    const WAVEFORMATEX* format = WaveFormat(type);
    if (!format) {
        return 0;
    }
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) {
        return format->wFormatTag;
    }
    constexpr WORD kExtension = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    // Both the real buffer and the declared cbSize must cover the 22-byte extension.
    if (type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || format->cbSize < kExtension) {
        return 0;
    }
    WAVEFORMATEXTENSIBLE extensible;
    // The block is copied into an aligned local instead of being read through the pointer.
    std::memcpy(&extensible, type.pbFormat, sizeof extensible);
    const WORD bits = extensible.Format.wBitsPerSample;
    // Writers that leave the valid bits at 0 mean all of them.
    const WORD validBits = extensible.Samples.wValidBitsPerSample;
    if (validBits != 0 && validBits != bits) {
        return 0;
    }
    if (IsSubformat(extensible.SubFormat, WAVE_FORMAT_PCM) && bits == 16) {
        return WAVE_FORMAT_PCM;
    }
    if (IsSubformat(extensible.SubFormat, WAVE_FORMAT_IEEE_FLOAT) && bits == 32) {
        return WAVE_FORMAT_IEEE_FLOAT;
    }
    return 0;
}

}  // namespace plex
