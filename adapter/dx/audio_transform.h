// AudioTransform: the work the adapter's filter does on every media sample. It converts the
// host's interleaved buffer (16-bit PCM or 32-bit float, mono or stereo) into two float work
// channels, lets the wrapped effect process them in place through VstHost::Process, and writes the
// result back into the same buffer, whose length does not change.
//
// Conversions: 16-bit in = sample / 32768; 16-bit out = truncate(x * 32768) saturated to -32768 and
// 32767 (mono: the two-step sum of left * 16384 and right * 16384, each step saturated). Float
// stereo passes the effect's output unclipped; float mono is the mean of both output channels,
// rounded once to single precision. Channel counts other than 1 and 2 leave the buffer unchanged
// and the effect is not called.
//
// Work buffers hold 16384 frames at construction and grow to exactly the frame count of a larger
// buffer; they never shrink, so steady streaming allocates nothing.
//
// Parameter events: before a buffer is converted, 16-bit and float alike, the transform asks its
// EventSource (none by default) to apply the changes that have fallen due; the source may advance
// streamTime.
//
// Not thread-safe: the filter runs it under its own lock.
#pragma once

#include <cstdint>
#include <memory>

#include "vst_host.h"

namespace plex {

// The part of the stream's WAVEFORMATEX the transform reads.
struct StreamFormat {
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
};

inline constexpr std::uint16_t kFormatTagPcm = 1;
inline constexpr std::uint16_t kFormatTagFloat = 3;

// What the event step knows of one buffer.
struct BufferClock {
    bool hasTimes;  // the sample carried time stamps; start and stop are 0 otherwise
    std::int64_t start;
    std::int64_t stop;
    std::int32_t frames;
    std::uint32_t samplesPerSec;
};

// Applies, through host, the parameter changes due before a buffer is processed.
class EventSource {
public:
    virtual void ApplyDue(VstHost& host, const BufferClock& clock, std::int64_t& streamTime) = 0;

protected:
    ~EventSource() = default;
};

class AudioTransform {
public:
    static constexpr std::int32_t kInitialCapacity = 16384;

    AudioTransform();
    AudioTransform(const AudioTransform&) = delete;
    AudioTransform& operator=(const AudioTransform&) = delete;

    // Processes length bytes at data in place. host may be null: the buffer then passes unchanged.
    void Run(VstHost* host, const StreamFormat& format, std::uint8_t* data, std::int32_t length,
             bool hasTimes, std::int64_t start, std::int64_t stop);

    // source is not owned; null (the default) applies no events.
    void SetEventSource(EventSource* source) { eventSource = source; }
    std::int64_t StreamTime() const { return streamTime; }
    void SetStreamTime(std::int64_t time) { streamTime = time; }

    std::int32_t WorkCapacity() const { return workCapacity; }
    const float* WorkLeft() const { return workLeft.get(); }
    const float* WorkRight() const { return workRight.get(); }

private:
    bool Grow(std::int32_t frames);
    void RunFloat(VstHost& host, const StreamFormat& format, std::uint8_t* data, std::int32_t length);
    void RunPcm16(VstHost& host, const StreamFormat& format, std::uint8_t* data, std::int32_t length);
    void Process(VstHost& host, std::int32_t frames);

    std::unique_ptr<float[]> workLeft;
    std::unique_ptr<float[]> workRight;
    std::int32_t workCapacity = 0;
    float* channels[2] = {};
    VstEventBlock processEvents = {};  // always empty
    EventSource* eventSource = nullptr;
    std::int64_t streamTime = 0;  // 100-ns units since the stream started
};

}  // namespace plex
