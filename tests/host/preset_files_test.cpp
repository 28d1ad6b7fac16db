// Preset (.fxp) and bank (.fxb) files: byte-exact layouts in parameter and chunk form, round
// trips, every message, files cut short, absurd chunk sizes and counts beyond the effect's own,
// values that are not numbers or out of range, careless chunk reports, and the chunk files other
// hosts write.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_test_support.h"

using hosttest::FixturePath;
using plex::VstHost;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr const char* kNotPreset1 = "The effect file you tried to load is not a valid VST Preset file (#1).";
constexpr const char* kNotPreset2 = "The effect file you tried to load is not a valid VST Preset file (#2).";
constexpr const char* kNotBank = "The effect file you tried to load is not a valid VST Bank file.";
constexpr const char* kWrongPlugin = "The effect file you tried to load is not for this plug-in.";

// A file in the test's temporary folder, removed when the object goes away.
class TempFile {
public:
    // The shared atomic counter gives every TempFile in the process its own file name, even across
    // threads.
    TempFile()
    {
        static std::atomic<int> counter{0};
        path = testing::TempDir() + "plex_host_" + std::to_string(counter.fetch_add(1)) + ".bin";
    }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // An unreadable or missing file gives an empty vector rather than a failure.
    Bytes Read() const
    {
        Bytes bytes;
        if (std::FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr) {
            for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
                bytes.push_back(static_cast<unsigned char>(c));
            }
            std::fclose(f);
        }
        return bytes;
    }
    void Write(const Bytes& bytes) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // ASSERT_NE returns from this void function on failure, so nothing is written or closed
        // when the open fails.
        ASSERT_NE(f, nullptr);
        // An empty vector still leaves a zero-length file, which the cut tests load.
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        }
        std::fclose(f);
    }

    std::string path;
};

// Runs one of the host's file operations on a stream of the file, opened "rb" or "wb".
template <typename Operation> void WithStream(const TempFile& file, const char* mode, Operation operation)
{
    std::FILE* stream = std::fopen(file.path.c_str(), mode);
    // On a failed open the assertion returns early and the operation is never run, so it never
    // sees a null stream.
    ASSERT_NE(stream, nullptr);
    operation(stream);
    std::fclose(stream);
}

// The host writes through a real stream into a temporary file whose bytes are read back before the
// file is removed at the end of this call.
Bytes Save(VstHost& host, void (VstHost::*save)(std::FILE*))
{
    TempFile file;
    WithStream(file, "wb", [&](std::FILE* stream) { (host.*save)(stream); });
    return file.Read();
}

// The bytes are written and the file closed first, so the host reads the whole file through a
// fresh "rb" stream.
void Load(VstHost& host, void (VstHost::*load)(std::FILE*), const Bytes& bytes)
{
    TempFile file;
    file.Write(bytes);
    WithStream(file, "rb", [&](std::FILE* stream) { (host.*load)(stream); });
}

// Files store integers most significant byte first: bytes 00 00 00 40 read as 64.
std::int32_t BigEndianAt(const Bytes& bytes, std::size_t offset)
{
    return static_cast<std::int32_t>((std::uint32_t{bytes[offset]} << 24) |
                                     (std::uint32_t{bytes[offset + 1]} << 16) |
                                     (std::uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3]);
}

