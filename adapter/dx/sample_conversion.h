// Conversions between the host's interleaved sample buffers and the transform's two float work
// channels. Buffers are read and written byte-wise (memcpy), so they need no alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace plex::conversion {

// truncate(value) held to the 16-bit range: -32768 below, 32767 above, 0 for NaN. Written
// without branches so that the loops using it vectorise.
inline std::int32_t TruncateToPcm16Range(float value)
{
    value = value == value ? value : 0.0F;
    value = value < -32768.0F ? -32768.0F : value;
    value = value > 32767.0F ? 32767.0F : value;
    return static_cast<std::int32_t>(value);
}

inline std::int16_t SaturateToPcm16(float value)
{
    return static_cast<std::int16_t>(TruncateToPcm16Range(value));
}

inline float LoadFloat(const std::uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline void StoreFloat(std::uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof value);
}

inline std::int16_t LoadPcm16(const std::uint8_t* bytes)
{
    std::int16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline void StorePcm16(std::uint8_t* bytes, std::int16_t value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// Float stereo: the bits of each sample, unchanged. (The buffer is little-endian, like every
// platform the adapter runs on.)
inline void SplitFloatStereo(const std::uint8_t* data, float* left, float* right, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        left[i] = LoadFloat(data + 8 * static_cast<std::size_t>(i));
        right[i] = LoadFloat(data + 8 * static_cast<std::size_t>(i) + 4);
    }
}

inline void JoinFloatStereo(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        StoreFloat(data + 8 * static_cast<std::size_t>(i), left[i]);
        StoreFloat(data + 8 * static_cast<std::size_t>(i) + 4, right[i]);
    }
}

// Float mono: the one channel into both.
inline void SplitFloatMono(const std::uint8_t* data, float* left, float* right, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const float value = LoadFloat(data + 4 * static_cast<std::size_t>(i));
        left[i] = value;
        right[i] = value;
    }
}

// Float mono: the mean of both channels, rounded once to single precision.
inline void JoinFloatMono(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const double mean = (static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5;
        StoreFloat(data + 4 * static_cast<std::size_t>(i), static_cast<float>(mean));
    }
}

// 16-bit stereo works on whole frames (one 32-bit word: left in the low half, right in the high
// half), which vectorises into shifts rather than shuffles.
inline void SplitPcm16Stereo(const std::uint8_t* data, float* left, float* right, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        std::uint32_t frame;
        std::memcpy(&frame, data + 4 * static_cast<std::size_t>(i), sizeof frame);
        const auto low = static_cast<std::int32_t>(frame << 16) >> 16;
        const auto high = static_cast<std::int32_t>(frame) >> 16;
        left[i] = static_cast<float>(low) * (1.0F / 32768.0F);
        right[i] = static_cast<float>(high) * (1.0F / 32768.0F);
    }
}

inline void JoinPcm16Stereo(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const auto low = static_cast<std::uint32_t>(TruncateToPcm16Range(left[i] * 32768.0F)) & 0xFFFFU;
        const auto high = static_cast<std::uint32_t>(TruncateToPcm16Range(right[i] * 32768.0F)) << 16;
        const std::uint32_t frame = low | high;
        std::memcpy(data + 4 * static_cast<std::size_t>(i), &frame, sizeof frame);
    }
}

inline void SplitPcm16Mono(const std::uint8_t* data, float* left, float* right, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const float value = static_cast<float>(LoadPcm16(data + 2 * static_cast<std::size_t>(i))) / 32768.0F;
        left[i] = value;
        right[i] = value;
    }
}

// 16-bit mono: left * 16384 truncated, then that plus right * 16384 truncated; both steps saturate.
inline void JoinPcm16Mono(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i) {
        const auto half = static_cast<float>(TruncateToPcm16Range(left[i] * 16384.0F));
        StorePcm16(data + 2 * static_cast<std::size_t>(i), SaturateToPcm16(half + right[i] * 16384.0F));
    }
}

}  // namespace plex::conversion
