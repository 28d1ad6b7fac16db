/*
 * Builds the byte forms of a WaveLayout: a format block copied out of a zero-filled
 * WAVEFORMATEXTENSIBLE, a DirectShow audio media type carrying that block, and a whole RIFF/WAVE
 * file. FormatBlock is the common source; MakeMediaType copies it into the type's format buffer,
 * and WaveFileBytes wraps it and the samples in chunks written by the little-endian helpers.
 */
#include "wave_layout.h"

#include <uuids.h>

#include <cstring>
#include <string>

namespace graphtest {

namespace {

// Little-endian: 0x1234 is written as 0x34, then 0x12.
void Put16(std::vector<BYTE>& out, std::uint16_t value)
{
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void Put32(std::vector<BYTE>& out, std::uint32_t value)
{
    Put16(out, static_cast<std::uint16_t>(value));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Writes the four-byte id, the body size, the body, and one zero pad byte when the size is odd.
// The size field leaves the pad out, so a 3-byte body takes 4 + 4 + 3 + 1 = 12 bytes.
void PutChunk(std::vector<BYTE>& out, const char* id, const std::vector<BYTE>& body)
{
    out.insert(out.end(), id, id + 4);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
}

}  // namespace

std::vector<BYTE> FormatBlock(const WaveLayout& layout)
{
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = layout.tag;
    format.Format.nChannels = layout.channels;
    format.Format.nSamplesPerSec = layout.rate;
    format.Format.nBlockAlign = layout.BlockAlign();
    format.Format.nAvgBytesPerSec = layout.rate * layout.BlockAlign();
    format.Format.wBitsPerSample = layout.bits;
    std::size_t size = sizeof(WAVEFORMATEX);
    if (layout.Extensible()) {
        size = sizeof(WAVEFORMATEXTENSIBLE);
        // 22 bytes: the extension that follows the 18-byte WAVEFORMATEX.
        format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        format.Samples.wValidBitsPerSample = layout.validBits != 0 ? layout.validBits : layout.bits;
        format.dwChannelMask =
            layout.channels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        // The subformat of a plain tag: the tag in the first field of the audio subtype base.
        format.SubFormat = MEDIASUBTYPE_PCM;
        format.SubFormat.Data1 = layout.subformat;
    }
    std::vector<BYTE> block(size);
    std::memcpy(block.data(), &format, size);
    return block;
}

HRESULT MakeMediaType(const WaveLayout& layout, plex::dshow::MediaType& type)
{
    const std::vector<BYTE> block = FormatBlock(layout);
    type.Clear();
    type->majortype = MEDIATYPE_Audio;
    type->subtype = MEDIASUBTYPE_PCM;
    // The subtype follows the sample tag, so an extensible layout of float samples gets the float
    // subtype while its format block keeps the extensible tag.
    type->subtype.Data1 = layout.SampleTag();
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = layout.BlockAlign();
    type->formattype = FORMAT_WaveFormatEx;
    BYTE* format = type.AllocFormat(static_cast<ULONG>(block.size()));
    if (!format) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(format, block.data(), block.size());
    return S_OK;
}

std::vector<BYTE> WaveFileBytes(const WaveLayout& layout, const std::vector<BYTE>& samples)
{
    std::vector<BYTE> format = FormatBlock(layout);
    if (layout.tag == WAVE_FORMAT_PCM) {
        // Plain PCM is written without cbSize, so its fmt chunk is the first 16 bytes of the
        // block.
        format.resize(16);
    }
    std::vector<BYTE> body = {'W', 'A', 'V', 'E'};
    PutChunk(body, "fmt ", format);
    if (layout.tag != WAVE_FORMAT_PCM) {
        std::vector<BYTE> fact;
        // Frames per channel: 400 bytes of 16-bit stereo, with a block align of 4, give 100. A
        // zero block align writes 0 instead of dividing.
        Put32(fact, layout.BlockAlign() == 0
                        ? 0
                        : static_cast<std::uint32_t>(samples.size() / layout.BlockAlign()));
        PutChunk(body, "fact", fact);
    }
    PutChunk(body, "data", samples);
    std::vector<BYTE> file;
    // The RIFF size counts the WAVE tag and every chunk after it.
    PutChunk(file, "RIFF", body);
    return file;
}

}  // namespace graphtest