// The big-endian word is reinterpreted bit for bit as a float, so bytes 3E 80 00 00 give 0.25.
float FloatAt(const Bytes& bytes, std::size_t offset)
{
    const std::int32_t bits = BigEndianAt(bytes, offset);
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of BigEndianAt, used to patch counts, sizes and float bits into saved files in
// place.
void PutBigEndian(Bytes& bytes, std::size_t offset, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    bytes[offset] = static_cast<unsigned char>(v >> 24);
    bytes[offset + 1] = static_cast<unsigned char>(v >> 16);
    bytes[offset + 2] = static_cast<unsigned char>(v >> 8);
    bytes[offset + 3] = static_cast<unsigned char>(v);
}

// Embedded NUL bytes are kept, so a name field can be compared together with the stale bytes after
// its terminator.
std::string Text(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

struct Loaded {
    VstHost host;
    explicit Loaded(const std::string& path) : host(nullptr, false)
    {
        // The probe is reset before loading, so counts and recorded chunk values start from this
        // effect's load.
        hosttest::FreshProbe();
        host.LoadPlugin(path.c_str());
        EXPECT_TRUE(host.HasEffect());
    }
    explicit Loaded(const char* fixtureName) : Loaded(FixturePath(fixtureName)) {}

    std::string Name(std::int32_t program)
    {
        char text[64] = {};
        host.GetProgramName(program, text);
        return text;
    }
    void Rename(const char* name)
    {
        std::string copy(name);
        // SetProgramName gets a writable copy rather than the caller's literal; the current
        // program is renamed.
        host.SetProgramName(host.GetProgram(), copy.data());
    }
    // Reads the current program only; Programs selects each program in turn to read them all.
    std::vector<float> Values()
    {
        std::vector<float> values;
        for (std::int32_t i = 0; i < host.GetParameterCount(); ++i) {
            values.push_back(host.GetParameter(i));
        }
        return values;
    }
    // Every program's name and values; the current program stays selected.
    std::vector<std::pair<std::string, std::vector<float>>> Programs()
    {
        std::vector<std::pair<std::string, std::vector<float>>> programs;
        const std::int32_t current = host.GetProgram();
        for (std::int32_t p = 0; p < host.GetProgramCount(); ++p) {
            host.SetProgram(p);
            programs.emplace_back(Name(p), Values());
        }
        host.SetProgram(current);
        return programs;
    }
    // Parameter i gets base + i * 0.125, so base 0.25 on four parameters gives 0.25, 0.375, 0.5,
    // 0.625.
    void SetValues(float base)
    {
        for (std::int32_t i = 0; i < host.GetParameterCount(); ++i) {
            host.SetParameter(i, base + static_cast<float>(i) * 0.125F);
        }
    }
};

// --- Layouts --------------------------------------------------------------------------------

TEST(PresetLayout, ParameterPreset)
{
    Loaded fx("fx_working");
    fx.host.SetProgram(1);
    fx.Rename("Warm");
    fx.SetValues(0.25F);
    const Bytes bytes = Save(fx.host, &VstHost::SavePreset);
    // 56 header bytes plus four 4-byte values make 72; the size field at offset 4 counts what
    // follows it, 72 - 8 = 64.
    ASSERT_EQ(bytes.size(), 72U);
    EXPECT_EQ(Text(bytes, 0, 4), "CcnK");
    EXPECT_EQ(BigEndianAt(bytes, 4), 64);
    EXPECT_EQ(Text(bytes, 8, 4), "FxCk");
    EXPECT_EQ(BigEndianAt(bytes, 12), 1);
    EXPECT_EQ(Text(bytes, 16, 4), "FxWw");  // the unique ID, most significant byte first
    EXPECT_EQ(BigEndianAt(bytes, 20), 1);
    EXPECT_EQ(BigEndianAt(bytes, 24), 4);
    // The name buffer's first 28 bytes: the new name over the load-time "Fixture 1".
    EXPECT_EQ(Text(bytes, 28, 10), std::string("Warm\0re 1\0", 10));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FloatAt(bytes, 56 + 4 * static_cast<std::size_t>(i)),
                  0.25F + static_cast<float>(i) * 0.125F);
    }
    EXPECT_EQ(Bytes(bytes.begin() + 56, bytes.begin() + 60), (Bytes{0x3E, 0x80, 0x00, 0x00}));  // 0.25
}

TEST(PresetLayout, ParameterBankOfSixteenPrograms)
{
    Loaded fx(hosttest::NativePath(KS_PLUGIN_KSTREMOLO));
    fx.host.SetProgram(5);
    const Bytes bytes = Save(fx.host, &VstHost::SaveBank);
    // 156 bank header bytes plus sixteen 72-byte preset records make 1308; the size field holds
    // 1308 - 8 = 1300.
    ASSERT_EQ(bytes.size(), 1308U);
    EXPECT_EQ(Text(bytes, 0, 4), "CcnK");
    EXPECT_EQ(BigEndianAt(bytes, 4), 1300);
    EXPECT_EQ(Text(bytes, 8, 4), "FxCh");
    EXPECT_EQ(Text(bytes, 16, 4), "rTSK");
    EXPECT_EQ(BigEndianAt(bytes, 24), 16);
    // The 128 bytes between the bank header and the first record are written as zeros.
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 156), Bytes(128, 0));
    for (std::size_t program = 0; program < 16; ++program) {
        const std::size_t record = 156 + program * 72;
        EXPECT_EQ(Text(bytes, record, 4), "CcnK");
        EXPECT_EQ(BigEndianAt(bytes, record + 4), 64);
        EXPECT_EQ(Text(bytes, record + 8, 4), "FxCk");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[record + 28])),
                  fx.Name(static_cast<std::int32_t>(program)));
    }
    // Saving a bank walks every program but leaves the one selected before the save selected
    // again.
    EXPECT_EQ(fx.host.GetProgram(), 5);
}

