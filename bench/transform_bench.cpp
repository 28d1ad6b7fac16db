// The audio transform's conversion cost per frame: 16-bit and float buffers, mono and stereo, run
// through a VstHost without an effect (so only the conversions in and out are measured), against a
// plain copy of the same buffer. Goal: each conversion within 3 times the copy. With automation:
// the same with one queued parameter change falling due in every buffer, against the plain
// transform; goal: within 1.1 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_transform.h"
#include "param_event_queue.h"
#include "vst_host.h"

namespace {

std::vector<std::uint8_t> Buffer(std::int64_t frames, std::uint16_t tag, std::uint16_t channels)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(frames) * channels * (tag == 3 ? 4 : 2));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint8_t>(i * 37 % 251);
    }
    if (tag == 3) {  // finite floats
        for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
            const float value = static_cast<float>(i % 1000) / 1000.0F - 0.5F;
            std::memcpy(&buffer[i], &value, 4);
        }
    }
    return buffer;
}

void Copy(benchmark::State& state, std::uint16_t tag, std::uint16_t channels)
{
    std::vector<std::uint8_t> source = Buffer(state.range(0), tag, channels);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Transform(benchmark::State& state, std::uint16_t tag, std::uint16_t channels)
{
    plex::VstHost host(nullptr, false);
    plex::AudioTransform transform;
    std::vector<std::uint8_t> buffer = Buffer(state.range(0), tag, channels);
    const auto length = static_cast<std::int32_t>(buffer.size());
    for (auto _ : state) {
        transform.Run(&host, {tag, channels, 44100}, buffer.data(), length, false, 0, 0);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One change due per buffer: 64 events one buffer apart, replayed from the start every 64 buffers.
void TransformWithEvents(benchmark::State& state, std::uint16_t tag, std::uint16_t channels)
{
    constexpr int kEvents = 64;
    plex::VstHost host(nullptr, false);
    plex::AudioTransform transform;
    plex::ParamEventQueue queue;
    transform.SetEventSource(&queue);
    const std::int64_t bufferUnits = state.range(0) * 10000000 / 44100;
    for (int i = 0; i < kEvents; ++i) {
        queue.Add(static_cast<std::uint32_t>(i % 4), i * bufferUnits, static_cast<float>(i) / kEvents);
    }
    std::vector<std::uint8_t> buffer = Buffer(state.range(0), tag, channels);
    const auto length = static_cast<std::int32_t>(buffer.size());
    int played = 0;
    for (auto _ : state) {
        if (++played == kEvents) {
            played = 0;
            queue.Rewind();
            transform.SetStreamTime(0);
        }
        transform.Run(&host, {tag, channels, 44100}, buffer.data(), length, false, 0, 0);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(TransformWithEvents, pcm16_stereo, 1, 2)->Arg(4096);
BENCHMARK_CAPTURE(TransformWithEvents, float_stereo, 3, 2)->Arg(4096);
BENCHMARK_CAPTURE(Copy, pcm16_stereo, 1, 2)->Arg(4096);
BENCHMARK_CAPTURE(Transform, pcm16_stereo, 1, 2)->Arg(4096);
BENCHMARK_CAPTURE(Copy, pcm16_mono, 1, 1)->Arg(4096);
BENCHMARK_CAPTURE(Transform, pcm16_mono, 1, 1)->Arg(4096);
BENCHMARK_CAPTURE(Copy, float_stereo, 3, 2)->Arg(4096);
BENCHMARK_CAPTURE(Transform, float_stereo, 3, 2)->Arg(4096);
BENCHMARK_CAPTURE(Copy, float_mono, 3, 1)->Arg(4096);
BENCHMARK_CAPTURE(Transform, float_mono, 3, 1)->Arg(4096);

BENCHMARK_MAIN();
