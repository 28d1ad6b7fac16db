// demosignal: writes a few seconds of generated stereo music-like material, plucked chords over a
// bass line with a hi-hat on the right, as a 16-bit WAV file at 44.1 kHz.
//   demosignal OUTPUT.wav [SECONDS]
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Returns seconds * kRate interleaved frames, left then right.
std::vector<float> makeSignal(int seconds)
{
    const int frames = seconds * kRate;
    std::vector<float> interleaved(2 * static_cast<size_t>(frames));
    const double chords[4][3] = {
        {220.0, 277.18, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {196.0, 246.94, 311.13}};
    std::uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The chord changes every second and cycles through four.
        const int bar = static_cast<int>(t) % 4;
        const double sinceBeat = std::fmod(t, 0.25);
        // sinceBeat restarts every 0.25 s and pluck every 0.5 s, so both envelopes decay and
        // retrigger on that grid.
        const double pluck = std::exp(-6.0 * std::fmod(t, 0.5));
        double chord = 0.0;
        for (double f : chords[bar]) {
            chord += std::sin(2.0 * M_PI * f * t) + 0.3 * std::sin(4.0 * M_PI * f * t);
        }
        // Bass is two octaves below the chord root: 220 Hz gives 55 Hz.
        const double bass = std::sin(2.0 * M_PI * chords[bar][0] * 0.25 * t) * std::exp(-3.0 * sinceBeat);
        // A linear congruential generator wrapping modulo 2^32; dividing by 2^32 and subtracting
        // 0.5 centres it in -0.5..0.5.
        noise = noise * 1664525U + 1013904223U;
        const double hat = (static_cast<double>(noise) / 4294967296.0 - 0.5) * std::exp(-60.0 * sinceBeat);
        interleaved[2 * i] = static_cast<float>(0.12 * chord * pluck + 0.35 * bass);
        interleaved[2 * i + 1] = static_cast<float>(0.10 * chord * pluck + 0.25 * bass + 0.3 * hat);
    }
    return interleaved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: demosignal OUTPUT.wav [SECONDS]\n");
        return 2;
    }
    // atoi gives 0 for non-numeric text, which the range check then rejects.
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 4;
    if (seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "demosignal: SECONDS must be from 1 to 600\n");
        return 2;
    }
    const std::vector<float> signal = makeSignal(seconds);
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        // With a null handle, sf_strerror reports why sf_open failed.
        std::fprintf(stderr, "demosignal: cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const auto frames = static_cast<sf_count_t>(signal.size() / 2);
    // libsndfile converts the floats to 16-bit PCM; success requires every frame written.
    const bool written = sf_writef_float(file, signal.data(), frames) == frames;
    sf_close(file);
    if (!written) {
        std::fprintf(stderr, "demosignal: short write to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
