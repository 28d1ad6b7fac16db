// The five effects in a current VST 2 host: Debian's Ardour 7, driven headless through its Lua
// session tool (ardour7-lua) with the dummy audio backend. Everything Ardour reads or writes lives
// in the test's own folder: configuration, plug-in cache (filled by Ardour's own VST scanner),
// session and exports; nothing of the user's is touched.
//
// Checked: maker, category, automation, toggles and program names as Ardour shows them; an
// automation lane written in Ardour (the tremolo's depth from 0 to 1) against plexrender renders
// at its two ends; and Debian's ZamTube and ZamDelay (one input, one output) on a stereo track
// against plexrender's one instance per channel, bit for bit.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kArdourLua = "/usr/bin/ardour7-lua";
constexpr const char* kScanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr const char* kZamFolder = "/usr/lib/vst";
constexpr int kCycle = 1024;  // the dummy backend's cycle, and plexrender's block here

// The export format and preset the sessions use: 32-bit float WAV at the session's rate, nothing
// done to the samples.
constexpr const char* kExportFormat = R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Host test float WAV" id="6b0c1a52-6c0e-4d57-9a51-5e1d2f6f0a01" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
)";
constexpr const char* kExportPreset = R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6b0c1a52-6c0e-4d57-9a51-5e1d2f6f0a02" name="Host test float WAV">
  <ExportFormat id="6b0c1a52-6c0e-4d57-9a51-5e1d2f6f0a01"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)";

struct OurEffect {
    const char* name;
    const char* path;
    const char* maker;
    int numParams;
    std::set<int> toggles;
    const char* programName;
    int numPrograms;
};

const std::vector<OurEffect>& OurEffects()
{
    static const std::vector<OurEffect> effects = {
        {"KSTremolo", KS_PLUGIN_KSTREMOLO, "Kestrin", 4, {3}, "Init", 16},
        {"KSLoFi", KS_PLUGIN_KSLOFI, "Kestrin", 3, {2}, "Init", 16},
        {"KSOverdrive", KS_PLUGIN_KSOVERDRIVE, "Kestrin", 3, {}, "Init", 16},
        {"Caromel", KS_PLUGIN_CAROMEL, "Quorvex", 15, {}, "Default", 2},
        {"Vorlune", KS_PLUGIN_VORLUNE, "Quorvex", 4, {}, "Default", 2},
    };
    return effects;
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct Audio {
    int channels = 0;
    std::vector<std::vector<float>> samples;  // per channel
};

Audio ReadAudio(const fs::path& path)
{
    Audio audio;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) {
        return audio;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.channels = info.channels;
    audio.samples.assign(static_cast<std::size_t>(info.channels), {});
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        audio.samples[i % static_cast<std::size_t>(info.channels)].push_back(interleaved[i]);
    }
    return audio;
}

// Writes audio as 32-bit float WAV at 48 kHz, after `silence` frames of silence.
void WriteAudio(const fs::path& path, const Audio& audio, int silence)
{
    SF_INFO info = {};
    info.samplerate = 48000;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    const std::size_t frames = audio.samples[0].size();
    std::vector<float> interleaved(static_cast<std::size_t>(silence + static_cast<int>(frames)) *
                                   static_cast<std::size_t>(audio.channels));
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(audio.channels); ++c) {
            interleaved[(static_cast<std::size_t>(silence) + i) * static_cast<std::size_t>(audio.channels) +
                        c] = audio.samples[c][i];
        }
    }
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / audio.channels);
    sf_close(file);
}

// True when b, from frame `offset` on, holds exactly a's samples in [from, to) on every channel.
bool SameSamples(const Audio& a, const Audio& b, std::size_t offset, std::size_t from, std::size_t to)
{
    if (a.channels != b.channels || a.channels == 0) {
        return false;
    }
    for (std::size_t c = 0; c < a.samples.size(); ++c) {
        if (a.samples[c].size() < to || b.samples[c].size() < offset + to) {
            return false;
        }
        for (std::size_t i = from; i < to; ++i) {
            if (a.samples[c][i] != b.samples[c][offset + i]) {
                return false;
            }
        }
    }
    return true;
}

class ArdourHost : public testing::Test {
protected:
    // A session runs in a few seconds; one still running after kSessionSeconds has hung, and
    // timeout(1) ends it with kTimedOut.
    static constexpr int kSessionSeconds = 90;
    static constexpr int kTimedOut = 124;