TEST(PresetLayout, ChunkPresetAndBank)
{
    Loaded fx("fx_chunks");
    const Bytes preset = Save(fx.host, &VstHost::SavePreset);
    // A chunk preset is the 56-byte header, a 4-byte chunk size at offset 56 and the 9-byte chunk:
    // 69 bytes, size field 61.
    ASSERT_EQ(preset.size(), 69U);
    EXPECT_EQ(BigEndianAt(preset, 4), 61);
    EXPECT_EQ(Text(preset, 8, 4), "FxCk");
    EXPECT_EQ(BigEndianAt(preset, 24), 4);
    EXPECT_EQ(BigEndianAt(preset, 56), 9);
    EXPECT_EQ(Text(preset, 60, 6), "PRESET");

    const Bytes bank = Save(fx.host, &VstHost::SaveBank);
    // The chunk bank keeps 28 zero bytes before its chunk size, also at offset 56: 56 + 4 + 13 =
    // 73, size field 65.
    ASSERT_EQ(bank.size(), 73U);
    EXPECT_EQ(BigEndianAt(bank, 4), 65);
    EXPECT_EQ(Text(bank, 8, 4), "FxCh");
    EXPECT_EQ(BigEndianAt(bank, 24), 3);
    EXPECT_EQ(Bytes(bank.begin() + 28, bank.begin() + 56), Bytes(28, 0));
    EXPECT_EQ(BigEndianAt(bank, 56), 13);
    EXPECT_EQ(Text(bank, 60, 4), "BANK");
}

// --- Round trips ------------------------------------------------------------------------------

TEST(PresetRoundTrip, ParameterPresetRestoresNameAndValues)
{
    Loaded fx("fx_working");
    fx.Rename("Keeper");
    fx.SetValues(0.5F);
    const Bytes bytes = Save(fx.host, &VstHost::SavePreset);
    const auto saved = fx.Values();
    fx.Rename("Other");
    fx.SetValues(0.0F);
    Load(fx.host, &VstHost::LoadPreset, bytes);
    EXPECT_EQ(fx.Values(), saved);
    EXPECT_EQ(fx.Name(0), "Keeper");
    // Saving again after the load gives the same bytes, so nothing was lost or reordered by the
    // round trip.
    EXPECT_EQ(Save(fx.host, &VstHost::SavePreset), bytes);
}

TEST(PresetRoundTrip, ParameterBankRestoresEveryProgram)
{
    Loaded fx("fx_working");
    for (std::int32_t p = 0; p < 3; ++p) {
        fx.host.SetProgram(p);
        fx.SetValues(0.1F * static_cast<float>(p));
        fx.Rename(("Saved " + std::to_string(p)).c_str());
    }
    fx.host.SetProgram(1);
    const Bytes bytes = Save(fx.host, &VstHost::SaveBank);
    for (std::int32_t p = 0; p < 3; ++p) {
        fx.host.SetProgram(p);
        fx.SetValues(0.9F);
        fx.Rename("Changed");
    }
    fx.host.SetProgram(2);
    Load(fx.host, &VstHost::LoadBank, bytes);
    // Loading a bank leaves the program selected before the load selected, here 2, not the 1 that
    // was current when saved.
    EXPECT_EQ(fx.host.GetProgram(), 2);
    for (std::int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(fx.Name(p), "Saved " + std::to_string(p));
    }
    fx.host.SetProgram(1);
    EXPECT_EQ(Save(fx.host, &VstHost::SaveBank), bytes);
}

TEST(PresetRoundTrip, ChunksReachTheEffectVerbatim)
{
    Loaded fx("fx_chunks");
    const Bytes preset = Save(fx.host, &VstHost::SavePreset);
    Load(fx.host, &VstHost::LoadPreset, preset);
    // The probe records what the effect last received: the chunk's byte count and whether it came
    // as a preset or a bank.
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), 9);
    EXPECT_TRUE(hosttest::Probe().setChunkIsPreset.load());
    const Bytes bank = Save(fx.host, &VstHost::SaveBank);
    Load(fx.host, &VstHost::LoadBank, bank);
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), 13);
    EXPECT_FALSE(hosttest::Probe().setChunkIsPreset.load());
    EXPECT_EQ(Save(fx.host, &VstHost::SaveBank), bank);
}

TEST(PresetRoundTrip, NullStreamsDoNothing)
{
    Loaded fx("fx_working");
    fx.host.LoadPreset(nullptr);
    fx.host.LoadBank(nullptr);
    fx.host.SavePreset(nullptr);
    fx.host.SaveBank(nullptr);
    // Each call with a null stream returns without reading, writing or renaming, so the load-time
    // name survives.
    EXPECT_EQ(fx.Name(0), "Fixture 0");
}

