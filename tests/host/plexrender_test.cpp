// plexrender run as a program: rendering through the doubling fixture in both block modes, mono and
// stereo, 16-bit and float, parameters by index and name, preset and bank files it wrote read back
// by it, effects with one input or output, the file's rate told before the settings, truncated
// inputs, files written the way other hosts write them, damaged files, and failures that leave no
// output file behind and every existing file as it was.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTool = KS_PLEXRENDER;
const std::string kFixtures = std::string(KS_FIXTURE_DIR) + "/";
const std::string kFixture = kFixtures + "fx_working.so";
const std::string kChunkFixture = kFixtures + "fx_chunks.so";

class PlexRender : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) /
              ("plexrender_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool (in folder, when given); returns its exit status. Its standard output goes to
    // out.txt, its standard error to err.txt.
    int Run(const std::string& args, const std::string& folder = "")
    {
        const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") + kTool + " " + args +
                                    " > " + (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output(const char* name = "out.txt")
    {
        std::ifstream in(dir / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string Path(const char* name) { return (dir / name).string(); }
    void WriteFile(const char* name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // A stereo 16-bit WAV of frames frames: left i/8192 (wrapping), right its negative times
    // rightScale.
    void WriteInput(const char* name, int frames, int channels = 2, int rate = 44100, float rightScale = 1.0F)
    {
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples;
        for (int i = 0; i < frames; ++i) {
            const float value = static_cast<float>(i % 1000) / 8192.0F;
            samples.push_back(value);
            if (channels == 2) {
                samples.push_back(-value * rightScale);
            }
        }
        sf_writef_float(file, samples.data(), frames);
        sf_close(file);
    }
    std::vector<float> ReadOutput(const char* name, SF_INFO& info)
    {
        info = {};
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) {
            return {};
        }
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }
    bool NoTemporaryFiles()
    {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(".plexrender-", 0) == 0) {
                return false;
            }
        }
        return true;
    }

    fs::path dir;
};

struct RenderCase {
    const char* what;
    const char* options;
    const char* output;
    int channels;
    int subtype;
    int delay;  // frames the output is late
};

class PlexRenderModes : public PlexRender, public testing::WithParamInterface<RenderCase> {};

TEST_P(PlexRenderModes, DoublesTheInput)
{
    const RenderCase& c = GetParam();
    WriteInput("in.wav", 3000);
    ASSERT_EQ(Run(kFixture + " -q -i " + Path("in.wav") + " -o " + Path(c.output) + " " + c.options), 0)
        << Output("err.txt");
    SF_INFO info;
    const auto samples = ReadOutput(c.output, info);
    EXPECT_EQ(info.frames, 3000);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subtype);
    for (int i = c.delay; i < 3000; i += 37) {
        const float in = static_cast<float>((i - c.delay) % 1000) / 8192.0F;
        const float expected = c.channels == 2 ? 2.0F * in : 0.0F;  // mono: (left + right) / 2
        ASSERT_NEAR(samples[static_cast<std::size_t>(i * c.channels)], expected, 1e-4F) << i;
    }
    for (int i = 0; i < c.delay; ++i) {
        ASSERT_EQ(samples[static_cast<std::size_t>(i * c.channels)], 0.0F) << i;
    }
    // Without a kept delay the output holds the input to its last frame.
    const float last = c.delay == 0 && c.channels == 2 ? 2.0F * (2999 % 1000) / 8192.0F : 0.0F;
    if (c.delay == 0) {
        EXPECT_NEAR(samples[static_cast<std::size_t>(2999 * c.channels)], last, 1e-4F);
    }
    EXPECT_TRUE(NoTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlexRenderModes,
    testing::Values(RenderCase{"VariableStereo16", "", "out.wav", 2, SF_FORMAT_PCM_16, 0},
                    RenderCase{"VariableOddBlocks", "-b 77", "out.aiff", 2, SF_FORMAT_PCM_16, 0},
                    RenderCase{"FixedStereoFloat", "--fixed --float", "out.wav", 2, SF_FORMAT_FLOAT, 0},
                    RenderCase{"FixedMonoFlac", "--fixed --mono -b 100", "out.flac", 1, SF_FORMAT_PCM_16, 0},
                    RenderCase{"FixedOddBlocks", "--fixed -b 77", "out.wav", 2, SF_FORMAT_PCM_16, 0},
                    RenderCase{"FixedKeepingTheDelay", "--fixed --keep-delay --float", "out.wav", 2,
                               SF_FORMAT_FLOAT, 128}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.what); });

TEST_F(PlexRender, MonoInputIsRenderedStereo)
{
    WriteInput("mono.wav", 500, 1);
    ASSERT_EQ(Run(kFixture + " -i " + Path("mono.wav") + " -o " + Path("out.wav") + " --stereo"), 0);
    SF_INFO info;
    const auto samples = ReadOutput("out.wav", info);
    ASSERT_EQ(info.channels, 2);
    EXPECT_NEAR(samples[2 * 100], 2.0F * 100.0F / 8192.0F, 1e-4F);
    EXPECT_EQ(samples[2 * 100], samples[2 * 100 + 1]);
}

TEST_F(PlexRender, ListsAndSetsParametersByIndexAndName)
{
    ASSERT_EQ(Run(kFixture + " -p 2 -s 1=0.25 -s 'param 3=0.75' --list"), 0) << Output("err.txt");
    const std::string listing = Output();
    EXPECT_NE(listing.find("fx_working: 4 parameters, 3 programs"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Param 1                          0.25 dB"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Param 3                          0.75 dB"), std::string::npos) << listing;
    EXPECT_NE(listing.find("*  2  Fixture 2"), std::string::npos) << listing;
}

TEST_F(PlexRender, ReadsBackThePresetAndBankItWrote)
{
    ASSERT_EQ(Run(kFixture + " -p 1 -s 0=0.5 --save-fxp " + Path("a.fxp") + " --save-fxb " + Path("a.fxb")),
              0);
    EXPECT_EQ(fs::file_size(Path("a.fxp")), 72U);
    EXPECT_EQ(fs::file_size(Path("a.fxb")), 156U + 3U * 72U);
    ASSERT_EQ(Run(kFixture + " --load-fxp " + Path("a.fxp") + " --list"), 0) << Output("err.txt");
    EXPECT_NE(Output().find("*  0  Fixture 1"), std::string::npos);  // the preset renamed program 0
    EXPECT_NE(Output().find("(0.500000)"), std::string::npos);
    ASSERT_EQ(Run(kFixture + " --load-fxb " + Path("a.fxb") + " -p 1 --list"), 0) << Output("err.txt");
    EXPECT_NE(Output().find("(0.500000)"), std::string::npos);
    // A file for another effect is refused with the host's message and a failure status.
    ASSERT_EQ(Run(std::string(KS_PLUGIN_KSTREMOLO) + " --load-fxp " + Path("a.fxp")), 1);
    EXPECT_NE(Output("err.txt").find("not for this plug-in"), std::string::npos);
}

struct FailureCase {
    const char* what;
    const char* args;  // after the effect; {in} and {out} are the input and output paths
    int status;
};

class PlexRenderFailures : public PlexRender, public testing::WithParamInterface<FailureCase> {};

TEST_P(PlexRenderFailures, LeaveAnExistingOutputAloneAndNoPartialFile)
{
    WriteInput("in.wav", 100);
    WriteInput("three.wav", 100);
    std::ofstream(Path("out.wav")) << "previous";
    WriteInput("full.wav", 100);
    fs::copy_file(Path("full.wav"), Path("header.wav"));
    fs::resize_file(Path("header.wav"), 44);  // the canonical header, no audio
    std::string args = GetParam().args;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", Path("in.wav")},
                              {"{out}", Path("out.wav")},
                              {"{missing}", Path("missing.wav")},
                              {"{header}", Path("header.wav")}}) {
        for (auto at = args.find(key); at != std::string::npos; at = args.find(key)) {
            args.replace(at, key.size(), value);
        }
    }
    EXPECT_EQ(Run(kFixture + " " + args), GetParam().status) << Output("err.txt");
    EXPECT_EQ(Output("out.wav"), "previous");
    EXPECT_TRUE(NoTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlexRenderFailures,
    testing::Values(FailureCase{"MissingInput", "-i {missing} -o {out}", 1},
                    FailureCase{"FloatFlac", "-i {in} -o {out}.flac --float", 1},
                    FailureCase{"UnknownExtension", "-i {in} -o {out}.mp3", 1},
                    FailureCase{"NoSuchParameter", "-s Volume=0.5 -i {in} -o {out}", 1},
                    FailureCase{"NoSuchProgram", "-p 9 -i {in} -o {out}", 1},
                    FailureCase{"ValueOutOfRange", "-s 0=1.5 -i {in} -o {out}", 2},
                    FailureCase{"ValueNotANumber", "-s 0=nan -i {in} -o {out}", 2},
                    FailureCase{"ValueInfinite", "-s 'param 1=inf' -i {in} -o {out}", 2},
                    FailureCase{"TailNotANumber", "--tail nan -i {in} -o {out}", 2},
                    FailureCase{"TailNegative", "--tail -1 -i {in} -o {out}", 2},
                    FailureCase{"KeepDelayWithoutFixed", "--keep-delay -i {in} -o {out}", 2},
                    FailureCase{"NoSuchParameterIndex", "-s 4=0.5 -i {in} -o {out}", 1},
                    FailureCase{"HeaderOnlyInput", "-i {header} -o {out}", 1},
                    FailureCase{"OutputWithoutInput", "-o {out}", 2}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

TEST_F(PlexRender, ListShowsCountsFlagsAndUniqueId)
{
    ASSERT_EQ(Run(kFixtures + "fx_no_replacing_one_out.so --list"), 0) << Output("err.txt");
    const std::string listing = Output();
    EXPECT_NE(
        listing.find("fx_no_replacing_one_out: 2 parameters, 1 programs, 2 in / 1 out, unique ID 46784131"),
        std::string::npos)
        << listing;
    EXPECT_NE(listing.find("Flags: editor no, processReplacing no, programs as chunks no"), std::string::npos)
        << listing;
    ASSERT_EQ(Run(kFixtures + "fx_editor.so --list"), 0) << Output("err.txt");
    EXPECT_NE(Output().find("Flags: editor yes, processReplacing yes, programs as chunks no"),
              std::string::npos)
        << Output();
}

TEST_F(PlexRender, AmbiguousParameterNamesListTheCandidates)
{
    const std::string effect = kFixtures + "fx_repeated_names.so";
    ASSERT_EQ(Run(effect + " -s level=0.5 --list"), 1);
    EXPECT_NE(Output("err.txt").find(
                  "'level' is ambiguous; give the index of one of: 0 (Level) 2 (LEVEL) 4 (Level)"),
              std::string::npos)
        << Output("err.txt");
    // A name that fits one parameter and an index still work.
    ASSERT_EQ(Run(effect + " -s 'param 3=0.5' -s 2=0.25 --list"), 0) << Output("err.txt");
    EXPECT_NE(Output().find("Param 3                          0.50 dB"), std::string::npos) << Output();
    EXPECT_NE(Output().find("LEVEL                            0.25 dB"), std::string::npos) << Output();
}

// How the channels meet effects of one input or output, in both block modes, so no dry signal
// reaches the result, and plexrender says so: an effect with one input and one output runs as an
// instance per channel (the stereo image stays), one with one input and two outputs gets the
// channels mixed into it, and the one output of an effect with two inputs feeds both channels.
// The fixtures multiply by 2; the input's right channel is -0.5 times its left.
struct RoutingCase {
    const char* what;
    const char* effect;
    const char* options;
    float leftGain;   // of the left input sample in the left (or only) output channel
    float rightGain;  // of the left input sample in the right output channel
    const char* note;
};

class PlexRenderRouting : public PlexRender, public testing::WithParamInterface<RoutingCase> {};

TEST_P(PlexRenderRouting, ChannelsMeetTheEffectsInputsAndOutputs)
{
    const RoutingCase& c = GetParam();
    WriteInput("in.wav", 3000, 2, 44100, 0.5F);  // right: -0.5 times left
    ASSERT_EQ(
        Run(kFixtures + c.effect + " -i " + Path("in.wav") + " -o " + Path("out.wav") + " " + c.options), 0)
        << Output("err.txt");
    EXPECT_NE(Output("err.txt").find(c.note), std::string::npos) << Output("err.txt");
    SF_INFO info;
    const auto samples = ReadOutput("out.wav", info);
    ASSERT_EQ(info.frames, 3000);
    for (int i = 0; i < 3000; ++i) {
        const float in = static_cast<float>(i % 1000) / 8192.0F;
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(info.channels);
        ASSERT_NEAR(samples[at], c.leftGain * in, 2e-4F) << i;
        if (info.channels == 2) {
            ASSERT_NEAR(samples[at + 1], c.rightGain * in, 2e-4F) << i;
        }
    }
}

constexpr const char* kPerChannel =
    "one input and one output: each channel goes through an instance of its own";
constexpr const char* kFeedsBoth = "one output: it feeds both channels";
constexpr const char* kMixed = "one input: the two channels are mixed into it";

INSTANTIATE_TEST_SUITE_P(
    Effects, PlexRenderRouting,
    testing::Values(
        RoutingCase{"MonoVariable", "fx_mono.so", "", 2.0F, -1.0F, kPerChannel},
        RoutingCase{"MonoFixed", "fx_mono.so", "--fixed", 2.0F, -1.0F, kPerChannel},
        RoutingCase{"MonoToMonoFile", "fx_mono.so", "--fixed --mono", 0.5F, 0.5F, kPerChannel},
        RoutingCase{"OneInTwoOutVariable", "fx_one_in_two_out.so", "-b 100", 0.5F, 0.5F, kMixed},
        RoutingCase{"OneInTwoOutFixed", "fx_one_in_two_out.so", "--fixed", 0.5F, 0.5F, kMixed},
        RoutingCase{"TwoInOneOutVariable", "fx_no_replacing_one_out.so", "-b 100", 2.0F, 2.0F, kFeedsBoth},
        RoutingCase{"TwoInOneOutFixed", "fx_no_replacing_one_out.so", "--fixed", 2.0F, 2.0F, kFeedsBoth},
        RoutingCase{"TwoInOneOutToMonoFile", "fx_no_replacing_one_out.so", "--mono", 2.0F, 2.0F, kFeedsBoth}),
    [](const testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.what); });

// A mono file through an effect with one input and one output keeps a single instance, its output
// on the one channel.
TEST_F(PlexRender, MonoFileThroughAMonoEffect)
{
    WriteInput("mono.wav", 2000, 1);
    ASSERT_EQ(Run(kFixtures + "fx_mono.so -i " + Path("mono.wav") + " -o " + Path("out.wav")), 0)
        << Output("err.txt");
    EXPECT_EQ(Output("err.txt").find("instance"), std::string::npos) << Output("err.txt");
    SF_INFO info;
    const auto samples = ReadOutput("out.wav", info);
    ASSERT_EQ(info.channels, 1);
    ASSERT_EQ(info.frames, 2000);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_NEAR(samples[static_cast<std::size_t>(i)], 2.0F * static_cast<float>(i % 1000) / 8192.0F,
                    2e-4F)
            << i;
    }
}