    static void SetUpTestSuite()
    {
        if (!fs::exists(kArdourLua) || !fs::exists(kScanner)) {
            return;  // each test fails with the reason
        }
        std::string base = testing::TempDir() + "ardour_host_XXXXXX";
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root = base;
        const fs::path config = root / "config" / "ardour7";
        // Ardour's own configuration: its plug-in folders are ours alone, it reads the plug-in cache
        // at start, and an export starts at once (no pre-roll of plug-ins).
        WriteText(config / "config", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                                     "    <Option name=\"plugin-path-lxvst\" value=\"" +
                                         (root / "vst").string() +
                                         "\"/>\n"
                                         "    <Option name=\"plugin-path-vst\" value=\"" +
                                         (root / "novst").string() +
                                         "\"/>\n"
                                         "    <Option name=\"discover-plugins-on-start\" value=\"1\"/>\n"
                                         "    <Option name=\"export-preroll\" value=\"0\"/>\n"
                                         "  </Config>\n</Ardour>\n");
        WriteText(config / "export" / "hosttest.format", kExportFormat);
        WriteText(config / "export" / "hosttest.preset", kExportPreset);
        fs::create_directories(config / "scripts");
        fs::copy_file(fs::path(KS_ARDOUR_DIR) / "ks_test_signal.lua",
                      config / "scripts" / "ks_test_signal.lua");
        fs::create_directories(root / "home");

        // The plug-ins, older than the cache the scanner writes next, so Ardour takes the cache.
        fs::create_directories(root / "vst");
        std::string scan = std::string("env LD_LIBRARY_PATH=/usr/lib/ardour7 ") + kScanner + " -q -f";
        const auto add = [&](const fs::path& from, const std::string& name) {
            const fs::path to = root / "vst" / name;
            fs::copy_file(from, to);
            utimbuf old{946684800, 946684800};  // 2000-01-01
            utime(to.c_str(), &old);
            scan += " " + to.string();
        };
        for (const OurEffect& effect : OurEffects()) {
            add(effect.path, std::string(effect.name) + ".so");
        }
        for (const char* zam : {"ZamTube", "ZamDelay"}) {
            const fs::path from = fs::path(kZamFolder) / (std::string(zam) + "-vst.so");
            if (fs::exists(from)) {
                add(from, std::string(zam) + "-vst.so");
            }
        }
        ASSERT_EQ(Shell(scan + " > " + (root / "scan.log").string() + " 2>&1"), 0) << Log("scan.log");
    }

