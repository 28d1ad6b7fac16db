// The WAV reader and writer: round trips of every supported format, the extensible header, odd
// chunks, and files refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wav_file.h"

namespace {

using plex::wav::WavData;

struct RoundTripCase {
    // Standard WAVE format tag: 1 is integer PCM, 3 is IEEE float.
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t rate;
    // Length of the sample payload in bytes; zero checks an empty data chunk.
    std::size_t bytes;
};

class WavRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WavRoundTrip, SerializedDataParsesBack)
{
    const RoundTripCase& c = GetParam();
    WavData data;
    data.formatTag = c.tag;
    data.channels = c.channels;
    data.bitsPerSample = c.bits;
    data.sampleRate = c.rate;
    for (std::size_t i = 0; i < c.bytes; ++i) {
        // Bytes follow i * 7 + 3, wrapping at 256, so misplaced or reordered bytes show up in the
        // comparison.
        data.samples.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    WavData back;
    std::string error;
    ASSERT_TRUE(plex::wav::ParseWav(plex::wav::SerializeWav(data), back, error)) << error;
    EXPECT_EQ(back.formatTag, c.tag);
    EXPECT_EQ(back.channels, c.channels);
    EXPECT_EQ(back.bitsPerSample, c.bits);
    EXPECT_EQ(back.sampleRate, c.rate);
    EXPECT_EQ(back.samples, data.samples);
    // Frames are bytes over the frame size: 4000 bytes of stereo 16-bit give 4000 / 4 = 1000.
    EXPECT_EQ(back.Frames(), static_cast<std::int64_t>(c.bytes / (c.channels * c.bits / 8)));
}

INSTANTIATE_TEST_SUITE_P(Formats, WavRoundTrip,
                         ::testing::Values(RoundTripCase{1, 1, 16, 44100, 2000},
                                           RoundTripCase{1, 2, 16, 48000, 4000},
                                           RoundTripCase{3, 1, 32, 22050, 4000},
                                           RoundTripCase{3, 2, 32, 96000, 8000},
                                           RoundTripCase{1, 2, 16, 44100, 0}));

// Appends raw bytes in host byte order, which is how every header field below is written.
void Put(std::vector<std::uint8_t>& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class T> void PutValue(std::vector<std::uint8_t>& out, T value)
{
    Put(out, &value, sizeof value);
}

// A file with the given format chunk body, an odd-sized chunk before the data, and data.
std::vector<std::uint8_t> FileWith(const std::vector<std::uint8_t>& format, std::uint32_t dataSize,
                                   std::size_t dataPresent)
{
    std::vector<std::uint8_t> file;
    Put(file, "RIFF", 4);
    // The RIFF size is left 0, so the accepted cases expect the parser not to rely on it.
    PutValue<std::uint32_t>(file, 0);
    Put(file, "WAVE", 4);
    Put(file, "fmt ", 4);
    PutValue<std::uint32_t>(file, static_cast<std::uint32_t>(format.size()));
    file.insert(file.end(), format.begin(), format.end());
    Put(file, "LIST", 4);
    // A three-byte chunk followed by its pad byte, since RIFF chunks are padded to even length;
    // the parser must skip the pad to find "data".
    PutValue<std::uint32_t>(file, 3);
    Put(file, "abc\0", 4);  // three bytes and the pad byte
    Put(file, "data", 4);
    // dataSize is what the header claims and dataPresent is what follows, so a file can claim more
    // data than it holds.
    PutValue<std::uint32_t>(file, dataSize);
    for (std::size_t i = 0; i < dataPresent; ++i) {
        file.push_back(static_cast<std::uint8_t>(i));
    }
    return file;
}

std::vector<std::uint8_t> FormatBody(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                                     std::uint16_t subTag)
{
    std::vector<std::uint8_t> body;
    PutValue<std::uint16_t>(body, tag);
    PutValue<std::uint16_t>(body, channels);
    PutValue<std::uint32_t>(body, 44100);
    // Byte rate and block align are derived from the arguments, e.g. stereo 16-bit gives 176400
    // and 4.
    PutValue<std::uint32_t>(body, 44100U * channels * bits / 8);
    PutValue<std::uint16_t>(body, static_cast<std::uint16_t>(channels * bits / 8));
    PutValue<std::uint16_t>(body, bits);
    // The extensible form appends a 22-byte extension whose subformat begins with subTag.
    if (tag == 0xFFFE) {
        PutValue<std::uint16_t>(body, 22);
        PutValue<std::uint16_t>(body, bits);
        PutValue<std::uint32_t>(body, 3);
        PutValue<std::uint16_t>(body, subTag);
        const std::uint8_t rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        Put(body, rest, sizeof rest);
    }
    return body;
}

struct ParseCase {
    const char* name;
    std::vector<std::uint8_t> file;
    bool accepted;
    std::uint16_t tag;
    std::size_t samples;
};

class WavParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WavParse, AcceptsOnlySupportedFiles)
{
    const ParseCase& c = GetParam();
    WavData data;
    std::string error;
    EXPECT_EQ(plex::wav::ParseWav(c.file, data, error), c.accepted) << c.name << ": " << error;
    if (c.accepted) {
        EXPECT_EQ(data.formatTag, c.tag) << c.name;
        // samples is the byte count the parser kept, checked only for accepted files.
        EXPECT_EQ(data.samples.size(), c.samples) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WavParse,
    ::testing::Values(
        ParseCase{"pcm_after_odd_chunk", FileWith(FormatBody(1, 2, 16, 0), 400, 400), true, 1, 400},
        ParseCase{"extensible_float", FileWith(FormatBody(0xFFFE, 2, 32, 3), 800, 800), true, 3, 800},
        ParseCase{"extensible_pcm", FileWith(FormatBody(0xFFFE, 1, 16, 1), 10, 10), true, 1, 10},
        ParseCase{"cut_short_data", FileWith(FormatBody(1, 2, 16, 0), 4000, 403), true, 1, 400},
        ParseCase{"partial_frame_dropped", FileWith(FormatBody(3, 2, 32, 0), 13, 13), true, 3, 8},
        ParseCase{"pcm8", FileWith(FormatBody(1, 2, 8, 0), 400, 400), false, 0, 0},
        ParseCase{"pcm24", FileWith(FormatBody(1, 2, 24, 0), 600, 600), false, 0, 0},
        ParseCase{"float64", FileWith(FormatBody(3, 1, 64, 0), 800, 800), false, 0, 0},
        ParseCase{"no_channels", FileWith(FormatBody(1, 0, 16, 0), 8, 8), false, 0, 0},
        ParseCase{"not_riff", std::vector<std::uint8_t>(64, 'x'), false, 0, 0},
        ParseCase{"empty", std::vector<std::uint8_t>(), false, 0, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

}  // namespace
