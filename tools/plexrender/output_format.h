// The sample format of a rendered file: the input's own where the output's container holds it, so
// a 24-bit file stays 24-bit; --float and --16bit choose one instead.
#pragma once

#include <sndfile.h>

#include <string>

#include "options.h"

namespace plexrender {

// Fills info.format for container (SF_FORMAT_WAV, _FLAC or _AIFF) from the input file's format and
// the chosen sample type; info's rate and channels must be set. Returns false with the reason in
// error when the file cannot be written so. note tells, when not empty, why the written format
// differs from the input's.
bool ChooseOutputFormat(int container, int inputFormat, SampleType type, SF_INFO& info, std::string& note,
                        std::string& error);

}  // namespace plexrender
