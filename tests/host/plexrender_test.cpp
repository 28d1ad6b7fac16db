// plexrender run as a program: rendering through the doubling fixture in both block modes, mono and
// stereo, 16-bit and float, parameters by index and name, preset and bank files it wrote read back
// by it, and failures that leave no output file behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTool = KS_PLEXRENDER;
const std::string kFixture = std::string(KS_FIXTURE_DIR) + "/fx_working.so";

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

    // A stereo 16-bit WAV of frames frames: left i/8192 (wrapping), right its negative.
    void WriteInput(const char* name, int frames, int channels = 2)
    {
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples;
        for (int i = 0; i < frames; ++i) {
            const float value = static_cast<float>(i % 1000) / 8192.0F;
            samples.push_back(value);
            if (channels == 2) {
                samples.push_back(-value);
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
    EXPECT_TRUE(NoTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlexRenderModes,
    testing::Values(RenderCase{"VariableStereo16", "", "out.wav", 2, SF_FORMAT_PCM_16, 0},
                    RenderCase{"VariableOddBlocks", "-b 77", "out.aiff", 2, SF_FORMAT_PCM_16, 0},
                    RenderCase{"FixedStereoFloat", "--fixed --float", "out.wav", 2, SF_FORMAT_FLOAT, 128},
                    RenderCase{"FixedMonoFlac", "--fixed --mono -b 100", "out.flac", 1, SF_FORMAT_PCM_16,
                               128}),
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
    std::string args = GetParam().args;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", Path("in.wav")},
                              {"{out}", Path("out.wav")},
                              {"{missing}", Path("missing.wav")}}) {
        for (auto at = args.find(key); at != std::string::npos; at = args.find(key)) {
            args.replace(at, key.size(), value);
        }
    }
    EXPECT_EQ(Run(kFixture + " " + args), GetParam().status) << Output("err.txt");
    EXPECT_EQ(Output("out.wav"), "previous");
    EXPECT_TRUE(NoTemporaryFiles());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlexRenderFailures,
                         testing::Values(FailureCase{"MissingInput", "-i {missing} -o {out}", 1},
                                         FailureCase{"FloatFlac", "-i {in} -o {out}.flac --float", 1},
                                         FailureCase{"UnknownExtension", "-i {in} -o {out}.mp3", 1},
                                         FailureCase{"NoSuchParameter", "-s Volume=0.5 -i {in} -o {out}", 1},
                                         FailureCase{"NoSuchProgram", "-p 9 -i {in} -o {out}", 1},
                                         FailureCase{"ValueOutOfRange", "-s 0=1.5 -i {in} -o {out}", 2},
                                         FailureCase{"OutputWithoutInput", "-o {out}", 2}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.what);
                         });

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
