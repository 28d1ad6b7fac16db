// What hosts that know only the early opcodes see of the five effects, fixed byte for byte: the
// record, every answer and every byte written into the host's buffers by opcodes 0 to 24 and 45,
// the parameters' names, labels and displays in every program and at a sweep of values, preset
// and bank files, the adapter's state stream body and renders in free and fixed blocks. Each is
// reduced to a 64-bit FNV-1a digest and compared with the digest the effects gave before they
// learnt the extension opcodes, in every build.
//
// With KS_PRINT_DIGESTS set to a folder holding the five effect libraries, the digests of those
// libraries are printed in the form of the table below instead.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_digest_table.h"
#include "host_test_support.h"
#include "state_stream.h"
#include "test_host.h"

namespace {

using hosttest::NativePath;
using plex::VstHost;

class Digest {
public:
    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value = (value ^ bytes[i]) * 0x100000001B3ULL;
        }
    }
    template <typename T> void AddValue(T v) { Add(&v, sizeof v); }
    void AddText(const char* text) { Add(text, std::strlen(text) + 1); }
    std::uint64_t Value() const { return value; }

private:
    std::uint64_t value = 0xCBF29CE484222325ULL;
};

// A buffer filled with a pattern before each call, taken whole, so that bytes written beyond the
// terminator count as well.
struct PatternBuffer {
    std::array<char, 256> bytes;
    PatternBuffer() { bytes.fill('\x5A'); }
    char* data() { return bytes.data(); }
};

// The record, the plain answers and every buffer opcodes 0 to 24 and 45 write, through the raw
// dispatcher.
std::uint64_t TranscriptDigest(const std::string& path, std::int32_t numPrograms)
{
    Digest d;
    test::PluginLibrary library(path);
    test::Instance effect(library);
    EXPECT_NE(effect.get(), nullptr) << path;
    if (effect.get() == nullptr) {
        return 0;
    }
    AEffect* e = effect.get();
    for (std::int32_t field : {e->magic, e->numPrograms, e->numParams, e->numInputs, e->numOutputs, e->flags,
                               e->initialDelay, e->realQualities, e->offQualities, e->uniqueID, e->version}) {
        d.AddValue(field);
    }
    d.AddValue(e->ioRatio);
    d.Add(e->future, sizeof e->future);

    const auto answer = [&](std::int32_t opcode, std::int32_t index, VstIntPtr value, bool withBuffer) {
        PatternBuffer buffer;
        d.AddValue(static_cast<std::int64_t>(
            effect.dispatch(opcode, index, value, withBuffer ? buffer.data() : nullptr)));
        if (withBuffer) {
            d.Add(buffer.bytes.data(), buffer.bytes.size());
        }
    };
    effect.dispatch(effOpen);
    effect.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0F);
    effect.dispatch(effSetBlockSize, 0, 512);
    for (std::int32_t program = -1; program <= numPrograms; ++program) {
        effect.dispatch(effSetProgram, 0, program);
        answer(effGetProgram, 0, 0, false);
        answer(effGetProgramName, 0, 0, true);
        for (std::int32_t index = -1; index <= e->numParams; ++index) {
            d.AddValue(e->getParameter(e, index));
            answer(effGetParamName, index, 0, true);
            answer(effGetParamLabel, index, 0, true);
            answer(effGetParamDisplay, index, 0, true);
        }
    }
    // A sweep of each parameter: values, displays and what the linked parameters do.
    effect.dispatch(effSetProgram, 0, 0);
    for (std::int32_t index = 0; index < e->numParams; ++index) {
        for (float v : {0.0F, 0.05F, 0.25F, 0.4999F, 0.5F, 0.75F, 0.999F, 1.0F}) {
            e->setParameter(e, index, v);
            for (std::int32_t other = 0; other < e->numParams; ++other) {
                d.AddValue(e->getParameter(e, other));
            }
            answer(effGetParamDisplay, index, 0, true);
        }
    }
    char name[] = "Renamed program";
    effect.dispatch(effSetProgramName, 0, 0, name);
    answer(effGetProgramName, 0, 0, true);
    for (std::int32_t opcode :
         {effGetVu, effEditGetRect, effEditOpen, effEditIdle, effIdentify, effGetChunk, effGetEffectName}) {
        answer(opcode, 0, 0, true);
    }
    answer(effSetChunk, 0, 0, true);
    answer(effMainsChanged, 0, 1, false);
    answer(effMainsChanged, 0, 0, false);
    return d.Value();
}

// A stereo signal that reaches every effect's interesting ranges: sines, a slow swell and noise.
std::vector<float> Signal(int channel, std::size_t frames)
{
    std::vector<float> samples(frames);
    std::uint32_t seed = 12345U + static_cast<std::uint32_t>(channel) * 777U;
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525U + 1013904223U;
        const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        const double t = static_cast<double>(i) / 44100.0;
        const double swell = 0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * 1.3 * t);
        samples[i] = static_cast<float>(
            swell * (0.6 * std::sin(2.0 * 3.141592653589793 * (220.0 + 110.0 * channel) * t) + 0.3 * noise) +
            (i % 5000 == 0 ? 0.9 : 0.0));
    }
    return samples;
}

