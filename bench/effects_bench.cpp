// Frames per second of every effect at 44.1 kHz stereo, in blocks of 64, 512 and 4096 frames,
// beside a plain copy of the same buffers (the limit no effect can beat). The counter
// "x_realtime" is frames per second divided by 44100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effect_table.h"
#include "test_host.h"

namespace {

// Rate given to each effect before processing and the divisor of the x_realtime counter.
constexpr double kSampleRate = 44100.0;

// Input and output buffers of one block; the inputs hold a fixed, non-silent signal so every run
// processes the same data.
struct Buffers {
    explicit Buffers(int frames) : inL(frames), inR(frames), outL(frames), outR(frames)
    {
        for (int i = 0; i < frames; ++i) {
            // Two sines of unrelated period keep the left input varying across the whole block,
            // whatever its size.
            inL[i] = 0.6F * std::sin(0.013F * i) + 0.2F * std::sin(0.21F * i);
            inR[i] = 0.5F * std::cos(0.017F * i);
        }
    }
    std::vector<float> inL, inR, outL, outR;
};

void report(benchmark::State& state, int frames)
{
    state.SetItemsProcessed(state.iterations() * frames);
    // The counter is frames/44100 seconds of audio per iteration, turned into a rate over elapsed
    // time. For example, 512 frames in 1 µs per iteration give about 0.0116 s of audio per µs, so
    // x_realtime is about 11610.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kSampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void plainCopy(benchmark::State& state)
{
    const auto frames = static_cast<int>(state.range(0));
    Buffers b(frames);
    for (auto _ : state) {
        // Both channels are copied, as an effect writes both; DoNotOptimize and ClobberMemory keep
        // the compiler from dropping the copies.
        std::memcpy(b.outL.data(), b.inL.data(), frames * sizeof(float));
        std::memcpy(b.outR.data(), b.inR.data(), frames * sizeof(float));
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    report(state, frames);
}

void effect(benchmark::State& state, const test::EffectInfo& info)
{
    const auto frames = static_cast<int>(state.range(0));
    // Library and instance stay loaded for the whole benchmark; a load failure marks this
    // benchmark as skipped with an error instead of running.
    test::PluginLibrary library(info.path);
    test::Instance fx(library);
    if (fx.get() == nullptr) {
        state.SkipWithError("effect did not load");
        return;
    }
    // Rate and block size go to the effect before effMainsChanged turns it on, the order a host
    // uses.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    fx.dispatch(effSetBlockSize, 0, frames);
    fx.dispatch(effMainsChanged, 0, 1);
    // A setting that exercises the effect: every parameter at 0.7.
    for (std::int32_t p = 0; p < info.numParams; ++p) {
        fx.set(p, 0.7F);
    }
    Buffers b(frames);
    // Input and output are separate buffers, and the same input block is fed on every iteration.
    float* inputs[2] = {b.inL.data(), b.inR.data()};
    float* outputs[2] = {b.outL.data(), b.outR.data()};
    for (auto _ : state) {
        fx->processReplacing(fx.get(), inputs, outputs, frames);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::ClobberMemory();
    }
    report(state, frames);
}

// The same effect after a minute of silence that followed some signal: the cost must not rise,
// which it would if the effect's recursions decayed into denormal numbers.
void effectAfterSilence(benchmark::State& state, const test::EffectInfo& info)
{
    const auto frames = static_cast<int>(state.range(0));
    test::PluginLibrary library(info.path);
    test::Instance fx(library);
    if (fx.get() == nullptr) {
        state.SkipWithError("effect did not load");
        return;
    }
    fx.dispatch(effMainsChanged, 0, 1);
    for (std::int32_t p = 0; p < info.numParams; ++p) {
        fx.set(p, 0.7F);
    }
    Buffers b(frames);
    float* inputs[2] = {b.inL.data(), b.inR.data()};
    float* outputs[2] = {b.outL.data(), b.outR.data()};
    // About two seconds of signal fill the effect's internal state. The count rounds up to whole
    // blocks: 88200 frames at 512 per block is 173 blocks.
    for (int done = 0; done < 2 * 44100; done += frames) {
        fx->processReplacing(fx.get(), inputs, outputs, frames);
    }
    // From here on the input is all zeros, including during the timed loop.
    std::fill(b.inL.begin(), b.inL.end(), 0.0F);
    std::fill(b.inR.begin(), b.inR.end(), 0.0F);
    // Sixty seconds of silence (2646000 frames, 5168 blocks of 512) let any feedback decay before
    // timing starts.
    for (int done = 0; done < 60 * 44100; done += frames) {
        fx->processReplacing(fx.get(), inputs, outputs, frames);
    }
    for (auto _ : state) {
        fx->processReplacing(fx.get(), inputs, outputs, frames);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::ClobberMemory();
    }
    report(state, frames);
}

// Registration runs in a static initializer, before the main that BENCHMARK_MAIN defines. Each
// effect from suiteEffects gets a run per block size, and the after-silence run only at 512
// frames.
const int registered = [] {
    benchmark::RegisterBenchmark("plain_copy", plainCopy)->Arg(64)->Arg(512)->Arg(4096);
    for (const test::EffectInfo& info : test::suiteEffects()) {
        benchmark::RegisterBenchmark(info.name.c_str(), effect, info)->Arg(64)->Arg(512)->Arg(4096);
        benchmark::RegisterBenchmark((info.name + "_after_silence").c_str(), effectAfterSilence, info)
            ->Arg(512);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