TEST_F(PlexRender, QuietKeepsTheRoutingNoteToItself)
{
    WriteInput("in.wav", 300);
    ASSERT_EQ(Run(kFixtures + "fx_mono.so -q -i " + Path("in.wav") + " -o " + Path("out.wav")), 0);
    EXPECT_EQ(Output("err.txt"), "");
}

// The effect hears the file's rate before its program and parameters are set: an effect that reads
// the rate only then (as plug-ins built elsewhere may) renders as it should at any rate, and our
// tremolo's 4 Hz is 4 Hz in a 48 kHz file.
TEST_F(PlexRender, TheEffectLearnsTheFilesRateBeforeItsSettings)
{
    for (const char* settings : {"-s 0=0.5", "-p 1", "-p 1 -s 1=0.25"}) {
        WriteInput("in48.wav", 3000, 2, 48000);
        ASSERT_EQ(Run(kFixtures + "fx_latched_rate.so -i " + Path("in48.wav") + " -o " + Path("out.wav") +
                      " " + settings),
                  0)
            << Output("err.txt");
        SF_INFO info;
        const auto samples = ReadOutput("out.wav", info);
        EXPECT_EQ(info.samplerate, 48000);
        ASSERT_EQ(info.frames, 3000);
        EXPECT_NEAR(samples[2 * 999], 2.0F * 999.0F / 8192.0F, 1e-4F) << settings;
        EXPECT_NE(Output("err.txt").find("48000 Hz"), std::string::npos) << Output("err.txt");
    }

    // A full-depth square on a constant signal: one period is 12000 frames at 48 kHz.
    SF_INFO format = {};
    format.samplerate = 48000;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(Path("dc.wav").c_str(), SFM_WRITE, &format);
    ASSERT_NE(file, nullptr);
    const std::vector<float> dc(48000, 0.5F);
    sf_writef_float(file, dc.data(), 48000);
    sf_close(file);
    ASSERT_EQ(Run(std::string(KS_PLUGIN_KSTREMOLO) + " -s Depth=1 -s Tremolo=0.3 --float -i " +
                  Path("dc.wav") + " -o " + Path("out.wav")),
              0)
        << Output("err.txt");
    SF_INFO info;
    const auto samples = ReadOutput("out.wav", info);
    std::vector<int> falls;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] >= 0.25F && samples[i] < 0.25F) {
            falls.push_back(static_cast<int>(i));
        }
    }
    ASSERT_GE(falls.size(), 3U);
    for (std::size_t i = 1; i < falls.size(); ++i) {
        EXPECT_NEAR(falls[i] - falls[i - 1], 12000, 8);
    }
}