// Renders the signal through host in place, in blocks of blockFrames (the last one shorter).
void Render(VstHost& host, std::size_t frames, std::int32_t blockFrames, Digest& d)
{
    std::vector<float> left = Signal(0, frames);
    std::vector<float> right = Signal(1, frames);
    host.Resume();
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(blockFrames)) {
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(blockFrames), frames - start));
        float* channels[2] = {left.data() + start, right.data() + start};
        host.Process(channels, channels, n, nullptr);
    }
    host.Suspend();
    d.Add(left.data(), left.size() * sizeof(float));
    d.Add(right.data(), right.size() * sizeof(float));
}

struct ByteCollector : plex::state::ByteWriter {
    std::vector<unsigned char> bytes;
    bool Write(const void* data, std::size_t size) override
    {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
};

std::vector<unsigned char> Saved(VstHost& host, void (VstHost::*save)(std::FILE*))
{
    std::vector<unsigned char> bytes;
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) {
        return bytes;
    }
    (host.*save)(stream);
    std::fflush(stream);
    std::rewind(stream);
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    std::fclose(stream);
    return bytes;
}

// A setting away from the defaults, the same for every effect.
void Unusual(VstHost& host)
{
    for (std::int32_t index = 0; index < host.GetParameterCount(); ++index) {
        host.SetParameter(index, static_cast<float>(std::fmod(0.37 + 0.29 * index, 1.0)));
    }
}

EffectDigests HostDigests(const std::string& path)
{
    EffectDigests result{};
    Digest files;
    Digest state;
    Digest render;
    for (bool fixed : {false, true}) {
        VstHost host(nullptr, fixed);
        host.LoadPlugin(NativePath(path).c_str());
        EXPECT_TRUE(host.HasEffect()) << path;
        if (!host.HasEffect()) {
            return result;
        }
        host.SetFormat(0, 44100, 512);
        if (!fixed) {
            for (auto save : {&VstHost::SavePreset, &VstHost::SaveBank}) {
                const auto bytes = Saved(host, save);
                files.Add(bytes.data(), bytes.size());
            }
            Unusual(host);
            char name[] = "Project setting";
            host.SetProgramName(host.GetProgram(), name);
            for (auto save : {&VstHost::SavePreset, &VstHost::SaveBank}) {
                const auto bytes = Saved(host, save);
                files.Add(bytes.data(), bytes.size());
            }
            ByteCollector body;
            EXPECT_EQ(plex::state::WriteBody(&host, body), plex::state::WriteResult::Written);
            state.Add(body.bytes.data(), body.bytes.size());
            host.SetProgram(0);
        }
        Render(host, 30000, 512, render);
        Render(host, 30000, 441, render);
        Unusual(host);
        Render(host, 30000, 512, render);
        host.SetProgram(1);
        Render(host, 30000, 1000, render);
    }
    result.files = files.Value();
    result.state = state.Value();
    result.render = render.Value();
    return result;
}

struct SuiteEffect {
    const char* name;
    const char* path;
    std::int32_t numPrograms;
};

const SuiteEffect kEffects[] = {
    {"KSTremolo", KS_PLUGIN_KSTREMOLO, 16},     {"KSLoFi", KS_PLUGIN_KSLOFI, 16},
    {"KSOverdrive", KS_PLUGIN_KSOVERDRIVE, 16}, {"Caromel", KS_PLUGIN_CAROMEL, 2},
    {"Vorlune", KS_PLUGIN_VORLUNE, 2},
};

EffectDigests AllDigests(const std::string& path, std::int32_t numPrograms)
{
    EffectDigests digests = HostDigests(path);
    digests.transcript = TranscriptDigest(path, numPrograms);
    return digests;
}

TEST(EarlyOpcodesIdentity, EveryEffectAnswersAndSoundsAsBefore)
{
    if (std::getenv("KS_PRINT_DIGESTS") != nullptr) {
        GTEST_SKIP() << "printing digests instead";
    }
    for (const SuiteEffect& effect : kEffects) {
        SCOPED_TRACE(effect.name);
        const EffectDigests* expected = RecordedDigests(effect.name);
        ASSERT_NE(expected, nullptr);
        const EffectDigests actual = AllDigests(effect.path, effect.numPrograms);
        EXPECT_EQ(actual.transcript, expected->transcript) << "record, early opcodes' answers and buffers";
        EXPECT_EQ(actual.files, expected->files) << "preset and bank files";
        EXPECT_EQ(actual.state, expected->state) << "state stream body";
        EXPECT_EQ(actual.render, expected->render) << "renders";
    }
}

TEST(EarlyOpcodesIdentity, PrintDigests)
{
    const char* folder = std::getenv("KS_PRINT_DIGESTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "set KS_PRINT_DIGESTS to a folder of effect libraries to print their digests";
    }
#if defined(_WIN32)
    const char* extension = ".dll";
#else
    const char* extension = ".so";
#endif
    for (const SuiteEffect& effect : kEffects) {
        const EffectDigests d =
            AllDigests(std::string(folder) + "/" + effect.name + extension, effect.numPrograms);
        std::printf("        {\"%s\", {0x%016llXULL, 0x%016llXULL, 0x%016llXULL, 0x%016llXULL}},\n",
                    effect.name, static_cast<unsigned long long>(d.transcript),
                    static_cast<unsigned long long>(d.files), static_cast<unsigned long long>(d.state),
                    static_cast<unsigned long long>(d.render));
    }
}

}  // namespace
