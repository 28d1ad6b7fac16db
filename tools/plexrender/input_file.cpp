/*
 * Wraps a libsndfile handle for reading. Open fills info and rejects files that are neither mono
 * nor stereo. Read pulls interleaved float frames, counting them and latching the first error, and
 * Damage then compares what was read with the header. DescribeFormat turns an SF_INFO into a
 * one-line summary.
 */
#include "input_file.h"

#include <cstdio>

namespace plexrender {

bool InputFile::Open(const std::string& name, std::string& error)
{
    // Cleared because libsndfile fills info on open and expects its format field zero when
    // reading.
    info = {};
    file.reset(sf_open(name.c_str(), SFM_READ, &info));
    if (!file) {
        // With no handle, sf_strerror(nullptr) gives the reason the last open failed.
        error = "cannot read " + name + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels != 1 && info.channels != 2) {
        error = name + " has " + std::to_string(info.channels) + " channels; mono and stereo only";
        file.reset();
        return false;
    }
    path = name;
    // libsndfile shortens the length of a file cut off after its header and notes in its log that
    // the header's chunk sizes should have been smaller.
    char log[4096] = {};
    sf_command(file.get(), SFC_GET_LOG_INFO, log, sizeof log);
    shortened = std::string(log).find("should be") != std::string::npos;
    return true;
}

sf_count_t InputFile::Read(float* interleaved, sf_count_t frames)
{
    if (!file || failed) {
        return 0;
    }
    const sf_count_t read = sf_readf_float(file.get(), interleaved, frames);
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        // The error is latched: later calls return 0 at once, yet frames read by this call still
        // count.
        failed = true;
        readError = sf_strerror(file.get());
    }
    if (read <= 0) {
        return 0;
    }
    framesRead += read;
    return read;
}

std::string InputFile::Damage() const
{
    if (failed) {
        return readError;
    }
    if (shortened) {
        return "the file is shorter than its header says";
    }
    // Reached only with no read error and no shortened header: reading 1000 of 44100 frames gives
    // "it ended after 1000 of 44100 frames".
    if (framesRead < info.frames) {
        return "it ended after " + std::to_string(framesRead) + " of " + std::to_string(info.frames) +
               " frames";
    }
    return {};
}

std::string InputFile::Description() const
{
    return DescribeFormat(info, info.frames);
}

std::string DescribeFormat(const SF_INFO& info, sf_count_t frames)
{
    auto name = [](int format) {
        SF_FORMAT_INFO formatInfo = {};
        formatInfo.format = format;
        return sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) == 0 &&
                       formatInfo.name != nullptr
                   ? std::string(formatInfo.name)
                   : std::string("unknown");
    };
    char length[64];
    // A rate of 0 gives "0.000 s" instead of a division by zero; 176400 frames at 44100 Hz give
    // "4.000 s".
    std::snprintf(length, sizeof length, "%.3f s",
                  info.samplerate > 0 ? static_cast<double>(frames) / info.samplerate : 0.0);
    return name(info.format & SF_FORMAT_TYPEMASK) + ", " + name(info.format & SF_FORMAT_SUBMASK) + ", " +
           std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel, " : " channels, ") + length;
}

}  // namespace plexrender