// A file cut off after its header renders what could be read, with a warning that says how much;
// one with no audio at all fails (in the failure cases above).
TEST_F(PlexRender, TruncatedInputIsReported)
{
    WriteInput("full.wav", 3000);
    fs::copy_file(Path("full.wav"), Path("cut.wav"));
    fs::resize_file(Path("cut.wav"), 44 + 4 * 1000);  // 1000 of the 3000 frames
    ASSERT_EQ(Run(kFixture + " -i " + Path("cut.wav") + " -o " + Path("out.wav")), 0) << Output("err.txt");
    EXPECT_NE(Output("err.txt").find("warning: " + Path("cut.wav") + " is truncated or damaged"),
              std::string::npos)
        << Output("err.txt");
    EXPECT_NE(Output("err.txt").find("rendered the 1000 frames that could be read"), std::string::npos)
        << Output("err.txt");
    SF_INFO info;
    const auto samples = ReadOutput("out.wav", info);
    EXPECT_EQ(info.frames, 1000);
    EXPECT_NEAR(samples[2 * 999], 2.0F * 999.0F / 8192.0F, 1e-4F);

    // The whole file gives no warning.
    ASSERT_EQ(Run(kFixture + " -i " + Path("full.wav") + " -o " + Path("out.wav")), 0);
    EXPECT_EQ(Output("err.txt").find("warning"), std::string::npos) << Output("err.txt");
}

