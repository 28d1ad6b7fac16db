#include "render.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "temporary_output.h"

namespace plexrender {

std::atomic<bool> stopRequested{false};

namespace {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The container for an output path's extension; 0 when it is not one of ours.
int ContainerFor(const std::string& path)
{
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(path.substr(dot + 1));
    if (extension == "wav") {
        return SF_FORMAT_WAV;
    }
    if (extension == "flac") {
        return SF_FORMAT_FLAC;
    }
    if (extension == "aif" || extension == "aiff") {
        return SF_FORMAT_AIFF;
    }
    return 0;
}

// Shows "NN%" on the terminal while a long file renders; silent otherwise.
class Progress {
public:
    Progress(bool enabled, sf_count_t total) : enabled(enabled && total > 0), total(total) {}
    ~Progress()
    {
        if (shown >= 0) {
            std::fprintf(stderr, "\r                        \r");
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(sf_count_t done)
    {
        if (!enabled) {
            return;
        }
        const int percent = static_cast<int>(std::min<sf_count_t>(done * 100 / total, 100));
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rplexrender: %3d%%", percent);
            std::fflush(stderr);
        }
    }

private:
    bool enabled;
    sf_count_t total;
    int shown = -1;
};

}  // namespace

bool Render(plex::VstHost& host, const Options& options, std::string& error)
{
    SF_INFO inInfo = {};
    SoundFile input(sf_open(options.input.c_str(), SFM_READ, &inInfo));
    if (!input) {
        error = "cannot read " + options.input + ": " + sf_strerror(nullptr);
        return false;
    }
    if (inInfo.channels != 1 && inInfo.channels != 2) {
        error = options.input + " has " + std::to_string(inInfo.channels) + " channels; mono and stereo only";
        return false;
    }
    const int container = ContainerFor(options.output);
    if (container == 0) {
        error = "the output name must end in .wav, .flac, .aif or .aiff";
        return false;
    }
    if (container == SF_FORMAT_FLAC && options.sampleType == SampleType::Float) {
        error = "FLAC holds integer samples only; leave out --float";
        return false;
    }
    SF_INFO outInfo = {};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = options.channels != 0 ? options.channels : inInfo.channels;
    outInfo.format =
        container | (options.sampleType == SampleType::Float ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    if (sf_format_check(&outInfo) == 0) {
        error = "this sample rate or format cannot be written to " + options.output;
        return false;
    }

    TemporaryOutput temporary(options.output);
    if (!temporary.Created()) {
        error = "cannot create a file beside " + options.output;
        return false;
    }
    SoundFile output(sf_open(temporary.Path().c_str(), SFM_WRITE, &outInfo));
    if (!output) {
        error = "cannot write " + options.output + ": " + sf_strerror(nullptr);
        return false;
    }
    sf_command(output.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int block = options.blockSize;
    host.SetFormat(1, inInfo.samplerate, block);
    host.Resume();

    const auto tailFrames = static_cast<sf_count_t>(std::llround(options.tailSeconds * inInfo.samplerate));
    const sf_count_t total = inInfo.frames + tailFrames;
    // Progress only on a terminal, and only for files long enough to wait for (ten seconds).
    Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0 && total > 10LL * inInfo.samplerate,
                      total);

    std::vector<float> interleaved(static_cast<std::size_t>(block) * 2);
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    float* channels[2] = {left.data(), right.data()};
    VstEvents noEvents = {};
    sf_count_t done = 0;
    sf_count_t tailLeft = tailFrames;
    while (!stopRequested.load()) {
        sf_count_t frames = sf_readf_float(input.get(), interleaved.data(), block);
        if (frames > 0) {
            for (sf_count_t i = 0; i < frames; ++i) {
                const auto n = static_cast<std::size_t>(i);
                left[n] = interleaved[n * static_cast<std::size_t>(inInfo.channels)];
                right[n] = inInfo.channels == 2 ? interleaved[n * 2 + 1] : left[n];
            }
        } else {
            frames = std::min<sf_count_t>(tailLeft, block);
            if (frames == 0) {
                break;
            }
            tailLeft -= frames;
            std::fill(left.begin(), left.end(), 0.0F);
            std::fill(right.begin(), right.end(), 0.0F);
        }
        host.Process(channels, channels, static_cast<std::int32_t>(frames), &noEvents);
        for (sf_count_t i = 0; i < frames; ++i) {
            const auto n = static_cast<std::size_t>(i);
            if (outInfo.channels == 2) {
                interleaved[n * 2] = left[n];
                interleaved[n * 2 + 1] = right[n];
            } else {
                interleaved[n] = (left[n] + right[n]) * 0.5F;
            }
        }
        if (sf_writef_float(output.get(), interleaved.data(), frames) != frames) {
            error = "cannot write " + options.output + ": " + sf_strerror(output.get());
            return false;
        }
        done += frames;
        progress.Update(done);
    }
    host.Suspend();
    if (stopRequested.load()) {
        error = "interrupted";
        return false;
    }
    if (sf_error(input.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read " + options.input + ": " + sf_strerror(input.get());
        return false;
    }
    const SNDFILE* closing = output.release();
    if (sf_close(const_cast<SNDFILE*>(closing)) != 0) {
        error = "cannot finish " + options.output;
        return false;
    }
    if (!temporary.Commit()) {
        error = "cannot move the rendered file to " + options.output;
        return false;
    }
    return true;
}

}  // namespace plexrender
