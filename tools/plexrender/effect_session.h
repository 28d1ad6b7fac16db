// What plexrender does with a loaded effect before rendering: select a program, load preset and
// bank files, set parameters, list the effect and save its programs. Each step reports failure with
// a one-line reason.
#pragma once

#include <cstdio>
#include <string>

#include "options.h"
#include "vst_host.h"

namespace plexrender {

// The index of the parameter named by text: a number, or a name compared without case and padding.
// -1 with the reason in error when there is no such parameter or the name fits more than one.
int FindParameter(plex::VstHost& host, const std::string& text, std::string& error);

// How a step that did not succeed went wrong: a file or the effect failed, or the command line
// names a program or parameter the effect does not have.
enum class Outcome { Done, Failed, CommandLineError };

// Applies the program, files and parameter settings of options in their documented order.
Outcome ApplySettings(plex::VstHost& host, const Options& options, std::string& error);

// Writes the effect's counts, flags and unique ID, its parameters (index, name, display, label,
// value) and programs (current one marked).
void ListEffect(plex::VstHost& host, std::FILE* out);

// Saves the preset and bank files options asks for.
bool SaveFiles(plex::VstHost& host, const Options& options, std::string& error);

}  // namespace plexrender