// Plug-ins built elsewhere: Debian's dpf-plugins-vst. MVerb's output depends on the block size, so
// fixed blocks of 128 frames, once their delay is taken out, must give exactly what calls of 128
// frames give.
TEST_F(PlexRender, DebiansDpfPlugins)
{
    const std::string mverb = "/usr/lib/vst/MVerb-vst.so";
    const std::string freeverb = "/usr/lib/vst/MaFreeverb-vst.so";
    if (!fs::exists(mverb) || !fs::exists(freeverb)) {
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    }
    WriteInput("in.wav", 20000, 2, 44100, 0.5F);  // the channels do not cancel when mixed
    ASSERT_EQ(Run(mverb + " -b 128 --float -i " + Path("in.wav") + " -o " + Path("calls.wav")), 0)
        << Output("err.txt");
    ASSERT_EQ(Run(mverb + " --fixed -b 1000 --float -i " + Path("in.wav") + " -o " + Path("fixed.wav")), 0)
        << Output("err.txt");
    SF_INFO info;
    const auto calls = ReadOutput("calls.wav", info);
    const auto fixed = ReadOutput("fixed.wav", info);
    ASSERT_EQ(calls.size(), 40000U);
    EXPECT_TRUE(calls == fixed);
    ASSERT_EQ(Run(mverb + " -b 1000 --float -i " + Path("in.wav") + " -o " + Path("large.wav")), 0);
    EXPECT_FALSE(ReadOutput("large.wav", info) == calls);  // so the comparison above means something

    // MaFreeverb has one input and one output: each channel of a stereo file goes through an
    // instance of its own, exactly as each channel alone (a mono file) goes through one instance.
    ASSERT_EQ(Run(freeverb + " --fixed --float -i " + Path("in.wav") + " -o " + Path("verb.wav")), 0)
        << Output("err.txt");
    EXPECT_NE(
        Output("err.txt").find("MaFreeverb-vst has one input and one output: each channel goes through an "
                               "instance of its own"),
        std::string::npos)
        << Output("err.txt");
    const auto verb = ReadOutput("verb.wav", info);
    ASSERT_EQ(info.frames, 20000);
    ASSERT_EQ(info.channels, 2);
    WriteInput("left.wav", 20000, 1);
    ASSERT_EQ(Run(freeverb + " --fixed --float -i " + Path("left.wav") + " -o " + Path("verb_left.wav")), 0)
        << Output("err.txt");
    const auto verbLeft = ReadOutput("verb_left.wav", info);
    ASSERT_EQ(verbLeft.size(), 20000U);
    float energy = 0.0F;
    float difference = 0.0F;
    for (std::size_t i = 0; i < 20000; ++i) {
        ASSERT_EQ(verb[2 * i], verbLeft[i]) << i;
        energy += verb[2 * i] * verb[2 * i];
        difference +=
            std::fabs(verb[2 * i] + 2.0F * verb[2 * i + 1]);  // the right input is -0.5 times the left
    }
    EXPECT_GT(energy, 0.0F);
    EXPECT_LT(difference, 1e-3F) << "the right channel went through its own instance";
}

