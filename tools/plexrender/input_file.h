// The audio file plexrender renders. It is opened before the effect's program and parameters are
// set, so that the effect learns the file's sample rate first; it is read block by block; and it
// tells afterwards whether it held as much audio as its header promised.
#pragma once

#include <sndfile.h>

#include <string>

#include "sound_file.h"

namespace plexrender {

class InputFile {
public:
    // Opens path; on failure returns false with a one-line reason. Mono and stereo files only.
    bool Open(const std::string& path, std::string& error);

    int SampleRate() const { return info.samplerate; }
    int Channels() const { return info.channels; }
    // libsndfile's SF_FORMAT_* of the file: its container and sample format.
    int Format() const { return info.format; }
    // The length libsndfile found in the file.
    sf_count_t Frames() const { return info.frames; }
    const std::string& Path() const { return path; }
    // Container, sample format, rate, channels and length, for the terminal.
    std::string Description() const;

    // Reads up to frames interleaved frames; 0 at the end of the file or after a read error.
    sf_count_t Read(float* interleaved, sf_count_t frames);
    sf_count_t FramesRead() const { return framesRead; }

    // Empty when the whole file was read as its header describes it; otherwise what was wrong.
    std::string Damage() const;

private:
    SoundFile file;
    SF_INFO info = {};
    std::string path;
    bool shortened = false;  // the file ends before its header says it does
    bool failed = false;
    std::string readError;
    sf_count_t framesRead = 0;
};

// "WAV (Microsoft), Signed 16 bit PCM, 44100 Hz, 2 channels, 4.000 s" for a file of this format
// and length.
std::string DescribeFormat(const SF_INFO& info, sf_count_t frames);

}  // namespace plexrender