    static void TearDownTestSuite()
    {
        if (!root.empty() && std::getenv("KS_KEEP_ARDOUR") == nullptr) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kArdourLua) && fs::exists(kScanner))
            << "Debian's ardour is missing: run scripts/install-deps.sh";
        ASSERT_FALSE(root.empty());
    }

    // Runs command with Ardour's folders (and HOME) in the test's folder.
    static int Shell(const std::string& command)
    {
        const std::string env = "env HOME=" + (root / "home").string() +
                                " XDG_CONFIG_HOME=" + (root / "config").string() +
                                " XDG_CACHE_HOME=" + (root / "cache").string() +
                                " XDG_DATA_HOME=" + (root / "data").string() + " ";
        return std::system((env + "timeout " + std::to_string(kSessionSeconds) + " " + command).c_str());
    }

    static std::string Log(const std::string& name)
    {
        std::ifstream in(root / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the session script (MODE SESSION ...); its output goes to log. Debian's Ardour 7.3 now
    // and then corrupts its own heap around a headless export and dies of a signal, or hangs (seen
    // in a session without any plug-in, exporting the dry signal), with no VST plug-in in the
    // session as well (see the README). A session that died or hung after printing `done` (its
    // export complete) counts as run; one that died or hung before is run again from scratch, up
    // to five times. The test says so on its output either way.
    static int Session(const std::string& arguments, const std::string& log, const std::string& done = "")
    {
        const std::string command = std::string(kArdourLua) + " " +
                                    (fs::path(KS_ARDOUR_DIR) / "ardour_session.lua").string() + " " +
                                    arguments + " > " + (root / log).string() + " 2>&1";
        int status = 0;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            status = Shell(command);
            if (!WIFEXITED(status)) {
                return status;
            }
            const int code = WEXITSTATUS(status);
            const bool hung = code == kTimedOut;
            if (code <= 128 && !hung) {
                return status;
            }
            const std::string how = hung ? "hung for " + std::to_string(kSessionSeconds) + " s"
                                         : "died of signal " + std::to_string(code - 128);
            if (!done.empty() && Log(log).find(done + "\n") != std::string::npos) {
                std::printf("ardour_host_test: Ardour %s in %s after \"%s\"\n", how.c_str(), log.c_str(),
                            done.c_str());
                return 0;
            }
            std::printf("ardour_host_test: Ardour %s in %s; running it again\n", how.c_str(), log.c_str());
            std::fflush(stdout);
            std::istringstream words(arguments);
            std::string mode;
            std::string session;
            words >> mode >> session;
            if (mode != "export-wet") {
                std::error_code ignored;
                fs::remove_all(session, ignored);  // created anew
            }
        }
        return status;
    }

    static int PlexRender(const std::string& arguments)
    {
        return std::system((std::string(KS_PLEXRENDER) + " -q --float -b " + std::to_string(kCycle) + " " +
                            arguments + " > " + (root / "plexrender.log").string() + " 2>&1")
                               .c_str());
    }

    // Exports the test signal through plugin in a fresh session: dry.wav and wet.wav in a folder
    // named after the case.
    static fs::path Export(const std::string& what, const std::string& plugin, int frames,
                           const std::string& automation = "")
    {
        const fs::path folder = root / what;
        fs::create_directories(folder);
        const std::string session = (root / ("session_" + what)).string();
        EXPECT_EQ(Session("export-dry " + session + " " + folder.string() + " " + std::to_string(frames),
                          what + ".log", "exported dry"),
                  0)
            << Log(what + ".log");
        EXPECT_EQ(Session("export-wet " + session + " " + folder.string() + " " + plugin + " " +
                              std::to_string(frames) + " " + automation,
                          what + "_wet.log", "exported wet"),
                  0)
            << Log(what + "_wet.log");
        return folder;
    }

    // The number of silent cycles Ardour ran the plug-in for before its export started: the k for
    // which plexrender, given k cycles of silence before the dry export, renders exactly the wet
    // one in frames [from, to) (to 0: up to the end). -1 when no k up to 64 does.
    static int MatchingLeadIn(const fs::path& folder, const std::string& effect, const std::string& settings,
                              std::size_t from, std::size_t to = 0)
    {
        const Audio dry = ReadAudio(folder / "dry.wav");
        const Audio wet = ReadAudio(folder / "wet.wav");
        if (dry.channels != 2 || wet.channels != 2) {
            return -1;
        }
        for (int k = 0; k <= 64; ++k) {
            WriteAudio(folder / "lead_in.wav", dry, k * kCycle);
            if (PlexRender(effect + " " + settings + " -i " + (folder / "lead_in.wav").string() + " -o " +
                           (folder / "rendered.wav").string()) != 0) {
                ADD_FAILURE() << Log("plexrender.log");
                return -1;
            }
            const Audio rendered = ReadAudio(folder / "rendered.wav");
            if (SameSamples(wet, rendered, static_cast<std::size_t>(k * kCycle), from,
                            to != 0 ? to : wet.samples[0].size())) {
                return k;
            }
        }
        return -1;
    }

    static inline fs::path root;
};

struct ReportLine {
    std::vector<std::string> fields;
};