// Preset and bank files as another host writes them: big-endian words, "CcnK" records.
class FxFile {
public:
    FxFile& Text(const char* text)
    {
        bytes.append(text);
        return *this;
    }
    FxFile& Word(std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>(value >> shift));
        }
        return *this;
    }
    FxFile& Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Word(bits);
    }
    FxFile& Zeros(std::size_t count)
    {
        bytes.append(count, '\0');
        return *this;
    }
    FxFile& Name(const char* name)
    {
        std::string field(name);
        field.resize(28, '\0');
        bytes += field;
        return *this;
    }

    std::string bytes;
};

constexpr std::uint32_t kWorkingId = 0x46785777;
constexpr std::uint32_t kChunksId = 0x46784368;

// A parameter preset for fx_working with the four values given.
std::string WorkingPreset(std::uint32_t numParams, float a, float b, float c, float d)
{
    return FxFile()
        .Text("CcnK")
        .Word(64)
        .Text("FxCk")
        .Word(1)
        .Word(kWorkingId)
        .Word(1)
        .Word(numParams)
        .Name("Stored")
        .Float(a)
        .Float(b)
        .Float(c)
        .Float(d)
        .bytes;
}

// A chunk bank for fx_chunks as other hosts write it: "FBCh", 128 reserved bytes, then the chunk
// size and the chunk (which may fall short of that size).
std::string OtherHostsBank(std::uint32_t size, const char* chunk)
{
    return FxFile()
        .Text("CcnK")
        .Word(152 + size + 4)
        .Text("FBCh")
        .Word(2)
        .Word(kChunksId)
        .Word(1)
        .Word(3)
        .Zeros(128)
        .Word(size)
        .Text(chunk)
        .bytes;
}

