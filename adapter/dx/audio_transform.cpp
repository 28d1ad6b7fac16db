/*
 * Implements the per-sample audio work. Run is the entry point: given a host, it lets the event
 * source apply due parameter changes, then picks the float or 16-bit path by format tag. Each path
 * picks mono or stereo, makes sure the work buffers are large enough, splits the interleaved data
 * into workLeft and workRight, has the effect process them, and joins them back. The same two work
 * buffers serve every call.
 */
#include "audio_transform.h"

#include <new>

#include "sample_conversion.h"

namespace plex {

AudioTransform::AudioTransform()
    : workLeft(new (std::nothrow) float[kInitialCapacity]),
      workRight(new (std::nothrow) float[kInitialCapacity])
{
    // Both buffers must allocate or neither is kept. A failure leaves capacity 0, so the first
    // Grow allocates again.
    if (workLeft && workRight) {
        workCapacity = kInitialCapacity;
    } else {
        workLeft.reset();
        workRight.reset();
    }
}

void AudioTransform::Run(VstHost* host, const StreamFormat& format, std::uint8_t* data, std::int32_t length,
                         bool hasTimes, std::int64_t start, std::int64_t stop)
{
    if (host == nullptr) {
        return;
    }
    if (eventSource != nullptr && format.channels != 0) {
        // Due changes are applied for every sample, 16-bit or float, an empty one included.
        const std::int32_t sampleBytes = format.formatTag == kFormatTagFloat ? 4 : 2;
        // The channel check above prevents division by zero. For example, 4096 bytes of stereo
        // 16-bit audio give 4096/2 = 2048 samples and 2048/2 = 1024 frames. Float stereo gives
        // 4096/4/2 = 512 frames.
        const std::int32_t frames = (length > 0 ? length / sampleBytes : 0) / format.channels;
        const BufferClock clock = {hasTimes, hasTimes ? start : 0, hasTimes ? stop : 0, frames,
                                   format.samplesPerSec};
        eventSource->ApplyDue(*host, clock, streamTime);
    }
    // A null or empty buffer ends here, after the due events have been applied.
    if (data == nullptr || length <= 0) {
        return;
    }
    // Any tag other than float, PCM included, goes through the 16-bit path.
    if (format.formatTag == kFormatTagFloat) {
        RunFloat(*host, format, data, length);
    } else {
        RunPcm16(*host, format, data, length);
    }
}

void AudioTransform::RunFloat(VstHost& host, const StreamFormat& format, std::uint8_t* data,
                              std::int32_t length)
{
    if (format.channels == 2) {
        // A stereo float frame is 8 bytes, so 1000 bytes give 125 frames. Bytes beyond the last
        // whole frame are not handed to the conversion.
        const std::int32_t frames = length / 8;
        // Zero frames or a failed allocation leaves the buffer as it came, and the effect is not
        // called.
        if (!Grow(frames)) {
            return;
        }
        conversion::SplitFloatStereo(data, workLeft.get(), workRight.get(), frames);
        Process(host, frames);
        conversion::JoinFloatStereo(workLeft.get(), workRight.get(), data, frames);
    } else if (format.channels == 1) {
        const std::int32_t frames = length / 4;
        if (!Grow(frames)) {
            return;
        }
        conversion::SplitFloatMono(data, workLeft.get(), workRight.get(), frames);
        Process(host, frames);
        conversion::JoinFloatMono(workLeft.get(), workRight.get(), data, frames);
    }
}

void AudioTransform::RunPcm16(VstHost& host, const StreamFormat& format, std::uint8_t* data,
                              std::int32_t length)
{
    if (format.channels == 2) {
        const std::int32_t frames = length / 4;
        if (!Grow(frames)) {
            return;
        }
        conversion::SplitPcm16Stereo(data, workLeft.get(), workRight.get(), frames);
        Process(host, frames);
        conversion::JoinPcm16Stereo(workLeft.get(), workRight.get(), data, frames);
    } else if (format.channels == 1) {
        // A mono 16-bit frame is 2 bytes, so an odd length leaves its last byte out of the frame
        // count.
        const std::int32_t frames = length / 2;
        if (!Grow(frames)) {
            return;
        }
        conversion::SplitPcm16Mono(data, workLeft.get(), workRight.get(), frames);
        Process(host, frames);
        conversion::JoinPcm16Mono(workLeft.get(), workRight.get(), data, frames);
    }
}

// Makes room for frames frames; false (buffer to be left unchanged) when a frame count of zero
// needs no work or the larger buffers cannot be had (the old ones then stay). The old contents
// are not kept.
bool AudioTransform::Grow(std::int32_t frames)
{
    // A buffer shorter than one frame arrives here as 0, for example 3 bytes of float stereo.
    if (frames <= 0) {
        return false;
    }
    if (frames <= workCapacity) {
        return true;
    }
    // The buffers grow to exactly frames, with no headroom. A 20000-frame buffer gives capacity
    // 20000, and a later 20001-frame buffer reallocates again.
    const auto size = static_cast<std::size_t>(frames);
    std::unique_ptr<float[]> left(new (std::nothrow) float[size]);
    std::unique_ptr<float[]> right(new (std::nothrow) float[size]);
    // Both new buffers are allocated before either old one is replaced, so a failure never leaves
    // a mismatched pair.
    if (!left || !right) {
        return false;  // the old buffers stay
    }
    workLeft = std::move(left);
    workRight = std::move(right);
    workCapacity = frames;
    return true;
}

void AudioTransform::Process(VstHost& host, std::int32_t frames)
{
    // The channel pointers are refreshed on every call because Grow may have replaced the buffers.
    // The same array is passed as input and output, so the effect works in place.
    channels[0] = workLeft.get();
    channels[1] = workRight.get();
    // The count is reset each time, so the effect always receives an empty event list.
    processEvents.numEvents = 0;
    host.Process(channels, channels, frames, reinterpret_cast<VstEvents*>(&processEvents));
}

}  // namespace plex
