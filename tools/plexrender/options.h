// plexrender's command line: what to load, change, save and render.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plexrender {

// The output's sample format: the input's own (where the container holds it), 16-bit PCM or float.
enum class SampleType { AsInput, Pcm16, Float };

struct Options {
    std::string effect;
    bool list = false;
    std::optional<int> program;
    std::vector<std::pair<std::string, float>> parameters;  // (index or name, value)
    std::string loadPreset;
    std::string loadBank;
    std::string savePreset;
    std::string saveBank;
    std::string input;
    std::string output;
    bool fixedBlocks = false;
    bool keepDelay = false;  // with fixedBlocks: the output stays as late as the blocks make it
    int blockSize = 512;
    int channels = 0;  // 0: as the input
    SampleType sampleType = SampleType::AsInput;
    double tailSeconds = 0.0;
    bool quiet = false;
    bool help = false;
};

// The usage text printed by --help and after a command-line error.
extern const char* const kUsage;

// Fills options from the arguments; on a mistake returns false with a one-line reason in error.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace plexrender
