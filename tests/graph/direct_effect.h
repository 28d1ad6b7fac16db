// DirectEffect: an effect library driven directly through its main, the way the adapter's host
// drives it through a stream: opened, told the sample rate and a block of 4096 frames, resumed; a
// buffer longer than the block first suspends it, tells it the longer block and resumes it. Each
// media sample's bytes are converted as the adapter's filter converts them (transformtest's
// reference conversions), so the result is what the filter must deliver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio_transform.h"
#include "plugin_library.h"
#include "test_host.h"

namespace graphtest {

class DirectEffect {
public:
    DirectEffect(const std::string& path, std::int32_t sampleRate);
    DirectEffect(const DirectEffect&) = delete;
    DirectEffect& operator=(const DirectEffect&) = delete;

    // Tells the effect a new sample rate, as a change of stream format does.
    void SetSampleRate(std::int32_t rate);
    // Runs one media sample's bytes, in format, through the effect, in place.
    void Run(const plex::StreamFormat& format, std::vector<std::uint8_t>& bytes);
    // Runs stream cut into samples of the given byte lengths, and returns the result.
    std::vector<std::uint8_t> RunSamples(const plex::StreamFormat& format,
                                         const std::vector<std::uint8_t>& stream,
                                         const std::vector<long>& lengths);

private:
    void Configure(std::int32_t frames);

    test::PluginLibrary library;
    test::Instance effect;
    std::int32_t sampleRate;
    std::int32_t blockSize = 0;
};

}  // namespace graphtest
