// The VstHost's processing overhead: the same effect (KSTremolo) driven through VstHost::Process in
// variable and in fixed-block mode, against calling its processReplacing directly, for blocks of 32
// to 4096 frames. The goal is less than 5 % overhead in variable mode at 512 frames.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <vector>

#include "host_callback.h"
#include "vst_host.h"

namespace {

// A test block whose channels array points into left and right, so the same pointers serve as an
// effect's input and output.
struct Signal {
    std::vector<float> left;
    std::vector<float> right;
    float* channels[2];
    explicit Signal(std::int64_t frames) : left(static_cast<std::size_t>(frames)), right(left.size())
    {
        for (std::size_t i = 0; i < left.size(); ++i) {
            // A sawtooth of period 100 from -0.5 up to 0.49; for i = 150 the value is 50/100 - 0.5
            // = 0. The right channel is its negation.
            left[i] = static_cast<float>(i % 100) / 100.0F - 0.5F;
            right[i] = -left[i];
        }
        channels[0] = left.data();
        channels[1] = right.data();
    }
};

void Direct(benchmark::State& state)
{
    // The baseline does by hand what a host does: load the library, call its main with the host
    // callback, then open, rate, block size and mains on.
    void* library = dlopen(KS_PLUGIN_KSTREMOLO, RTLD_NOW | RTLD_LOCAL);
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "main"));
    AEffect* effect = entry(plex::HostCallback);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0F);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0F);
    effect->dispatcher(effect, effSetBlockSize, 0, state.range(0), nullptr, 0.0F);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0F);
    Signal signal(state.range(0));
    const auto frames = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        // Processing is in place: the same channel pointers are input and output.
        effect->processReplacing(effect, signal.channels, signal.channels, frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // With the suite's framework, effClose deletes the effect object, so the library is unloaded
    // only after it.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F);
    dlclose(library);
}

// Same effect and signal driven through VstHost; fixedBlocks selects the host's fixed-block mode,
// false the variable mode. Resume runs before the timed loop.
void ThroughHost(benchmark::State& state, bool fixedBlocks)
{
    plex::VstHost host(nullptr, fixedBlocks);
    host.LoadPlugin(KS_PLUGIN_KSTREMOLO);
    host.SetFormat(1, 44100, static_cast<std::int32_t>(state.range(0)));
    host.Resume();
    Signal signal(state.range(0));
    // An empty event list is passed on every call, so no event handling adds to the cost.
    VstEvents none = {};
    const auto frames = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        host.Process(signal.channels, signal.channels, frames, &none);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void HostVariable(benchmark::State& state)
{
    ThroughHost(state, false);
}

void HostFixed(benchmark::State& state)
{
    ThroughHost(state, true);
}

}  // namespace

// Block sizes double from 32 to 4096: eight sizes per benchmark.
BENCHMARK(Direct)->RangeMultiplier(2)->Range(32, 4096);
BENCHMARK(HostVariable)->RangeMultiplier(2)->Range(32, 4096);
BENCHMARK(HostFixed)->RangeMultiplier(2)->Range(32, 4096);

BENCHMARK_MAIN();
