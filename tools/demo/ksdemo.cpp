// ksdemo: renders a few seconds of generated stereo music-like material through each built effect
// with several programs and parameter settings, into 32-bit float WAV files.
//   ksdemo <folder with the built effects> <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin_library.h"
#include "vst_interface.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

VstIntPtr demoHost(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float)
{
    // The effect's only host query answered is the version; every other opcode gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Four seconds of a plucked chord progression over a bass line, with a hi-hat on the right.
void makeSignal(std::vector<float>& left, std::vector<float>& right)
{
    const int n = 4 * kRate;
    left.assign(n, 0.0F);
    right.assign(n, 0.0F);
    const double chords[4][3] = {
        {220.0, 277.18, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {196.0, 246.94, 311.13}};
    std::uint32_t noise = 12345;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int bar = static_cast<int>(t) % 4;
        const double sinceBeat = std::fmod(t, 0.25);
        const double pluck = std::exp(-6.0 * std::fmod(t, 0.5));
        double chord = 0.0;
        for (double f : chords[bar]) {
            chord += std::sin(2.0 * M_PI * f * t) + 0.3 * std::sin(4.0 * M_PI * f * t);
        }
        const double bass = std::sin(2.0 * M_PI * chords[bar][0] * 0.25 * t) * std::exp(-3.0 * sinceBeat);
        noise = noise * 1664525U + 1013904223U;
        const double hat = (static_cast<double>(noise) / 4294967296.0 - 0.5) * std::exp(-60.0 * sinceBeat);
        left[i] = static_cast<float>(0.12 * chord * pluck + 0.35 * bass);
        right[i] = static_cast<float>(0.10 * chord * pluck + 0.25 * bass + 0.3 * hat);
    }
}

bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, file); };
    // Two channels of 4-byte floats make 8 bytes per frame.
    const auto dataBytes = static_cast<std::uint32_t>(left.size() * 8);
    std::fwrite("RIFF", 1, 4, file);
    // 36 is the header size after the RIFF size field up to the data bytes, so the RIFF size
    // covers the whole file after its first 8 bytes.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(kRate);
    // Byte rate and block align both use the 8-byte frame.
    u32(kRate * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, file);
    u32(dataBytes);
    for (size_t i = 0; i < left.size(); ++i) {
        std::fwrite(&left[i], 4, 1, file);
        std::fwrite(&right[i], 4, 1, file);
    }
    // Success depends only on fclose, which also flushes the buffered writes.
    return std::fclose(file) == 0;
}

// effect names both the library file and the output file, tag is the output suffix, program is
// selected first, and settings holds (parameter index, value) pairs applied after it.
struct Render {
    const char* effect;
    const char* tag;
    int program;
    std::vector<std::pair<int, float>> settings;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ksdemo <effects folder> <output folder>\n");
        return 2;
    }
    const std::string effects = argv[1];
    const std::string out = argv[2];
    std::vector<float> left, right;
    makeSignal(left, right);
    // The dry signal is written first, and failing to write it ends the run with status 1 before
    // any effect is loaded.
    if (!writeWav(out + "/dry.wav", left, right)) {
        std::fprintf(stderr, "ksdemo: cannot write %s/dry.wav\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s/dry.wav\n", out.c_str());

    const std::vector<Render> renders = {
        {"KSTremolo", "default", 0, {}},
        {"KSTremolo", "square-inverse", 1, {{0, 0.6F}, {1, 1.0F}, {2, 0.3F}, {3, 1.0F}}},
        {"KSTremolo", "slow-saw", 2, {{0, 0.15F}, {1, 0.8F}, {2, 0.5F}}},
        {"KSOverdrive", "default", 0, {}},
        {"KSOverdrive", "crunch", 1, {{0, 0.5F}, {1, 0.8F}, {2, 0.7F}}},
        {"KSOverdrive", "fuzz", 2, {{0, 1.0F}, {1, 1.0F}, {2, 0.5F}}},
        {"KSLoFi", "default", 0, {}},
        {"KSLoFi", "8bit-11k", 1, {{0, 0.43F}, {1, 0.27F}}},
        {"KSLoFi", "4bit-4k-interp", 2, {{0, 0.15F}, {1, 0.1F}, {2, 1.0F}}},
        {"Caromel", "default", 0, {}},
        {"Caromel", "long-echo", 1, {{4, 0.6F}, {5, 0.8F}, {3, 0.8F}}},
        {"Vorlune", "default", 0, {}},
        {"Vorlune", "metal", 1, {{0, 0.05F}, {1, 0.95F}}},
    };
    int failures = 0;
    for (const Render& r : renders) {
        // Each render loads its library afresh; it goes out of scope only after effClose at the
        // end of the iteration.
        test::PluginLibrary library(effects + "/" + r.effect + ".so");
        test::EntryProc entry = library.entry();
        AEffect* fx = entry != nullptr ? entry(demoHost) : nullptr;
        // A missing library or entry point is reported and skipped, not counted as a failure.
        if (fx == nullptr) {
            std::printf("skipped %s (not built)\n", r.effect);
            continue;
        }
        // Sample rate and block size are set before the program and parameters, and processing is
        // switched on only after the parameters are set.
        fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0F);
        fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        fx->dispatcher(fx, effSetBlockSize, 0, kBlock, nullptr, 0.0F);
        fx->dispatcher(fx, effSetProgram, 0, r.program, nullptr, 0.0F);
        for (auto [index, value] : r.settings) {
            fx->setParameter(fx, index, value);
        }
        fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0F);
        std::vector<float> outL(left.size()), outR(right.size());
        for (size_t pos = 0; pos < left.size(); pos += kBlock) {
            // Blocks are kBlock frames except the last: 4 * 44100 = 176400 frames leave 176400 -
            // 344 * 512 = 272.
            const auto frames = static_cast<std::int32_t>(std::min<size_t>(kBlock, left.size() - pos));
            float* inputs[2] = {left.data() + pos, right.data() + pos};
            float* outputs[2] = {outL.data() + pos, outR.data() + pos};
            fx->processReplacing(fx, inputs, outputs, frames);
        }
        // Processing is switched off before the effect is closed.
        fx->dispatcher(fx, effMainsChanged, 0, 0, nullptr, 0.0F);
        fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0F);
        const std::string path = out + "/" + r.effect + "-" + r.tag + ".wav";
        if (writeWav(path, outL, outR)) {
            std::printf("wrote %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "ksdemo: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // Status is 1 if any effect's output could not be written.
    return failures == 0 ? 0 : 1;
}