// --- Counts beyond the effect's own -------------------------------------------------------------

TEST(PresetCounts, FewerValuesStillRenameAndSetThoseGiven)
{
    Loaded fx("fx_working");
    fx.SetValues(0.5F);
    Bytes bytes = Save(fx.host, &VstHost::SavePreset);
    // The count becomes 2 and the file is cut after two values (56 + 8 bytes); the name "Short"
    // goes in with its terminator.
    PutBigEndian(bytes, 24, 2);
    bytes.resize(56 + 8);
    std::memcpy(&bytes[28], "Short", 6);
    fx.SetValues(0.0F);
    Load(fx.host, &VstHost::LoadPreset, bytes);
    EXPECT_EQ(fx.Name(0), "Short");
    // Saved 0.5, 0.625, 0.75, 0.875 and then zeroed to 0, 0.125, 0.25, 0.375; only the first two
    // values come from the file.
    EXPECT_EQ(fx.Values(), (std::vector<float>{0.5F, 0.625F, 0.25F, 0.375F}));
}

TEST(PresetCounts, ExtraValuesAndProgramsAreReadButNotApplied)
{
    Loaded fx("fx_working");
    fx.SetValues(0.5F);
    Bytes record = Save(fx.host, &VstHost::SavePreset);
    // Six values in each record for an effect with four.
    PutBigEndian(record, 24, 6);
    // Six values and an 80-byte record: the size field becomes 48 + 24 = 72, and two more values
    // are appended.
    PutBigEndian(record, 4, 48 + 24);
    record.insert(record.end(), {0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0});
    // A bank header built by hand: chunk magic, size left zero, bank magic, version, the effect's
    // ID and its version.
    Bytes bank = {'C', 'c', 'n', 'K', 0,   0,   0,   0,   'F', 'x', 'C', 'h',
                  0,   0,   0,   1,   'F', 'x', 'W', 'w', 0,   0,   0,   1};
    bank.resize(28);
    PutBigEndian(bank, 24, 5);  // five programs for an effect with three
    // Zero padding up to offset 156 covers the count and the 128 reserved bytes before the first
    // record.
    bank.resize(156, 0);
    for (int p = 0; p < 5; ++p) {
        Bytes named = record;
        // Each record gets a one-letter name, 'A' to 'E', so the test can see which record reached
        // which program.
        named[28] = static_cast<unsigned char>('A' + p);
        named[29] = 0;
        bank.insert(bank.end(), named.begin(), named.end());
    }
    fx.SetValues(0.0F);
    Load(fx.host, &VstHost::LoadBank, bank);
    EXPECT_EQ(fx.Name(0), "A");
    EXPECT_EQ(fx.Name(1), "B");
    EXPECT_EQ(fx.Name(2), "C");  // not overwritten by the fourth and fifth records
    fx.host.SetProgram(2);
    // Program 2 takes the first four of its record's six values, the 0.5-based ones saved; the
    // extra two are skipped.
    EXPECT_EQ(fx.Values(), (std::vector<float>{0.5F, 0.625F, 0.75F, 0.875F}));
}

// --- Messages -----------------------------------------------------------------------------------

struct BadFileCase {
    const char* what;
    bool bank;
    // The offset and four bytes replace a field of a freshly saved file, so each case differs from
    // a valid file in one place.
    std::size_t offset;  // where the saved file is changed
    const char* bytes;   // the four bytes written there
    const char* message;
    // How many messages the load must show; every listed case uses the default of one.
    std::size_t count = 1;
};

class PresetMessages : public testing::TestWithParam<BadFileCase> {};

