// Audio formats as WAV files and media types describe them, for the graph tests: a plain
// WAVEFORMATEX (PCM or IEEE float) or WAVE_FORMAT_EXTENSIBLE with a subformat, and the bytes of a
// WAV file holding samples in that format, laid out as common writers lay them out.
#pragma once

#include <windows.h>

#include <mmreg.h>

#include <cstdint>
#include <vector>

#include "audio_transform.h"
#include "media_type.h"

namespace graphtest {

struct WaveLayout {
    WORD tag;  // WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT or WAVE_FORMAT_EXTENSIBLE
    WORD channels;
    DWORD rate;
    WORD bits;
    WORD subformat = 0;  // extensible only: the plain tag its subformat stands for
    WORD validBits = 0;  // extensible only: 0 means all bits

    bool Extensible() const { return tag == WAVE_FORMAT_EXTENSIBLE; }
    // The tag the samples are laid out by: the subformat's for an extensible layout.
    WORD SampleTag() const { return Extensible() ? subformat : tag; }
    WORD BlockAlign() const { return static_cast<WORD>(channels * bits / 8); }
    // The adapter's transform format for these samples.
    plex::StreamFormat Stream() const { return {SampleTag(), channels, rate}; }
};

// The format block: 18 bytes (cbSize 0) for a plain layout, 40 for an extensible one, whose
// channel mask names the front speakers.
std::vector<BYTE> FormatBlock(const WaveLayout& layout);
// An audio media type with that block.
HRESULT MakeMediaType(const WaveLayout& layout, plex::dshow::MediaType& type);
// A WAV file: "fmt " (16 bytes for plain PCM, otherwise the whole block), a "fact" chunk for
// anything but plain PCM, then "data".
std::vector<BYTE> WaveFileBytes(const WaveLayout& layout, const std::vector<BYTE>& samples);

}  // namespace graphtest