struct LoadCase {
    const char* what;
    bool chunks;
    bool bank;
    std::string file;
    int status;
    const char* shows;  // in the listing (status 0) or the error output
};

class PlexRenderLoads : public PlexRender, public testing::WithParamInterface<LoadCase> {};

TEST_P(PlexRenderLoads, OtherHostsFilesAndDamagedOnes)
{
    const LoadCase& c = GetParam();
    WriteFile("in.fx", c.file);
    const std::string effect = c.chunks ? kChunkFixture : kFixture;
    // A chunk file is checked by saving the bank again, in our own layout.
    const std::string save = c.chunks ? " --save-fxb " + Path("own.fxb") : "";
    ASSERT_EQ(Run(effect + (c.bank ? " --load-fxb " : " --load-fxp ") + Path("in.fx") + " --list" + save),
              c.status)
        << Output("err.txt");
    const std::string shown = c.status == 0 ? Output() + Output("own.fxb") : Output("err.txt");
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists(Path("own.fxb"))) << "a refused file stops the run before saving";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlexRenderLoads,
    testing::Values(LoadCase{"ValuesLimited", false, false, WorkingPreset(4, 1e30F, -2.0F, 0.5F, 0.25F), 0,
                             "Param 0                          1.00 dB       (1.000000)\n"
                             "    1  Param 1                          0.00 dB       (0.000000)"},
                    LoadCase{"NotANumberRefused", false, false,
                             WorkingPreset(4, 0.5F, std::numeric_limits<float>::quiet_NaN(), 0.5F, 0.5F), 1,
                             "not a valid VST Preset file (#2)"},
                    LoadCase{"InfinityRefused", false, false,
                             WorkingPreset(4, std::numeric_limits<float>::infinity(), 0.5F, 0.5F, 0.5F), 1,
                             "not a valid VST Preset file (#2)"},
                    LoadCase{"NegativeParameterCountRefused", false, false,
                             WorkingPreset(0xFFFFFFFFu, 0, 0, 0, 0), 1, "not a valid VST Preset file (#2)"},
                    LoadCase{"NegativeProgramCountRefused", false, true,
                             FxFile()
                                 .Text("CcnK")
                                 .Word(148)
                                 .Text("FxBk")
                                 .Word(1)
                                 .Word(kWorkingId)
                                 .Word(1)
                                 .Word(0x80000000u)
                                 .Zeros(128)
                                 .bytes,
                             1, "not a valid VST Bank file"},
                    LoadCase{"OtherHostsChunkPreset", true, false,
                             FxFile()
                                 .Text("CcnK")
                                 .Word(60)
                                 .Text("FPCh")
                                 .Word(1)
                                 .Word(kChunksId)
                                 .Word(1)
                                 .Word(4)
                                 .Name("From elsewhere")
                                 .Word(8)
                                 .Text("ELSEWHER")
                                 .bytes,
                             0, "*  0  From elsewhere"},
                    LoadCase{"OtherHostsChunkBank", true, true, OtherHostsBank(14, "NAMES:Up,Down,"), 0,
                             "NAMES:Up,Down,"},
                    LoadCase{"OtherHostsChunkBankRenames", true, true, OtherHostsBank(14, "NAMES:Up,Down,"),
                             0, "   1  Down"},
                    LoadCase{"OtherHostsChunkBankCutShort", true, true, OtherHostsBank(14, "NAMES"), 1,
                             "not a valid VST Bank file"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.what); });