TEST_P(PresetMessages, RefusedFilesChangeNothing)
{
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const BadFileCase& bad = GetParam();
    Loaded fx("fx_working");
    fx.SetValues(0.5F);
    fx.Rename("Saved");
    // The saved file holds "Saved" and the 0.5-based values; the program is then changed so a
    // refused load can be told apart.
    Bytes bytes = Save(fx.host, bad.bank ? &VstHost::SaveBank : &VstHost::SavePreset);
    std::memcpy(&bytes[bad.offset], bad.bytes, 4);
    fx.SetValues(0.25F);
    fx.Rename("Current");
    const auto before = fx.Values();
    hosttest::MessageCatcher catcher;
    Load(fx.host, bad.bank ? &VstHost::LoadBank : &VstHost::LoadPreset, bytes);
    const auto messages = catcher.Messages();
    ASSERT_EQ(messages.size(), bad.count);
    EXPECT_EQ(messages[0].title, "Dravlin Error");
    EXPECT_EQ(messages[0].text, bad.message);
    EXPECT_FALSE(messages[0].systemModal);
    // A refused file must leave every value and the name as they were just before the load.
    EXPECT_EQ(fx.Values(), before);
    EXPECT_EQ(fx.Name(0), "Current");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PresetMessages,
    testing::Values(BadFileCase{"PresetChunkMagic", false, 0, "CcnX", kNotPreset1},
                    BadFileCase{"PresetFxMagic", false, 8, "FxCh", kNotPreset2},
                    BadFileCase{"PresetOtherEffect", false, 16, "rTSK", kWrongPlugin},
                    BadFileCase{"BankChunkMagic", true, 0, "xcnK", kNotBank},
                    BadFileCase{"BankOtherEffect", true, 16, "rTSK", kWrongPlugin},
                    BadFileCase{"BankRecordMagic", true, 156, "CcnX", kNotPreset1},
                    BadFileCase{"PresetNegativeCount", false, 24, "\xff\xff\xff\xfe", kNotPreset2},
                    BadFileCase{"PresetNotANumber", false, 60, "\x7f\xc0\x00\x00", kNotPreset2},
                    BadFileCase{"PresetInfinite", false, 56, "\xff\x80\x00\x00", kNotPreset2},
                    BadFileCase{"PresetOtherHostsChunkMagic", false, 8, "FPCh", kNotPreset2},
                    BadFileCase{"BankNegativeCount", true, 24, "\x80\x00\x00\x00", kNotBank},
                    BadFileCase{"BankOtherHostsChunkMagic", true, 8, "FBCh", kNotBank},
                    BadFileCase{"BankRecordNotANumber", true, 156 + 64, "\x7f\xc0\x00\x01", kNotBank}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.what); });

// Unlike "FBCh", an arbitrary bank-type magic is read as a parameter bank with no message.
TEST(PresetMessagesBank, AnyBankMagicIsAccepted)
{
    Loaded fx("fx_working");
    fx.Rename("Saved");
    Bytes bytes = Save(fx.host, &VstHost::SaveBank);
    std::memcpy(&bytes[8], "ABCD", 4);
    fx.Rename("Current");
    hosttest::MessageCatcher catcher;
    Load(fx.host, &VstHost::LoadBank, bytes);
    EXPECT_TRUE(catcher.Messages().empty());
    EXPECT_EQ(fx.Name(0), "Saved");
}

// A bank of sixteen programs with one bad record at its start, in its middle or at its end. A file
// that is not one (a value that is not a number, a record cut short) is refused whole with one
// message; a record with a wrong magic or for another effect is skipped with its message, and every
// other program takes its own record. Every program is checked afterwards.
struct BadRecordCase {
    const char* what;
    std::int32_t program;  // the bad record's program
    std::size_t offset;    // where in the record it is changed, or cut when bytes is null
    const char* bytes;     // the four bytes written there
    const char* message;
    bool refusedWhole;
};

class PresetBankRecords : public testing::TestWithParam<BadRecordCase> {};

