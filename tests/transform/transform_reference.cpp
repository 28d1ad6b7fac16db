/*
 * Test helpers that reproduce the transform's sample handling by hand. MakeSignal builds
 * interleaved 16-bit or float input. ReferenceConvert unpacks a buffer into two float channels,
 * hands them to a processor and packs the result back into the same buffer. ReferenceRun supplies
 * that processor from a separately prepared VstHost. Every 16-bit output goes through Saturate16,
 * and a host must have gone through Prepare before ReferenceRun drives it.
 */
#include "transform_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace transformtest {

std::vector<std::uint8_t> MakeSignal(std::uint16_t tag, std::uint16_t channels, std::int32_t frames)
{
    // Float samples take 4 bytes; every other tag is written as 2-byte integers.
    const std::size_t width = tag == plex::kFormatTagFloat ? 4 : 2;
    std::vector<std::uint8_t> signal(static_cast<std::size_t>(frames) * channels * width);
    std::uint8_t* out = signal.data();
    for (std::int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Frame 0 is +1.0 and frame 1 is -1.0 on every channel; later frames follow a ramp
            // whose step depends on the channel, e.g. i=2, c=0 gives (6 - 1000) / 1000 = -0.994.
            const double value = i == 0 ? 1.0 : i == 1 ? -1.0 : ((i * (c + 3)) % 2001 - 1000) / 1000.0;
            if (width == 4) {
                const auto f = static_cast<float>(value);
                std::memcpy(out, &f, 4);
            } else {
                // +1.0 would become 32768 and overflow, so it is pinned at 32767; other values
                // truncate toward zero, so -0.994 becomes -32571 and -1.0 becomes -32768.
                const auto s = static_cast<std::int16_t>(value >= 1.0 ? 32767 : value * 32768.0);
                std::memcpy(out, &s, 2);
            }
            out += width;
        }
    }
    return signal;
}

std::int16_t Saturate16(float value)
{
    // The cast truncates toward zero before clamping: 40000.7 gives 32767 and -1.9 gives -1.
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(whole, -32768, 32767));
}

namespace {

float ReadFloat(const std::vector<std::uint8_t>& buffer, std::size_t index)
{
    float value;
    // index counts samples, not bytes; memcpy reads in host byte order without needing the buffer
    // to be aligned.
    std::memcpy(&value, &buffer[index * 4], 4);
    return value;
}

std::int16_t ReadShort(const std::vector<std::uint8_t>& buffer, std::size_t index)
{
    std::int16_t value;
    std::memcpy(&value, &buffer[index * 2], 2);
    return value;
}

}  // namespace

void ReferenceConvert(const plex::StreamFormat& format, std::vector<std::uint8_t>& buffer,
                      std::int32_t length, const ChannelProcessor& process)
{
    const bool isFloat = format.formatTag == plex::kFormatTagFloat;
    const std::int32_t width = isFloat ? 4 : 2;
    // Any other channel count leaves buffer unchanged.
    if (format.channels != 1 && format.channels != 2) {
        return;
    }
    // A partial trailing frame is dropped and left as it was: 10 bytes of stereo 16-bit give 2
    // frames.
    const std::int32_t frames = length / (width * format.channels);
    if (frames <= 0) {
        return;
    }
    std::vector<float> left(static_cast<std::size_t>(frames));
    std::vector<float> right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::size_t l = i * format.channels;
        // For mono, r equals l, so both float channels carry the same sample.
        const std::size_t r = l + format.channels - 1;
        left[i] = isFloat ? ReadFloat(buffer, l) : static_cast<float>(ReadShort(buffer, l)) / 32768.0F;
        right[i] = isFloat ? ReadFloat(buffer, r) : static_cast<float>(ReadShort(buffer, r)) / 32768.0F;
    }
    float* channels[2] = {left.data(), right.data()};
    // process sees exactly frames samples per channel and must leave its output in the same
    // arrays.
    process(channels, frames);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (isFloat && format.channels == 2) {
            std::memcpy(&buffer[i * 8], &left[i], 4);
            std::memcpy(&buffer[i * 8 + 4], &right[i], 4);
        } else if (isFloat) {
            // Mono float output is the average of the two processed channels, summed in double.
            const auto mean = static_cast<float>((double{left[i]} + double{right[i]}) / 2.0);
            std::memcpy(&buffer[i * 4], &mean, 4);
        } else if (format.channels == 2) {
            const std::int16_t l = Saturate16(left[i] * 32768.0F);
            const std::int16_t r = Saturate16(right[i] * 32768.0F);
            std::memcpy(&buffer[i * 4], &l, 2);
            std::memcpy(&buffer[i * 4 + 2], &r, 2);
        } else {
            // Mono 16-bit output adds two saturated halves: left = right = 0.5 gives 8192 + 8192 =
            // 16384.
            const std::int16_t half = Saturate16(left[i] * 16384.0F);
            const std::int16_t sum = Saturate16(static_cast<float>(half) + right[i] * 16384.0F);
            std::memcpy(&buffer[i * 2], &sum, 2);
        }
    }
}

void ReferenceRun(plex::VstHost& host, const plex::StreamFormat& format, std::vector<std::uint8_t>& buffer,
                  std::int32_t length)
{
    ReferenceConvert(format, buffer, length, [&host](float** channels, std::int32_t frames) {
        // The event list is empty, and channels is passed as both input and output, so the effect
        // works in place.
        VstEvents none = {};
        host.Process(channels, channels, frames, &none);
    });
}

void Prepare(plex::VstHost& host, const std::string& path)
{
    host.LoadPlugin(path.c_str());
    host.SetFormat(1, 44100, 4096);
    host.Resume();
}

}  // namespace transformtest
