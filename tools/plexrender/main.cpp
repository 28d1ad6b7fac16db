// plexrender: loads a VST 2 effect through the adapter's VstHost, lists and changes its settings,
// saves and loads its preset and bank files, and renders audio files through it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effect_session.h"
#include "input_file.h"
#include "options.h"
#include "platform.h"
#include "render.h"
#include "vst_host.h"

namespace {

void RequestStop(int /*signal*/)
{
    plexrender::stopRequested.store(true);
}

int Fail(const std::string& error)
{
    std::fprintf(stderr, "plexrender: %s\n", error.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    plexrender::Options options;
    std::string error;
    if (!plexrender::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "plexrender: %s\n\n%s", error.c_str(), plexrender::kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(plexrender::kUsage, stdout);
        return 0;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    plex::VstHost host(nullptr, options.fixedBlocks);
    host.LoadPlugin(options.effect.c_str());
    if (!host.HasEffect()) {
        // The system loader's reason, when the library itself did not load.
        const std::string reason = plex::platform::LoadFailure();
        return Fail("cannot load the effect " + options.effect + (reason.empty() ? "" : ": " + reason));
    }
    // The effect learns the input file's rate before its program, presets and parameters are set,
    // as effects that derive values from the rate may do so only when a parameter is set.
    plexrender::InputFile input;
    if (!options.input.empty()) {
        if (!input.Open(options.input, error)) {
            return Fail(error);
        }
        host.SetFormat(1, input.SampleRate(), options.blockSize);
    }
    if (!plexrender::ApplySettings(host, options, error)) {
        return Fail(error);
    }
    if (options.list) {
        plexrender::ListEffect(host, stdout);
    }
    if (!plexrender::SaveFiles(host, options, error)) {
        return Fail(error);
    }
    if (options.input.empty()) {
        return 0;
    }
    // An effect with one input and one output takes a stereo file as current hosts run it on a
    // stereo track: an instance per channel, the second one set up as the first.
    std::unique_ptr<plex::VstHost> rightHost;
    if (host.NumInputs() == 1 && host.NumOutputs() == 1 && input.Channels() == 2) {
        rightHost = std::make_unique<plex::VstHost>(nullptr, options.fixedBlocks);
        rightHost->LoadPlugin(options.effect.c_str());
        if (!rightHost->HasEffect()) {
            return Fail("cannot load a second instance of the effect " + options.effect);
        }
        rightHost->SetFormat(1, input.SampleRate(), options.blockSize);
        if (!plexrender::ApplySettings(*rightHost, options, error)) {
            return Fail(error);
        }
    }
    if (!plexrender::Render(host, rightHost.get(), options, input, error)) {
        return Fail(error);
    }
    return 0;
}
