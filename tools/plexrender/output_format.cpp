/*
 * Picks the libsndfile subtype for a rendered file and checks it with sf_format_check. Float and
 * 16-bit PCM are taken as asked. For the input's own format, its subtype is tried first, then a
 * Fallback, then 16-bit PCM, with a note when the result differs from the input.
 */
#include "output_format.h"

namespace plexrender {

namespace {

// info is taken by copy, so trying a format leaves the caller's untouched.
bool Writable(SF_INFO info, int format)
{
    info.format = format;
    return sf_format_check(&info) != 0;
}

const char* ContainerName(int container)
{
    switch (container) {
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_AIFF:
        return "AIFF";
    default:
        // Any other container is named WAV.
        return "WAV";
    }
}

// The PCM formats to try, best first, for an input sample format the container cannot hold.
int Fallback(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_U8:
        // Unsigned 8-bit falls back to signed 8-bit; 32-bit, float and double to 24-bit; anything
        // else to 16-bit.
        return SF_FORMAT_PCM_S8;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return SF_FORMAT_PCM_24;
    default:
        return SF_FORMAT_PCM_16;
    }
}

const char* SubtypeName(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return "8-bit";
    case SF_FORMAT_PCM_16:
        return "16-bit";
    case SF_FORMAT_PCM_24:
        return "24-bit";
    case SF_FORMAT_PCM_32:
        return "32-bit";
    case SF_FORMAT_FLOAT:
        return "32-bit float";
    case SF_FORMAT_DOUBLE:
        return "64-bit float";
    default:
        return "compressed";
    }
}

}  // namespace

bool ChooseOutputFormat(int container, int inputFormat, SampleType type, SF_INFO& info, std::string& note,
                        std::string& error)
{
    note.clear();
    // Pcm16 keeps this value.
    int subtype = SF_FORMAT_PCM_16;
    if (type == SampleType::Float) {
        if (container == SF_FORMAT_FLAC) {
            error = "FLAC holds integer samples only; leave out --float or write .wav or .aiff";
            return false;
        }
        subtype = SF_FORMAT_FLOAT;
    } else if (type == SampleType::AsInput) {
        const int input = inputFormat & SF_FORMAT_SUBMASK;
        subtype = input;
        // A 32-bit float input written as FLAC fails here and falls back to PCM_24, which FLAC
        // accepts; the note reads "FLAC cannot hold the input's 32-bit float samples: writing
        // 24-bit PCM ...".
        if (!Writable(info, container | subtype)) {
            subtype = Fallback(input);
            if (!Writable(info, container | subtype)) {
                subtype = SF_FORMAT_PCM_16;
            }
            note = std::string(ContainerName(container)) + " cannot hold the input's " + SubtypeName(input) +
                   " samples: writing " + SubtypeName(subtype) + " PCM (--float or --16bit choose another)";
        }
    }
    info.format = container | subtype;
    // Checked once more with the final subtype. The sample rate is part of this check, so a
    // writable sample format can still fail here.
    if (sf_format_check(&info) == 0) {
        error = std::string("a ") + ContainerName(container) + " file cannot hold " + SubtypeName(subtype) +
                " samples at " + std::to_string(info.samplerate) + " Hz";
        return false;
    }
    return true;
}

}  // namespace plexrender