TEST_P(PresetBankRecords, EveryProgramEndsAsTheFileSays)
{
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const BadRecordCase& bad = GetParam();
    Loaded fx(hosttest::NativePath(KS_PLUGIN_KSTREMOLO));
    const std::int32_t programs = fx.host.GetProgramCount();
    ASSERT_EQ(programs, 16);
    // Values wrap with fmod to stay below 1: program 15, parameter 3 with base 0.5 gives 0.5 +
    // 0.45 + 0.3 = 1.25, stored as 0.25.
    auto fill = [&](const char* name, float base) {
        for (std::int32_t p = 0; p < programs; ++p) {
            fx.host.SetProgram(p);
            for (std::int32_t i = 0; i < fx.host.GetParameterCount(); ++i) {
                fx.host.SetParameter(
                    i, std::fmod(base + 0.03F * static_cast<float>(p) + 0.1F * static_cast<float>(i), 1.0F));
            }
            fx.Rename((name + std::to_string(p)).c_str());
        }
    };
    fill("Saved ", 0.05F);
    const auto saved = fx.Programs();
    Bytes bank = Save(fx.host, &VstHost::SaveBank);
    fill("Current ", 0.5F);
    fx.host.SetProgram(5);
    const auto current = fx.Programs();
    // Every program must differ between the saved and current states, or the per-program checks
    // below could not tell which one a program ended with.
    ASSERT_NE(saved, current);

    // Each record is the 56-byte preset header plus four bytes per parameter; with four parameters
    // that is 72.
    const std::size_t recordSize = 56 + 4 * static_cast<std::size_t>(fx.host.GetParameterCount());
    ASSERT_EQ(bank.size(), 156 + recordSize * 16);
    // For cut cases the bank is truncated at this point, so everything from the bad record's
    // offset onwards is gone.
    const std::size_t at = 156 + recordSize * static_cast<std::size_t>(bad.program) + bad.offset;
    if (bad.bytes != nullptr) {
        std::memcpy(&bank[at], bad.bytes, 4);
    } else {
        bank.resize(at);
    }
    hosttest::MessageCatcher catcher;
    Load(fx.host, &VstHost::LoadBank, bank);
    const auto messages = catcher.Messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, bad.message);
    // Even a refused or partly skipped bank leaves program 5 selected, as it was before the load.
    EXPECT_EQ(fx.host.GetProgram(), 5);
    const auto after = fx.Programs();
    for (std::int32_t p = 0; p < programs; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // A whole refusal keeps every program as it was; a skipped record keeps only its own
        // program as it was.
        const bool keeps = bad.refusedWhole || p == bad.program;
        EXPECT_EQ(after[i], keeps ? current[i] : saved[i]) << "program " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banks, PresetBankRecords,
    testing::Values(BadRecordCase{"NotANumberAtStart", 0, 60, "\x7f\xc0\x00\x01", kNotBank, true},
                    BadRecordCase{"NotANumberInMiddle", 2, 60, "\x7f\xc0\x00\x01", kNotBank, true},
                    BadRecordCase{"NotANumberAtEnd", 15, 56, "\xff\x80\x00\x00", kNotBank, true},
                    BadRecordCase{"CutAtStart", 0, 30, nullptr, kNotBank, true},
                    BadRecordCase{"CutInMiddle", 7, 58, nullptr, kNotBank, true},
                    BadRecordCase{"CutAtEnd", 15, 57, nullptr, kNotBank, true},
                    BadRecordCase{"RecordMagicAtStart", 0, 0, "CcnX", kNotPreset1, false},
                    BadRecordCase{"RecordMagicInMiddle", 7, 0, "xcnK", kNotPreset1, false},
                    BadRecordCase{"RecordMagicAtEnd", 15, 0, "CcnX", kNotPreset1, false},
                    BadRecordCase{"OtherEffectAtStart", 0, 16, "oTSK", kWrongPlugin, false},
                    BadRecordCase{"OtherEffectInMiddle", 7, 16, "oTSK", kWrongPlugin, false},
                    BadRecordCase{"OtherEffectAtEnd", 15, 16, "oTSK", kWrongPlugin, false},
                    BadRecordCase{"PresetMagicInMiddle", 7, 8, "FxCh", kNotPreset2, false}),
    [](const testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.what); });

// Every cut of a valid file stops with one message and changes nothing the cut record held.
struct CutCase {
    const char* what;
    const char* fixture;
    bool bank;
};

class PresetCuts : public testing::TestWithParam<CutCase> {};

TEST_P(PresetCuts, EveryShortReadStopsWithOneMessage)
{
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const CutCase& cut = GetParam();
    Loaded fx(cut.fixture);
    fx.host.SetProgram(1);
    fx.SetValues(0.5F);
    const Bytes full = Save(fx.host, cut.bank ? &VstHost::SaveBank : &VstHost::SavePreset);
    fx.SetValues(0.25F);
    const auto before = fx.Values();
    const auto programsBefore = fx.Programs();
    // Every cut shows a message; on Windows each is a real message box, so there a sample of cuts
    // is tried: inside the first magic, the header, the name, the first value or chunk, the end.
    std::vector<std::size_t> lengths;
#if defined(_WIN32)
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{13}, std::size_t{40},
                               std::size_t{58}, std::size_t{158}, full.size() - 1}) {
        if (length < full.size()) {
            lengths.push_back(length);
        }
    }
#else
    for (std::size_t length = 0; length < full.size(); ++length) {
        lengths.push_back(length);
    }
