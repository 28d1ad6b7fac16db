// plexgraph run as a program (under wine64 here): WAV files of every supported format streamed
// through the adapter created from a Plexwrap.dll copy (--dll), the output file compared with the
// same effect run directly through VstHost; envelopes from the command line and the filter's state
// saved to and loaded from files; and its exit codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmreg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapter_folder.h"
#include "child_process.h"
#include "host_test_support.h"
#include "plugin_library.h"
#include "transform_reference.h"
#include "wav_file.h"

namespace {

using graphtest::AdapterFolder;

// Runs plexgraph with arguments; the exit code, or -1 when it did not start or end in time.
int RunPlexgraph(const std::string& arguments)
{
    // Appended piece by piece: i686 GCC 12 at -O3 takes "literal" + std::string&& for an
    // overlapping copy of 2 GB and warns (-Wrestrict), a false alarm.
    std::string command = "\"";
    command += test::nativePath(KS_PLEXGRAPH);
    command += "\" ";
    command += arguments;
    return test::ChildProcess(command).Wait(120000);
}

// The test signal as a 44.1 kHz WAV file's contents: 16-bit PCM or 32-bit float.
plex::wav::WavData SignalWav(std::uint16_t tag, std::uint16_t channels, int frames)
{
    plex::wav::WavData wav;
    wav.formatTag = tag;
    wav.channels = channels;
    wav.sampleRate = 44100;
    wav.bitsPerSample = tag == plex::wav::kTagFloat ? 32 : 16;
    wav.samples = transformtest::MakeSignal(tag, channels, frames);
    return wav;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

struct FileCase {
    const char* name;
    const char* effect;
    std::uint16_t tag;
    std::uint16_t channels;
    int block;
    const char* extra;
};

class PlexgraphFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(PlexgraphFiles, OutputMatchesDirectVstHost)
{
    const FileCase& c = GetParam();
    AdapterFolder folder(c.effect);
    const plex::wav::WavData input = SignalWav(c.tag, c.channels, 30000);
    const std::string in = folder.Path() + "\\in.wav";
    const std::string out = folder.Path() + "\\out.wav";
    std::string error;
    ASSERT_TRUE(plex::wav::WriteWav(in, input, error)) << error;

    const std::string arguments = "--dll " + Quoted(folder.Path() + "\\Plexwrap.dll") + " --block " +
                                  std::to_string(c.block) + " " + c.extra + " " + Quoted(in) + " " +
                                  Quoted(out);
    ASSERT_EQ(RunPlexgraph(arguments), 0) << arguments;

    plex::wav::WavData output;
    ASSERT_TRUE(plex::wav::ReadWav(out, output, error)) << error;
    EXPECT_EQ(output.formatTag, c.tag);
    EXPECT_EQ(output.channels, c.channels);
    EXPECT_EQ(output.sampleRate, 44100U);

    plex::VstHost host(nullptr, false);
    transformtest::Prepare(host, folder.EffectPath());
    const plex::StreamFormat format = {c.tag, c.channels, 44100};
    const std::size_t blockBytes = static_cast<std::size_t>(c.block) * input.BlockAlign();
    std::vector<std::uint8_t> expected;
    for (std::size_t pos = 0; pos < input.samples.size(); pos += blockBytes) {
        const std::size_t end = std::min(input.samples.size(), pos + blockBytes);
        std::vector<std::uint8_t> block(input.samples.begin() + static_cast<std::ptrdiff_t>(pos),
                                        input.samples.begin() + static_cast<std::ptrdiff_t>(end));
        transformtest::ReferenceRun(host, format, block, static_cast<std::int32_t>(block.size()));
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(output.samples, expected) << c.name;
    DeleteFileA(in.c_str());
    DeleteFileA(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlexgraphFiles,
    ::testing::Values(FileCase{"pcm_stereo", KS_PLUGIN_FX_WORKING, 1, 2, 1024, ""},
                      FileCase{"pcm_mono", KS_PLUGIN_KSTREMOLO, 1, 1, 500, "--no-times"},
                      FileCase{"float_stereo", KS_PLUGIN_KSOVERDRIVE, 3, 2, 4096, "--repeat 3"},
                      FileCase{"float_mono", KS_PLUGIN_FX_WORKING, 3, 1, 333, "--quiet"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void AppendWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The state file of the fixture effect (3 programs of 4 parameters, program 0 current) with
// parameter 0 of program 0 at first.
std::vector<std::uint8_t> FixtureState(float first)
{
    std::vector<std::uint8_t> bytes;
    for (char c : std::string("00000000000 ")) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    for (std::uint32_t word : {268U, 0U, 3U, 4U}) {
        AppendWord(bytes, word);
    }
    for (int p = 0; p < 3; ++p) {
        std::vector<std::uint8_t> name(64, 0);
        const std::string text = "Fixture " + std::to_string(p);
        std::memcpy(name.data(), text.data(), text.size());
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (int i = 0; i < 4; ++i) {
            float value = static_cast<float>(p + 1) / 100.0F + static_cast<float>(i) / 10.0F;
            if (p == 0 && i == 0) {
                value = first;
            }
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            AppendWord(bytes, bits);
        }
    }
    for (std::uint32_t word : {0U, 0U, 0U}) {
        AppendWord(bytes, word);
    }
    return bytes;
}

// An envelope point reached during the render is in the state saved after it; a point beyond the
// file's end is not. The saved file, loaded into the next run's filter and saved again, is the same.
TEST(PlexgraphState, EnvelopesAndStateFilesRoundTrip)
{
    AdapterFolder folder(KS_PLUGIN_FX_WORKING);
    const plex::wav::WavData input = SignalWav(plex::wav::kTagFloat, 2, 44100);
    const std::string in = folder.Path() + "\\in.wav";
    const std::string out = folder.Path() + "\\out.wav";
    const std::string first = folder.Path() + "\\first.state";
    const std::string second = folder.Path() + "\\second.state";
    std::string error;
    ASSERT_TRUE(plex::wav::WriteWav(in, input, error)) << error;
    const std::string dll = "--dll " + Quoted(folder.Path() + "\\Plexwrap.dll") + " --quiet ";

    ASSERT_EQ(RunPlexgraph(dll + "--envelope 0:0.5:0.625 --envelope 0:100:0.875 --save-state " +
                           Quoted(first) + " " + Quoted(in) + " " + Quoted(out)),
              0);
    EXPECT_EQ(FileBytes(first), FixtureState(0.625F));

    ASSERT_EQ(RunPlexgraph(dll + "--load-state " + Quoted(first) + " --save-state " + Quoted(second) + " " +
                           Quoted(in) + " " + Quoted(out)),
              0);
    EXPECT_EQ(FileBytes(second), FixtureState(0.625F))
        << "rendering without an envelope keeps the loaded state";
    DeleteFileA(second.c_str());
    ASSERT_EQ(RunPlexgraph(dll + "--load-state " + Quoted(first) + " --list --save-state " + Quoted(second)),
              0);
    EXPECT_EQ(FileBytes(second), FixtureState(0.625F));

    std::vector<std::uint8_t> damaged = FixtureState(0.5F);
    damaged[2] = 'x';  // a letter in the header
    {
        std::ofstream file(second, std::ios::binary);
        file.write(reinterpret_cast<const char*>(damaged.data()),
                   static_cast<std::streamsize>(damaged.size()));
    }
    EXPECT_EQ(RunPlexgraph(dll + "--load-state " + Quoted(second) + " --list"), 8) << "a damaged state file";
    for (const std::string& file : {in, out, first, second}) {
        DeleteFileA(file.c_str());
    }
}

// Every run of --repeat starts from the same state: the envelope's points replay, and a parameter
// whose only point comes after the start is back at its starting value, so the last of three runs
// (the one OUTPUT.wav keeps) is the single run's output, sample for sample.
TEST(PlexgraphRepeat, EveryRunStartsFromTheSameState)
{
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    const plex::wav::WavData input = SignalWav(plex::wav::kTagFloat, 2, 44100);
    const std::string in = folder.Path() + "\\in.wav";
    const std::string once = folder.Path() + "\\once.wav";
    const std::string thrice = folder.Path() + "\\thrice.wav";
    std::string error;
    ASSERT_TRUE(plex::wav::WriteWav(in, input, error)) << error;
    // Depth and rate change half-way; the waveform changes at the start.
    const std::string options = "--dll " + Quoted(folder.Path() + "\\Plexwrap.dll") +
                                " --quiet --envelope 1:0.5:1 --envelope 0:0.5:0.9 --envelope 2:0:0.5 ";
    ASSERT_EQ(RunPlexgraph(options + Quoted(in) + " " + Quoted(once)), 0);
    ASSERT_EQ(RunPlexgraph(options + "--repeat 3 " + Quoted(in) + " " + Quoted(thrice)), 0);
    const std::vector<std::uint8_t> single = FileBytes(once);
    ASSERT_GT(single.size(), 44100U * 8U);
    EXPECT_TRUE(single == FileBytes(thrice)) << "the third run differs from a single one";
    for (const std::string& file : {in, once, thrice}) {
        DeleteFileA(file.c_str());
    }
}

// --dmo: the same render through the system's DMO Wrapper filter around the media object face gives
// the filter face's output and saved state, with envelopes, a loaded state and repeated runs.
TEST(PlexgraphDmo, TheWrappedMediaObjectRendersWhatTheFilterRenders)
{
    AdapterFolder folder(KS_PLUGIN_KSTREMOLO);
    const plex::wav::WavData input = SignalWav(plex::wav::kTagPcm, 2, 44100);
    const std::string in = folder.Path() + "\\in.wav";
    std::string error;
    ASSERT_TRUE(plex::wav::WriteWav(in, input, error)) << error;
    const std::string options = "--dll " + Quoted(folder.Path() + "\\Plexwrap.dll") +
                                " --quiet --repeat 2 --envelope 1:0.5:1 --envelope 0:0.25:0.9 ";
    const std::string faces[] = {"filter", "dmo"};
    std::vector<std::uint8_t> outputs[2];
    std::vector<std::uint8_t> states[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = folder.Path() + "\\" + faces[i] + ".wav";
        const std::string state = folder.Path() + "\\" + faces[i] + ".state";
        ASSERT_EQ(RunPlexgraph(options + (i == 1 ? "--dmo " : "") + "--save-state " + Quoted(state) + " " +
                               Quoted(in) + " " + Quoted(out)),
                  0)
            << faces[i];
        outputs[i] = FileBytes(out);
        states[i] = FileBytes(state);
        DeleteFileA(out.c_str());
    }
    ASSERT_GT(outputs[0].size(), 44100U * 4U);
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the two faces render differently";
    EXPECT_EQ(states[0], states[1]);

    // The filter's state loads into the media object, which saves it unchanged.
    const std::string filterState = folder.Path() + "\\filter.state";
    const std::string again = folder.Path() + "\\again.state";
    ASSERT_EQ(RunPlexgraph("--dll " + Quoted(folder.Path() + "\\Plexwrap.dll") + " --dmo --load-state " +
                           Quoted(filterState) + " --list --save-state " + Quoted(again)),
              0);
    EXPECT_EQ(FileBytes(again), states[0]);
    for (const std::string& file : {in, filterState, again, folder.Path() + "\\dmo.state"}) {
        DeleteFileA(file.c_str());
    }
}

struct ExitCase {
    const char* name;
    std::string arguments;  // "$" stands for the folder
    int code;
    const char* message;                        // the message box the adapter shows on the way, or null
    const char* effect = KS_PLUGIN_FX_WORKING;  // the built-in entry's effect ("": none)
};

class PlexgraphExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PlexgraphExit, Code)
{
    const ExitCase& c = GetParam();
    AdapterFolder folder(c.effect);
    std::string arguments = c.arguments;
    for (std::size_t at = arguments.find('$'); at != std::string::npos; at = arguments.find('$')) {
        arguments.replace(at, 1, folder.Path());
    }
    hosttest::MessageCatcher catcher(true);
    EXPECT_EQ(RunPlexgraph(arguments), c.code) << c.name << ": " << arguments;
    std::vector<hosttest::ShownMessage> shown = catcher.Messages();
    if (c.message == nullptr) {
        EXPECT_TRUE(shown.empty()) << c.name << ": " << (shown.empty() ? "" : shown[0].text);
    } else {
        ASSERT_EQ(shown.size(), 1U) << c.name;
        EXPECT_EQ(shown[0].title, "Dravlin 3.0 Error");
        EXPECT_EQ(shown[0].text, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PlexgraphExit,
    ::testing::Values(
        ExitCase{"no_arguments", "", 1, nullptr}, ExitCase{"one_file", "a.wav", 1, nullptr},
        ExitCase{"unknown_option", "--loud a.wav b.wav", 1, nullptr},
        ExitCase{"bad_clsid", "--clsid nonsense a.wav b.wav", 1, nullptr},
        ExitCase{"zero_block", "--block 0 a.wav b.wav", 1, nullptr},
        ExitCase{"bad_envelope", "--envelope 1:2 a.wav b.wav", 1, nullptr},
        ExitCase{"envelope_with_junk", "--envelope 1:2:0.5x a.wav b.wav", 1, nullptr},
        ExitCase{"missing_state", "--dll \"$\\Plexwrap.dll\" --load-state \"$\\none.state\" --list", 8,
                 nullptr},
        ExitCase{"unwritable_state",
                 "--dll \"$\\Plexwrap.dll\" --list --save-state \"$\\no\\such\\dir.state\"", 9, nullptr},
        ExitCase{"list", "--dll \"$\\Plexwrap.dll\" --list", 0, nullptr},
        ExitCase{"list_without_effect", "--dll \"$\\Plexwrap.dll\" --list", 11, nullptr, ""},
        ExitCase{"list_crashing_effect", "--dll \"$\\Plexwrap.dll\" --list", 11, nullptr,
                 KS_PLUGIN_FX_CRASH_OPEN},
        ExitCase{"missing_input", "--dll \"$\\Plexwrap.dll\" \"$\\none.wav\" \"$\\out.wav\"", 2, nullptr},
        ExitCase{"unknown_class",
                 "--dll \"$\\Plexwrap.dll\" --clsid {00000000-1111-2222-3333-444444444444} a.wav b.wav", 3,
                 "An object was requested that is not registered."},
        ExitCase{"unregistered_class", "--clsid {00000000-1111-2222-3333-444444444444} a.wav b.wav", 3,
                 nullptr},
        ExitCase{"help", "--help", 0, nullptr},
        // The fixture has four parameters, 0 to 3, each from 0 to 1.
        ExitCase{"envelope_no_such_parameter", "--dll \"$\\Plexwrap.dll\" --envelope 9:0:1 a.wav b.wav", 7,
                 nullptr},
        ExitCase{"envelope_first_index_past_the_end",
                 "--dll \"$\\Plexwrap.dll\" --envelope 4:0:1 a.wav b.wav", 7, nullptr},
        ExitCase{"envelope_above_range", "--dll \"$\\Plexwrap.dll\" --envelope 1:0:2 a.wav b.wav", 7,
                 nullptr},
        ExitCase{"envelope_below_range", "--dll \"$\\Plexwrap.dll\" --envelope 1:0:-0.5 a.wav b.wav", 7,
                 nullptr},
        ExitCase{"envelope_not_a_number", "--dll \"$\\Plexwrap.dll\" --envelope 1:0:nan a.wav b.wav", 7,
                 nullptr},
        ExitCase{"envelope_before_the_start", "--dll \"$\\Plexwrap.dll\" --envelope 1:-1:0.5 a.wav b.wav", 7,
                 nullptr},
        ExitCase{"envelope_in_range_reaches_the_input",
                 "--dll \"$\\Plexwrap.dll\" --envelope 3:0:1 "
                 "--envelope 0:1:0 \"$\\none.wav\" \"$\\out.wav\"",
                 2, nullptr}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
