// The transform's conversions written out plainly for the tests, with 64-bit integer arithmetic,
// and a reference run: the same effect driven directly through a VstHost of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio_transform.h"
#include "vst_host.h"

namespace transformtest {

// A deterministic signal of frames frames: full-scale extremes, then a ramp different per channel.
std::vector<std::uint8_t> MakeSignal(std::uint16_t tag, std::uint16_t channels, std::int32_t frames);

// truncate(value) as a 64-bit integer, held to -32768..32767.
std::int16_t Saturate16(float value);

// Processing of the two float channels in place, frames frames.
using ChannelProcessor = std::function<void(float** channels, std::int32_t frames)>;

// What the transform should turn buffer into: the conversions done here around process.
void ReferenceConvert(const plex::StreamFormat& format, std::vector<std::uint8_t>& buffer,
                      std::int32_t length, const ChannelProcessor& process);

// The same with the effect run through host (its own, in the same state as the transform's).
void ReferenceRun(plex::VstHost& host, const plex::StreamFormat& format, std::vector<std::uint8_t>& buffer,
                  std::int32_t length);

// A host with path loaded, format set to 44100 Hz and 4096 frames, resumed.
void Prepare(plex::VstHost& host, const std::string& path);

}  // namespace transformtest