#endif
    for (std::size_t length : lengths) {
        // The probe and the selected program are reset on each pass, so counts and the program
        // check concern this cut alone.
        hosttest::FreshProbe();
        fx.host.SetProgram(1);
        hosttest::MessageCatcher catcher;
        Load(fx.host, cut.bank ? &VstHost::LoadBank : &VstHost::LoadPreset,
             Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        const auto messages = catcher.Messages();
        ASSERT_EQ(messages.size(), 1U) << length;
        EXPECT_EQ(fx.host.GetProgram(), 1) << length;
        if (!cut.bank) {
            // Fewer than four bytes leave the first magic unread, which gives message #1; any
            // longer cut gives #2.
            EXPECT_EQ(messages[0].text, length < 4 ? kNotPreset1 : kNotPreset2) << length;
            EXPECT_EQ(fx.Values(), before) << length;
            // A cut preset must neither rename the program nor hand a chunk to the effect, so no
            // opcode of either kind is dispatched.
            EXPECT_EQ(hosttest::CountCode(effSetProgramName) + hosttest::CountCode(effSetChunk), 0) << length;
        } else {
            EXPECT_EQ(messages[0].text, kNotBank) << length;
            EXPECT_EQ(fx.Programs(), programsBefore) << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PresetCuts,
                         testing::Values(CutCase{"ParameterPreset", "fx_working", false},
                                         CutCase{"ParameterBank", "fx_working", true},
                                         CutCase{"ChunkPreset", "fx_chunks", false},
                                         CutCase{"ChunkBank", "fx_chunks", true}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.what);
                         });

TEST(PresetValues, OutOfRangeValuesAreLimited)
{
    Loaded fx("fx_working");
    Bytes bytes = Save(fx.host, &VstHost::SavePreset);
    const float stored[4] = {1e30F, -2.0F, 1.0000001F, 0.375F};
    for (int i = 0; i < 4; ++i) {
        std::int32_t bits = 0;
        std::memcpy(&bits, &stored[i], sizeof bits);
        PutBigEndian(bytes, 56 + 4 * static_cast<std::size_t>(i), bits);
    }
    Load(fx.host, &VstHost::LoadPreset, bytes);
    // Stored values are limited to 0 to 1: 1e30 and 1.0000001 become 1.0, -2.0 becomes 0.0 and
    // 0.375 is kept.
    EXPECT_EQ(fx.Values(), (std::vector<float>{1.0F, 0.0F, 1.0F, 0.375F}));
}

// Chunk files as other hosts write them: magic "FPCh" for a preset, and for a bank "FBCh" with 128
// reserved bytes before the chunk size. Written here byte by byte.
Bytes OtherHostsChunkFile(bool bank, std::int32_t fxID, const std::string& chunk)
{
    Bytes file;
    // Appends one 4-byte word, most significant byte first, at the end of the file being built.
    auto word = [&](std::int32_t value) {
        file.resize(file.size() + 4);
        PutBigEndian(file, file.size() - 4, value);
    };
    auto text = [&](const std::string& t) { file.insert(file.end(), t.begin(), t.end()); };
    const auto size = static_cast<std::int32_t>(chunk.size());
    text("CcnK");
    // A preset is 60 header bytes plus the chunk, so its size field is 48 + size + 4, the total
    // less 8.
    word(bank ? 152 + size + 4 : 48 + size + 4);
    text(bank ? "FBCh" : "FPCh");
    word(bank ? 2 : 1);
    word(fxID);
    word(1);
    word(3);  // programs of a bank, parameters of a preset
    if (bank) {
        file.insert(file.end(), 128, 0);
    } else {
        Bytes name(28, 0);
        std::memcpy(name.data(), "Elsewhere", 9);
        file.insert(file.end(), name.begin(), name.end());
    }
    word(size);
    text(chunk);
    return file;
}

TEST(PresetOtherHosts, ChunkPresetAndBankAreRead)
{
    Loaded fx("fx_chunks");
    const std::int32_t id = fx.host.UniqueId();
    hosttest::MessageCatcher catcher;
    Load(fx.host, &VstHost::LoadPreset, OtherHostsChunkFile(false, id, "PRESET FROM ELSEWHERE"));
    // "PRESET FROM ELSEWHERE" is 21 bytes, and the name field's "Elsewhere" becomes program 0's
    // name.
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), 21);
    EXPECT_TRUE(hosttest::Probe().setChunkIsPreset.load());
    EXPECT_EQ(fx.Name(0), "Elsewhere");
    Load(fx.host, &VstHost::LoadBank, OtherHostsChunkFile(true, id, "NAMES:North,East,South"));
    EXPECT_TRUE(catcher.Messages().empty());
    // The 22-byte bank chunk "NAMES:North,East,South" reaches the effect whole, as a bank rather
    // than a preset.
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), 22);
    EXPECT_FALSE(hosttest::Probe().setChunkIsPreset.load());
    // The bank renamed the programs: the cached names follow.
    EXPECT_EQ(fx.Name(0), "North");
    EXPECT_EQ(fx.Name(1), "East");
    EXPECT_EQ(fx.Name(2), "South");
    // Saved again, it is in our own layout.
    const Bytes own = Save(fx.host, &VstHost::SaveBank);
    EXPECT_EQ(Text(own, 8, 4), "FxCh");
    EXPECT_EQ(BigEndianAt(own, 56), 22);
    EXPECT_EQ(Text(own, 60, 22), "NAMES:North,East,South");
}

