// Renders an audio file through the loaded effect into a new audio file. The output is written
// under a temporary name in its folder and renamed when complete, so a failed render leaves no
// partial output file.
#pragma once

#include <atomic>
#include <string>

#include "input_file.h"
#include "options.h"
#include "vst_host.h"

namespace plexrender {

// Set (by a signal handler) to stop a running render; the render then fails cleanly.
extern std::atomic<bool> stopRequested;

// Renders input, already opened and announced to the effect (its rate), into options.output. With
// rightHost (a second instance of an effect with one input and one output, set up as host is), host
// takes the left channel and rightHost the right one.
bool Render(plex::VstHost& host, plex::VstHost* rightHost, const Options& options, InputFile& input,
            std::string& error);

}  // namespace plexrender
