/*
 * Drives an effect instance directly through its dispatcher, the way a host configures it. The
 * constructor opens a non-null instance and configures it for a 4096-frame block. Configure
 * suspends the effect, sets its sample rate and block size, resumes it and records the block in
 * blockSize. Run passes the bytes through transformtest::ReferenceConvert, whose callback
 * processes each converted buffer in place. RunSamples applies Run to consecutive byte slices of a
 * stream and concatenates the results.
 */
#include "direct_effect.h"

#include <algorithm>

#include "transform_reference.h"

namespace graphtest {

namespace {

// Block size given at open and after each rate change. Run raises it for longer buffers, and only
// SetSampleRate brings it back down.
constexpr std::int32_t kBlockSize = 4096;

}  // namespace

DirectEffect::DirectEffect(const std::string& path, std::int32_t sampleRate)
    : library(path), effect(library), sampleRate(sampleRate)
{
    // With a null instance nothing is opened or configured, blockSize stays 0, and Run converts
    // bytes without processing them.
    if (effect.get() != nullptr) {
        effect.dispatch(effOpen);
        Configure(kBlockSize);
    }
}

void DirectEffect::Configure(std::int32_t frames)
{
    effect.dispatch(effMainsChanged, 0, 0);
    effect.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    effect.dispatch(effSetBlockSize, 0, frames);
    effect.dispatch(effMainsChanged, 0, 1);
    blockSize = frames;
}

void DirectEffect::SetSampleRate(std::int32_t rate)
{
    sampleRate = rate;
    if (effect.get() != nullptr) {
        Configure(kBlockSize);
    }
}

void DirectEffect::Run(const plex::StreamFormat& format, std::vector<std::uint8_t>& bytes)
{
    AEffect* target = effect.get();
    transformtest::ReferenceConvert(format, bytes, static_cast<std::int32_t>(bytes.size()),
                                    [&](float** channels, std::int32_t frames) {
                                        if (target == nullptr) {
                                            return;
                                        }
                                        // Example: after construction blockSize is 4096. A
                                        // 5000-frame buffer first reconfigures to 5000, and later
                                        // buffers of up to 5000 frames are processed without
                                        // another suspend and resume.
                                        if (frames > blockSize) {
                                            Configure(frames);
                                        }
                                        // Input and output are the same channel pointers, so the
                                        // effect processes the converted samples in place.
                                        target->processReplacing(target, channels, channels, frames);
                                    });
}

std::vector<std::uint8_t> DirectEffect::RunSamples(const plex::StreamFormat& format,
                                                   const std::vector<std::uint8_t>& stream,
                                                   const std::vector<long>& lengths)
{
    std::vector<std::uint8_t> result;
    std::size_t pos = 0;
    for (const long length : lengths) {
        // A length that reaches past the stream is clamped to its end, so that slice is shorter
        // and any later slices are empty.
        const std::size_t end = std::min(stream.size(), pos + static_cast<std::size_t>(length));
        std::vector<std::uint8_t> sample(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                                         stream.begin() + static_cast<std::ptrdiff_t>(end));
        Run(format, sample);
        result.insert(result.end(), sample.begin(), sample.end());
        pos = end;
    }
    return result;
}

}  // namespace graphtest
