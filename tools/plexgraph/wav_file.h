// A small RIFF WAVE reader and writer for the command-line hosts: 16-bit PCM and 32-bit float
// (also when described by WAVE_FORMAT_EXTENSIBLE), any channel count, little-endian samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plex::wav {

inline constexpr std::uint16_t kTagPcm = 1;
inline constexpr std::uint16_t kTagFloat = 3;

struct WavData {
    std::uint16_t formatTag = kTagPcm;  // kTagPcm (16 bits) or kTagFloat (32 bits)
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 16;
    std::vector<std::uint8_t> samples;  // interleaved frames, as in the file

    std::uint16_t BlockAlign() const { return static_cast<std::uint16_t>(channels * bitsPerSample / 8); }
    std::int64_t Frames() const
    {
        return BlockAlign() == 0 ? 0 : static_cast<std::int64_t>(samples.size()) / BlockAlign();
    }
};

// Reads path into data. On failure returns false with a short reason in error.
bool ReadWav(const std::string& path, WavData& data, std::string& error);

// The same from bytes already in memory.
bool ParseWav(const std::vector<std::uint8_t>& bytes, WavData& data, std::string& error);

// The bytes of a canonical file (a "fmt " chunk of 16 bytes for PCM, 18 for float, then "data").
std::vector<std::uint8_t> SerializeWav(const WavData& data);

bool WriteWav(const std::string& path, const WavData& data, std::string& error);

}  // namespace plex::wav
