#include "render.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "sound_file.h"
#include "temporary_output.h"

namespace plexrender {

std::atomic<bool> stopRequested{false};

namespace {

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

// How the file's channels meet an effect with one input or one output. An effect with one input
// and one output gets a stereo file's channels through an instance each, as current hosts run such
// effects on stereo tracks, so the stereo image stays. Otherwise an effect with one input gets the
// channels mixed into it, and the one output of an effect feeds both channels, in either block
// mode, so that nothing of the dry signal stays in the result.
struct ChannelRouting {
    bool perChannel;
    bool mixInput;
    bool copyOutput;

    // What plexrender tells the user about it; empty when the effect takes the channels as they are.
    std::string Note(const char* effect, int inChannels) const
    {
        if (perChannel) {
            return std::string(effect) +
                   " has one input and one output: each channel goes through an instance of its own";
        }
        std::string note;
        if (mixInput && inChannels == 2) {
            note = std::string(effect) + " has one input: the two channels are mixed into it";
        }
        if (copyOutput) {
            note += note.empty() ? std::string(effect) + " has" : "; it has";
            note += " one output: it feeds both channels";
        }
        return note;
    }
};

}  // namespace

bool Render(plex::VstHost& host, plex::VstHost* rightHost, const Options& options, InputFile& input,
            std::string& error)
{
    const int container = ContainerFor(options.output);
    if (container == 0) {
        error = "the output name must end in .wav, .flac, .aif or .aiff";
        return false;
    }
    if (container == SF_FORMAT_FLAC && options.sampleType == SampleType::Float) {
        error = "FLAC holds integer samples only; leave out --float";
        return false;
    }
    const int rate = input.SampleRate();
    const int inChannels = input.Channels();
    SF_INFO outInfo = {};
    outInfo.samplerate = rate;
    outInfo.channels = options.channels != 0 ? options.channels : inChannels;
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

    // The effect was told the file's rate before its settings were made.
    const int block = options.blockSize;
    host.Resume();
    if (rightHost != nullptr) {
        rightHost->Resume();
    }

    const ChannelRouting routing{rightHost != nullptr, rightHost == nullptr && host.NumInputs() == 1,
                                 rightHost == nullptr && host.NumOutputs() == 1};
    if (const std::string note = routing.Note(host.PluginName(), inChannels);
        !note.empty() && !options.quiet) {
        std::fprintf(stderr, "plexrender: note: %s\n", note.c_str());
    }

    // Fixed blocks give the effect's output back one block late. Unless the delay is to be kept,
    // the render runs one block of silence further and leaves out its first block of output.
    const sf_count_t delay = options.fixedBlocks && !options.keepDelay ? plex::VstHost::kFixedBlock : 0;
    const auto tailFrames = static_cast<sf_count_t>(std::llround(options.tailSeconds * rate));
    const std::string description = input.Description();
    // Progress only on a terminal, and only for files long enough to wait for (ten seconds).
    const sf_count_t total = input.Frames() + tailFrames;
    Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0 && total > 10LL * rate, total);

    std::vector<float> interleaved(static_cast<std::size_t>(block) * 2);
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    float* channels[2] = {left.data(), right.data()};
    // With an instance per channel, each gets its channel and a second one of its own to leave
    // alone (in fixed blocks a host writes the effect's unused second output there).
    std::vector<float> spareLeft(rightHost != nullptr ? static_cast<std::size_t>(block) : 0);
    std::vector<float> spareRight(spareLeft.size());
    float* leftChannels[2] = {left.data(), spareLeft.data()};
    float* rightChannels[2] = {right.data(), spareRight.data()};
    VstEvents noEvents = {};
    sf_count_t done = 0;
    sf_count_t silenceLeft = tailFrames + delay;
    sf_count_t skip = delay;
    while (!stopRequested.load()) {
        sf_count_t frames = input.Read(interleaved.data(), block);
        if (frames > 0) {
            for (sf_count_t i = 0; i < frames; ++i) {
                const auto n = static_cast<std::size_t>(i);
                left[n] = interleaved[n * static_cast<std::size_t>(inChannels)];
                right[n] = inChannels == 2 ? interleaved[n * 2 + 1] : left[n];
                if (routing.mixInput) {
                    left[n] = (left[n] + right[n]) * 0.5F;
                    right[n] = left[n];
                }
            }
        } else {
            frames = std::min<sf_count_t>(silenceLeft, block);
            if (frames == 0) {
                break;
            }
            silenceLeft -= frames;
            std::fill(left.begin(), left.end(), 0.0F);
            std::fill(right.begin(), right.end(), 0.0F);
        }
        if (rightHost != nullptr) {
            host.Process(leftChannels, leftChannels, static_cast<std::int32_t>(frames), &noEvents);
            rightHost->Process(rightChannels, rightChannels, static_cast<std::int32_t>(frames), &noEvents);
        } else {
            host.Process(channels, channels, static_cast<std::int32_t>(frames), &noEvents);
        }
        if (routing.copyOutput) {
            std::copy(left.begin(), left.begin() + frames, right.begin());
        }
        const sf_count_t from = std::min(skip, frames);
        skip -= from;
        for (sf_count_t i = from; i < frames; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const auto at = static_cast<std::size_t>(i - from);
            if (outInfo.channels == 2) {
                interleaved[at * 2] = left[n];
                interleaved[at * 2 + 1] = right[n];
            } else {
                interleaved[at] = (left[n] + right[n]) * 0.5F;
            }
        }
        if (sf_writef_float(output.get(), interleaved.data(), frames - from) != frames - from) {
            error = "cannot write " + options.output + ": " + sf_strerror(output.get());
            return false;
        }
        done += frames - from;
        progress.Update(done);
    }
    host.Suspend();
    if (rightHost != nullptr) {
        rightHost->Suspend();
    }
    if (stopRequested.load()) {
        error = "interrupted";
        return false;
    }
    if (const std::string damage = input.Damage(); !damage.empty()) {
        if (input.FramesRead() == 0) {
            error = "cannot read " + input.Path() + ": " + damage + "; no audio could be read";
            return false;
        }
        std::fprintf(stderr,
                     "plexrender: warning: %s is truncated or damaged (%s); rendered the %lld frames that "
                     "could be read\n",
                     input.Path().c_str(), damage.c_str(), static_cast<long long>(input.FramesRead()));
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
    if (!options.quiet) {
        std::fprintf(stderr, "plexrender: rendered %s (%s) into %s (%s)\n", input.Path().c_str(),
                     description.c_str(), options.output.c_str(), DescribeFormat(outInfo, done).c_str());
    }
    return true;
}

}  // namespace plexrender
