/*
 * Turns the argument list into Options in one pass, then checks rules that span several options.
 * Each option that takes a value consumes the next argument through the value lambda, so that
 * value is never read as an option. Numbers pass through ParseInt or ParseDouble and a range check
 * before they are stored. A repeated scalar option overrides the earlier one, while --set
 * accumulates; the first bare argument is the effect library and a second one is an error.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace plexrender {

// Printed unchanged; its Order paragraph states the sequence main and ApplySettings follow.
const char* const kUsage =
    R"(Usage: plexrender EFFECT [options]
Loads the VST 2 effect library EFFECT, lists it, changes its settings, saves its programs and
renders an audio file through it.

  -l, --list             list the parameters (name, display, label) and the programs
  -p, --program N        select program N
  -s, --set P=V          set parameter P, given by index or name, to V (0.0 to 1.0); repeatable
      --load-fxp FILE    load a preset file into the current program
      --load-fxb FILE    load a bank file
      --save-fxp FILE    save the current program as a preset file
      --save-fxb FILE    save all programs as a bank file
  -i, --input FILE       audio file to render (WAV, FLAC or AIFF)
  -o, --output FILE      rendered file; .wav, .flac, .aif or .aiff
      --fixed            run the effect in fixed blocks of 128 frames; the output is moved back
                         by the 128 frames these blocks delay it, so it lines up with the input
      --keep-delay       with --fixed, keep the output 128 frames late (the first 128 frames
                         silent, the input's last 128 frames only with --tail)
  -b, --block N          frames per processing call (default 512)
      --mono, --stereo   output channels (default: those of the input)
      --float            write 32-bit float samples (not in FLAC)
      --16bit            write 16-bit samples (default: the input's sample format, 24-bit stays
                         24-bit; where the output's container cannot hold it, the nearest it can)
      --tail SECONDS     render this much silence after the input
  -q, --quiet            no progress display and no notes (warnings are still shown)
  -h, --help             show this text

Order: the input file's sample rate (told to the effect first), --program, --load-fxb,
--load-fxp, --set, then --list, the saves and the render.
)";

namespace {

bool ParseInt(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a decimal number. errno is reset so ERANGE from strtol shows, and the
    // bound of ±1000000000 keeps the value inside int before the cast.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < -1000000000L || parsed > 1000000000L) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    errno = 0;
    // strtod also accepts forms such as "nan" and "inf"; the callers' negated range checks reject
    // these.
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The value of an option that takes one; false (with the reason) when it is missing.
        auto value = [&](std::string& out) {
            // Fails when the option is the last argument; otherwise i moves past the value, which
            // is taken even when it starts with '-'.
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-l" || arg == "--list") {
            options.list = true;
        } else if (arg == "-p" || arg == "--program") {
            int program = 0;
            if (!value(text)) {
                return false;
            }
            if (!ParseInt(text, program) || program < 0) {
                error = "--program takes a program number from 0";
                return false;
            }
            options.program = program;
        } else if (arg == "-s" || arg == "--set") {
            if (!value(text)) {
                return false;
            }
            // The last '=' splits the text, so a name may hold '=': "a=b=0.5" sets "a=b" to 0.5.
            // equals == 0 rejects an empty name.
            const auto equals = text.rfind('=');
            double number = 0.0;
            // Written as a negated range so NaN fails too, since every comparison with NaN is
            // false.
            if (equals == std::string::npos || equals == 0 || !ParseDouble(text.substr(equals + 1), number) ||
                !(number >= 0.0 && number <= 1.0)) {
                error = "--set takes PARAMETER=VALUE with a value from 0.0 to 1.0, not '" + text + "'";
                return false;
            }
            // The name is stored unresolved; FindParameter matches it once the effect is loaded.
            options.parameters.emplace_back(text.substr(0, equals), static_cast<float>(number));
        } else if (arg == "--load-fxp") {
            if (!value(options.loadPreset)) {
                return false;
            }
        } else if (arg == "--load-fxb") {
            if (!value(options.loadBank)) {
                return false;
            }
        } else if (arg == "--save-fxp") {
            if (!value(options.savePreset)) {
                return false;
            }
        } else if (arg == "--save-fxb") {
            if (!value(options.saveBank)) {
                return false;
            }
        } else if (arg == "-i" || arg == "--input") {
            if (!value(options.input)) {
                return false;
            }
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output)) {
                return false;
            }
        } else if (arg == "--fixed") {
            options.fixedBlocks = true;
        } else if (arg == "--keep-delay") {
            options.keepDelay = true;
        } else if (arg == "-b" || arg == "--block") {
            if (!value(text)) {
                return false;
            }
            // 1 << 20 is 1048576, the bound given in the message.
            if (!ParseInt(text, options.blockSize) || options.blockSize < 1 || options.blockSize > 1 << 20) {
                error = "--block takes a frame count from 1 to 1048576";
                return false;
            }
        } else if (arg == "--mono") {
            options.channels = 1;
        } else if (arg == "--stereo") {
            options.channels = 2;
        } else if (arg == "--float") {
            options.sampleType = SampleType::Float;
        } else if (arg == "--16bit") {
            options.sampleType = SampleType::Pcm16;
        } else if (arg == "--tail") {
            if (!value(text)) {
                return false;
            }
            if (!ParseDouble(text, options.tailSeconds) ||
                !(options.tailSeconds >= 0.0 && options.tailSeconds <= 3600.0)) {
                error = "--tail takes seconds from 0 to 3600, not '" + text + "'";
                return false;
            }
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (options.effect.empty()) {
            options.effect = arg;
        } else {
            error = "only one effect can be given; '" + arg + "' is one too many";
            return false;
        }
    }
    // Help skips the checks below, so "plexrender -h" succeeds without an effect.
    if (options.help) {
        return true;
    }
    if (options.effect.empty()) {
        error = "no effect library given";
        return false;
    }
    if (options.keepDelay && !options.fixedBlocks) {
        error = "--keep-delay goes with --fixed";
        return false;
    }
    // Rendering needs both files; giving neither is accepted, as for a run that only lists or
    // saves.
    if (options.input.empty() != options.output.empty()) {
        error = "rendering needs both --input and --output";
        return false;
    }
    return true;
}

}  // namespace plexrender