struct ChunkReportCase {
    const char* what;
    bool bank;
    std::int32_t size;
    bool noData;
    // The probe reports a chunk size, optionally with no data; reports that can't be read back are
    // written as size 0 or refused whole.
    std::int32_t written;  // the chunk size written; -1: nothing written, with a message
};

class PresetChunkReports : public testing::TestWithParam<ChunkReportCase> {};

TEST_P(PresetChunkReports, AreWrittenOnlyAsTheyCanBeRead)
{
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const ChunkReportCase& c = GetParam();
    Loaded fx("fx_chunks");
    fixture::FixtureProbe& probe = hosttest::FreshProbe();
    probe.overrideChunkReport = true;
    probe.reportedChunkSize = c.size;
    probe.reportNoChunkData = c.noData;
    hosttest::MessageCatcher catcher;
    const Bytes bytes = Save(fx.host, c.bank ? &VstHost::SaveBank : &VstHost::SavePreset);
    const auto messages = catcher.Messages();
    hosttest::FreshProbe();
    if (c.written < 0) {
        EXPECT_TRUE(bytes.empty());
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_EQ(messages[0].text, "The effect's settings are too large to be saved.");
        EXPECT_EQ(messages[0].title, "Dravlin Error");
        return;
    }
    EXPECT_TRUE(messages.empty());
    // An empty chunk still gets its full header: 56 bytes plus the 4-byte size make 60, and the
    // size field holds 60 - 8 = 52.
    ASSERT_EQ(bytes.size(), 60U);
    EXPECT_EQ(BigEndianAt(bytes, 56), c.written);
    EXPECT_EQ(BigEndianAt(bytes, 4), 52);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, PresetChunkReports,
    testing::Values(ChunkReportCase{"PresetSizeWithoutData", false, 40, true, 0},
                    ChunkReportCase{"PresetNegativeSize", false, -8, false, 0},
                    ChunkReportCase{"PresetBeyondTheLimit", false, 64 * 1024 * 1024 + 1, false, -1},
                    ChunkReportCase{"BankSizeWithoutData", true, 40, true, 0},
                    ChunkReportCase{"BankBeyondTheLimit", true, 0x7FFFFFF0, false, -1}),
    [](const testing::TestParamInfo<ChunkReportCase>& info) { return std::string(info.param.what); });

struct ChunkSizeCase {
    const char* what;
    bool bank;
    std::int32_t size;
};

class PresetChunkSizes : public testing::TestWithParam<ChunkSizeCase> {};

TEST_P(PresetChunkSizes, AbsurdSizesAreRefused)
{
    if (!hosttest::MessageCatcher::Available()) {
        GTEST_SKIP() << "message boxes need a display";
    }
    const ChunkSizeCase& c = GetParam();
    Loaded fx("fx_chunks");
    Bytes bytes = Save(fx.host, c.bank ? &VstHost::SaveBank : &VstHost::SavePreset);
    // Only the chunk size field at offset 56 changes; the chunk bytes that follow stay as saved.
    PutBigEndian(bytes, 56, c.size);
    hosttest::FreshProbe();
    hosttest::MessageCatcher catcher;
    Load(fx.host, c.bank ? &VstHost::LoadBank : &VstHost::LoadPreset, bytes);
    const auto messages = catcher.Messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, c.bank ? kNotBank : kNotPreset2);
    // The setChunk size is still -1 from the fresh probe, so no chunk reached the effect.
    EXPECT_EQ(hosttest::Probe().setChunkSize.load(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PresetChunkSizes,
    testing::Values(ChunkSizeCase{"PresetHuge", false, 0x7FFFFFFF},
                    ChunkSizeCase{"PresetOverLimit", false, 64 * 1024 * 1024 + 1},
                    ChunkSizeCase{"PresetBeyondFile", false, 10}, ChunkSizeCase{"PresetNegative", false, -5},
                    ChunkSizeCase{"BankHuge", true, 0x7FFFFFFF}, ChunkSizeCase{"BankBeyondFile", true, 14},
                    ChunkSizeCase{"BankNegative", true, -1}),
    [](const testing::TestParamInfo<ChunkSizeCase>& info) { return std::string(info.param.what); });

}  // namespace