TEST_F(PlexRender, AFailedSaveKeepsTheExistingFile)
{
    WriteFile("bank.fxb", "previous");
    // Files may grow to 512 bytes; a write beyond fails (with SIGXFSZ ignored) as on a full disk.
    const std::string command = "trap \"\" XFSZ; ulimit -f 1; exec " + kTool + " " + KS_PLUGIN_KSTREMOLO +
                                " --save-fxb " + Path("bank.fxb") + " 2> " + Path("err.txt");
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Output("err.txt").find("cannot write " + Path("bank.fxb")), std::string::npos)
        << Output("err.txt");
    EXPECT_EQ(Output("bank.fxb"), "previous");
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(PlexRender, ASaveReplacesAFileCompletelyAndKeepsLinks)
{
    WriteFile("real.fxp", std::string(500, 'x'));
    fs::create_symlink(Path("real.fxp"), Path("link.fxp"));
    ASSERT_EQ(Run(kFixture + " --save-fxp " + Path("link.fxp") + " --save-fxb " + Path("new.fxb")), 0)
        << Output("err.txt");
    EXPECT_TRUE(fs::is_symlink(Path("link.fxp")));
    EXPECT_EQ(fs::file_size(Path("real.fxp")), 72U);
    EXPECT_EQ(fs::file_size(Path("new.fxb")), 156U + 3U * 72U);
    struct stat info = {};
    ASSERT_EQ(stat(Path("new.fxb").c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the usual permissions, not the temporary file's";
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(PlexRender, SavesToWhatIsNotAFileNeverRemoveIt)
{
    // A link to the full device: written in place, the write fails, and neither link nor device goes.
    fs::create_symlink("/dev/full", Path("full.fxp"));
    fs::create_directory(Path("folder.fxp"));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"full.fxp", "cannot write "}, {"folder.fxp", "cannot create "}, {"missing/a.fxp", "cannot create "}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run(kFixture + " --save-fxp " + Path(c.name)), 1) << c.name;
        EXPECT_NE(Output("err.txt").find(c.error + Path(c.name)), std::string::npos) << Output("err.txt");
    }
    // A pipe takes the file as it is written.
    const std::string piped = kTool + " " + kFixture + " --save-fxp /dev/stdout | cat > " + Path("piped.fxp");
    EXPECT_EQ(std::system(piped.c_str()), 0);
    EXPECT_EQ(fs::file_size(Path("piped.fxp")), 72U);
    EXPECT_TRUE(fs::is_symlink(Path("full.fxp")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(Path("folder.fxp")));
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(PlexRender, UnloadableEffectFails)
{
    EXPECT_EQ(Run(Path("none.so") + " --list"), 1);
    // Our message, then the loader's own reason.
    const std::string error = Output("err.txt");
    const std::string ours = "plexrender: cannot load the effect " + Path("none.so") + ": ";
    EXPECT_EQ(error.rfind(ours, 0), 0U) << error;
    EXPECT_NE(error.find("cannot open shared object file", ours.size()), std::string::npos) << error;
}

TEST_F(PlexRender, BareFileNameIsTheFileInTheCurrentFolder)
{
    EXPECT_EQ(Run("fx_working.so --list", KS_FIXTURE_DIR), 0) << Output("err.txt");
    EXPECT_EQ(Run("fx_working.so --list", dir.string()), 1) << "not looked for on the library path";
}

}  // namespace