std::vector<std::vector<std::string>> ReadReport(const fs::path& path)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) {
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

TEST_F(ArdourHost, ShowsOurMakerCategoryProgramsTogglesAndAutomation)
{
    std::string arguments =
        "describe " + (root / "session_describe").string() + " " + (root / "report.txt").string();
    for (const OurEffect& effect : OurEffects()) {
        arguments += std::string(" ") + effect.name;
    }
    ASSERT_EQ(Session(arguments, "describe.log"), 0) << Log("describe.log");
    const auto report = ReadReport(root / "report.txt");

    for (const OurEffect& effect : OurEffects()) {
        SCOPED_TRACE(effect.name);
        int plugins = 0;
        std::vector<int> params;
        std::vector<std::string> presets;
        for (const auto& line : report) {
            if (line.size() < 2 || line[1] != effect.name) {
                continue;
            }
            if (line[0] == "plugin") {
                ASSERT_EQ(line.size(), 5U);
                ++plugins;
                EXPECT_EQ(line[2], effect.maker);
                EXPECT_EQ(line[3], "Effect");
                EXPECT_EQ(line[4], "1") << "one instance of a stereo effect on a stereo track";
            } else if (line[0] == "param") {
                ASSERT_EQ(line.size(), 8U);
                const int index = std::stoi(line[2]);
                params.push_back(index);
                EXPECT_EQ(line[5], "true")
                    << "parameter " << index << " (" << line[3] << ") cannot be automated";
                EXPECT_EQ(line[4], effect.toggles.count(index) != 0 ? "true" : "false")
                    << "parameter " << index << " (" << line[3] << ")";
                EXPECT_EQ(std::stod(line[6]), 0.0) << "parameter " << index;
                EXPECT_EQ(std::stod(line[7]), 1.0) << "parameter " << index << ": never beyond 1.0";
            } else if (line[0] == "preset") {
                ASSERT_EQ(line.size(), 4U);
                presets.push_back(line[3]);
            }
        }
        EXPECT_EQ(plugins, 1);
        EXPECT_EQ(static_cast<int>(params.size()), effect.numParams);
        // Ardour lists programs as "number - name": the names are the effect's own.
        ASSERT_EQ(static_cast<int>(presets.size()), effect.numPrograms);
        for (int p = 0; p < effect.numPrograms; ++p) {
            EXPECT_EQ(presets[static_cast<std::size_t>(p)], std::to_string(p) + " - " + effect.programName);
        }
    }
}

// The tremolo's depth automated in Ardour from 0 (the first second) to 1 (from one cycle later):
// up to the ramp the export is the dry signal itself, after it exactly what plexrender renders
// with depth 1, once the LFO has run as long as in Ardour.
TEST_F(ArdourHost, AnAutomationLaneDrivesTheTremolosDepth)
{
    constexpr int kRampStart = 48 * kCycle;
    constexpr int kRampEnd = 49 * kCycle;
    constexpr int kFrames = 96000;
    const fs::path folder = Export("tremolo", "KSTremolo", kFrames,
                                   "1 0=0 " + std::to_string(kRampStart) + "=0 " + std::to_string(kRampEnd) +
                                       "=1 " + std::to_string(kFrames) + "=1");
    const Audio dry = ReadAudio(folder / "dry.wav");
    const Audio wet = ReadAudio(folder / "wet.wav");
    ASSERT_EQ(wet.channels, 2);
    ASSERT_EQ(wet.samples[0].size(), static_cast<std::size_t>(kFrames));
    EXPECT_TRUE(SameSamples(dry, wet, 0, 0, kRampStart)) << "depth 0 leaves the signal as it is";
    EXPECT_FALSE(SameSamples(dry, wet, 0, kRampEnd, kFrames)) << "depth 1 changes it";

    const std::string effect = (root / "vst" / "KSTremolo.so").string();
    EXPECT_GE(MatchingLeadIn(folder, effect, "-s Depth=0", 0, kRampStart), 0)
        << "plexrender at depth 0 is the dry signal";
    const int leadIn = MatchingLeadIn(folder, effect, "-s Depth=1", kRampEnd + kCycle);
    EXPECT_GE(leadIn, 0) << "after the ramp, Ardour's export is plexrender's render at depth 1";
    RecordProperty("ardour_lead_in_cycles", leadIn);
}

// Debian's ZamTube and ZamDelay have one input and one output: Ardour runs an instance per
// channel of a stereo track, and so does plexrender, bit for bit.
TEST_F(ArdourHost, OneChannelEffectsOnAStereoTrackAsInPlexrender)
{
    for (const char* zam : {"ZamTube", "ZamDelay"}) {
        SCOPED_TRACE(zam);
        const fs::path plugin = root / "vst" / (std::string(zam) + "-vst.so");
        ASSERT_TRUE(fs::exists(plugin)) << "Debian's zam-plugins is missing: run scripts/install-deps.sh";
        const fs::path folder = Export(zam, zam, 96000);
        EXPECT_NE(Log(std::string(zam) + "_wet.log").find("instances=2"), std::string::npos)
            << Log(std::string(zam) + "_wet.log");
        const Audio dry = ReadAudio(folder / "dry.wav");
        ASSERT_EQ(dry.channels, 2);
        EXPECT_FALSE(SameSamples(dry, ReadAudio(folder / "wet.wav"), 0, 0, 96000))
            << "the effect did something";
        const int leadIn = MatchingLeadIn(folder, plugin.string(), "", 0);
        EXPECT_GE(leadIn, 0) << "no lead-in makes plexrender's render Ardour's export";
        RecordProperty(std::string(zam) + "_lead_in_cycles", leadIn);
    }
}

}  // namespace
