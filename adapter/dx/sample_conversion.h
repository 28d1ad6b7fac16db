// Conversions between the host's interleaved sample buffers and the transform's two float work
// channels. Buffers are read and written byte-wise (memcpy, unaligned loads), so they need no
// alignment. Where SSE2 is there, the 16-bit conversions take four or eight samples at a time with
// the same arithmetic as the one-sample loops, which do the rest.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Four samples at once, exactly as TruncateToPcm16Range: NaN to 0, held to the 16-bit range,
// truncated.
inline __m128i TruncateToPcm16Range(__m128 values)
{
    values = _mm_and_ps(values, _mm_cmpeq_ps(values, values));
    values = _mm_max_ps(values, _mm_set1_ps(-32768.0F));
    values = _mm_min_ps(values, _mm_set1_ps(32767.0F));
    return _mm_cvttps_epi32(values);
}
#endif

inline void JoinPcm16Stereo(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0F);
    for (; i + 4 <= frames; i += 4) {
        const __m128i low = TruncateToPcm16Range(_mm_mul_ps(_mm_loadu_ps(left + i), scale));
        const __m128i high = TruncateToPcm16Range(_mm_mul_ps(_mm_loadu_ps(right + i), scale));
        const __m128i frame =
            _mm_or_si128(_mm_and_si128(low, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(high, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 4 * static_cast<std::size_t>(i)), frame);
    }
#endif
    for (; i < frames; ++i) {
        const auto low = static_cast<std::uint32_t>(TruncateToPcm16Range(left[i] * 32768.0F)) & 0xFFFFU;
        const auto high = static_cast<std::uint32_t>(TruncateToPcm16Range(right[i] * 32768.0F)) << 16;
        const std::uint32_t frame = low | high;
        std::memcpy(data + 4 * static_cast<std::size_t>(i), &frame, sizeof frame);
    }
}

inline void SplitPcm16Mono(const std::uint8_t* data, float* left, float* right, std::int32_t frames)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(1.0F / 32768.0F);
    for (; i + 8 <= frames; i += 8) {
        const __m128i samples =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * static_cast<std::size_t>(i)));
        const __m128 first =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16)), scale);
        const __m128 second =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16)), scale);
        _mm_storeu_ps(left + i, first);
        _mm_storeu_ps(left + i + 4, second);
        _mm_storeu_ps(right + i, first);
        _mm_storeu_ps(right + i + 4, second);
    }
#endif
    for (; i < frames; ++i) {
        const float value = static_cast<float>(LoadPcm16(data + 2 * static_cast<std::size_t>(i))) / 32768.0F;
        left[i] = value;
        right[i] = value;
    }
}

// 16-bit mono: left * 16384 truncated, then that plus right * 16384 truncated; both steps saturate.
inline void JoinPcm16Mono(const float* left, const float* right, std::uint8_t* data, std::int32_t frames)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(16384.0F);
    for (; i + 8 <= frames; i += 8) {
        __m128i sums[2];
        for (int part = 0; part < 2; ++part) {
            const std::int32_t at = i + 4 * part;
            const __m128 half =
                _mm_cvtepi32_ps(TruncateToPcm16Range(_mm_mul_ps(_mm_loadu_ps(left + at), scale)));
            sums[part] = TruncateToPcm16Range(_mm_add_ps(half, _mm_mul_ps(_mm_loadu_ps(right + at), scale)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 2 * static_cast<std::size_t>(i)),
                         _mm_packs_epi32(sums[0], sums[1]));
    }
#endif
    for (; i < frames; ++i) {
        const auto half = static_cast<float>(TruncateToPcm16Range(left[i] * 16384.0F));
        StorePcm16(data + 2 * static_cast<std::size_t>(i), SaturateToPcm16(half + right[i] * 16384.0F));
    }
}

}  // namespace plex::conversion
