// The state stream's body through real VstHosts with fixture effects: byte-exact parameter and chunk
// forms, a round trip into a fresh effect, and the bodies that are refused (leaving the effect as it
// was) or applied only within the effect's own counts; values limited to their range, names given
// to the program they belong to, an effect without programs, careless chunk reports and chunks up
// to the shared limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "memory_bytes.h"
#include "state_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian words and fields, written out by hand.
class BodyBuilder {
public:
    // Appends the value low byte first, so 268 becomes 0C 01 00 00, which is the order the reader
    // expects for every word.
    BodyBuilder& Word(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    // Copies the float's bit pattern into a word instead of converting it, so NaN and infinity
    // reach the body exactly as stored.
    BodyBuilder& Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Word(bits);
    }
    BodyBuilder& Name(const std::string& name)
    {
        // Each name takes a fixed 64-byte field, zero-padded after the given characters, matching
        // the 64 bytes that precede each record's values.
        Bytes field(64, 0);
        std::memcpy(field.data(), name.data(), name.size());
        bytes.insert(bytes.end(), field.begin(), field.end());
        return *this;
    }
    BodyBuilder& Raw(const Bytes& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }

    // Everything written so far, in order; the callers take it out once the body is built.
    Bytes bytes;
};

// The fixture's initial value of parameter i in program p.
float FixtureValue(int p, int i)
{
    // Program p adds (p + 1) hundredths and parameter i adds i tenths, so program 1, parameter 2
    // starts at 0.02 + 0.2 = 0.22.
    return static_cast<float>(p + 1) / 100.0F + static_cast<float>(i) / 10.0F;
}

// A complete parameter-form body of programs records of 4 values, program 1 current; value (p, i)
// comes from valueAt.
template <typename ValueAt> Bytes ParameterBody(int programs, ValueAt valueAt, bool withCurrent = true)
{
    BodyBuilder body;
    // Size word: each record is a 64-byte name plus four 4-byte values (80 bytes), and 28 covers
    // the four header words and the three closing words; three programs give 268. The second word
    // 0 marks the parameter form, where the chunk form uses 1.
    body.Word(static_cast<std::uint32_t>(28 + programs * 80))
        .Word(0)
        .Word(static_cast<std::uint32_t>(programs))
        .Word(4);
    for (int p = 0; p < programs; ++p) {
        body.Name("Stored " + std::to_string(p));
        for (int i = 0; i < 4; ++i) {
            body.Float(valueAt(p, i));
        }
    }
    // The closing words are the current program and two reserved zeros; leaving them out gives a
    // body that ends too early to be taken.
    if (withCurrent) {
        body.Word(1).Word(0).Word(0);
    }
    return body.bytes;
}

float Quarter(int /*p*/, int /*i*/)
{
    // Same value at every position, so a test can check where a value landed without caring which
    // one it was.
    return 0.25F;
}

// Every value 0.25 but the one at (badProgram, 2), which is bad.
Bytes BodyWithValue(int programs, int badProgram, float bad)
{
    // The lambda copies its arguments, so it stays valid after this call returns while
    // ParameterBody uses it.
    return ParameterBody(programs, [=](int p, int i) { return p == badProgram && i == 2 ? bad : 0.25F; });
}

class StateBody : public ::testing::Test {
protected:
    void Load(plex::VstHost& host, const char* fixture)
    {
        host.LoadPlugin(hosttest::NativePath(fixture).c_str());
        ASSERT_TRUE(host.HasEffect()) << fixture;
    }
    // The write result is ignored here and whatever bytes were produced are returned; a null host
    // is allowed and gives the empty parameter form.
    static Bytes Write(plex::VstHost* host)
    {
        plex::state::VectorWriter out;
        plex::state::WriteBody(host, out);
        return out.bytes;
    }
    static bool Read(plex::VstHost& host, const Bytes& body)
    {
        plex::state::MemoryReader in(body.data(), body.size());
        return plex::state::ReadBody(host, in);
    }
    static std::string ProgramName(plex::VstHost& host, int program)
    {
        // One byte beyond the name size and zero-filled, so the copied name is always terminated
        // even when it fills the whole field.
        char name[plex::VstHost::kProgramNameSize + 1] = {};
        host.GetProgramName(program, name);
        return name;
    }

    // Declared before host so it already exists when host is constructed with its address.
    hosttest::RecordingOwner owner;
    plex::VstHost host{&owner, false};
};

TEST_F(StateBody, ParameterFormIsWrittenByteForByte)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    host.SetProgram(1);
    BodyBuilder expected;
    // 28 + 3 × 80 = 268 bytes: the three fixture programs with their initial values, program 1
    // current, two reserved zeros.
    expected.Word(28 + 3 * (64 + 4 * 4)).Word(0).Word(3).Word(4);
    for (int p = 0; p < 3; ++p) {
        expected.Name("Fixture " + std::to_string(p));
        for (int i = 0; i < 4; ++i) {
            expected.Float(FixtureValue(p, i));
        }
    }
    expected.Word(1).Word(0).Word(0);
    const Bytes body = Write(&host);
    EXPECT_EQ(body.size(), 268U);
    EXPECT_EQ(body, expected.bytes);
    // BodySize must predict the written length without writing, so both are checked against the
    // same 268.
    EXPECT_EQ(plex::state::BodySize(&host), 268);
    EXPECT_EQ(host.GetProgram(), 1) << "the current program is selected again";
}

// The save walks the programs on the host's thread: it tells neither the page's strip nor the
// panel, which live on the page's thread, and leaves the current program selected.
TEST_F(StateBody, SavingWalksTheProgramsWithoutTellingThePage)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    host.SetProgram(2);
    owner.stripInvalidations.clear();
    hosttest::FreshProbe();
    Write(&host);
    EXPECT_TRUE(owner.stripInvalidations.empty());
    // Four program selections: one for each of the three programs visited while saving and one
    // more to return to program 2.
    EXPECT_EQ(hosttest::CountCode(effSetProgram), 4);
    EXPECT_EQ(host.GetProgram(), 2);
}

TEST_F(StateBody, ChunkFormIsWrittenByteForByte)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    host.SetProgram(2);
    // A 13-byte chunk; it has no length of its own, the length word before it gives it.
    const Bytes bank = {'B', 'A', 'N', 'K', 0, 0, 7, 8, 9, 10, 11, 12, 13};
    BodyBuilder expected;
    // 13 chunk bytes plus 24 for the size, form and length words and the three closing words gives
    // 37.
    expected.Word(13 + 24).Word(1).Word(13).Raw(bank).Word(2).Word(0).Word(0);
    EXPECT_EQ(Write(&host), expected.bytes);
    EXPECT_EQ(plex::state::BodySize(&host), 37);
}

TEST_F(StateBody, WithoutAnEffectTheBodyIsEmptyParameterForm)
{
    // Size 28, then six zeros: parameter form, no programs, no parameters, current program 0 and
    // the two reserved words.
    const Bytes expected = BodyBuilder().Word(28).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).bytes;
    EXPECT_EQ(Write(nullptr), expected);
    // This host was never given a plugin, and it must write the same empty body as a null host.
    EXPECT_EQ(Write(&host), expected) << "a host whose effect never loaded";
}

TEST_F(StateBody, AFreshEffectTakesEveryProgramAndTheCurrentOne)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    char first[] = "Alpha";
    char third[] = "Gamma ray";
    host.SetProgramName(0, first);
    // Program 0 gets a changed parameter 3 and program 2 a changed parameter 0, then program 1 is
    // left current, so the saved body carries changes in programs other than the current one.
    host.SetProgram(0);
    host.SetParameter(3, 0.875F);
    host.SetProgram(2);
    host.SetProgramName(2, third);
    host.SetParameter(0, 0.125F);
    host.SetProgram(1);
    const Bytes saved = Write(&host);

    hosttest::RecordingOwner freshOwner;
    plex::VstHost fresh(&freshOwner, false);
    Load(fresh, KS_PLUGIN_FX_WORKING);
    ASSERT_TRUE(Read(fresh, saved));
    // The current-program word, not the last program the read walked through, decides what stays
    // selected.
    EXPECT_EQ(fresh.GetProgram(), 1);
    EXPECT_EQ(Write(&fresh), saved) << "written again, the same bytes";
    EXPECT_EQ(ProgramName(fresh, 0), "Alpha");
    EXPECT_EQ(ProgramName(fresh, 1), "Fixture 1");
    EXPECT_EQ(ProgramName(fresh, 2), "Gamma ray");
    // Only the two values set above differ from the fixture's starting values; everything else
    // must come through unchanged.
    const float expected[3][4] = {
        {FixtureValue(0, 0), FixtureValue(0, 1), FixtureValue(0, 2), 0.875F},
        {FixtureValue(1, 0), FixtureValue(1, 1), FixtureValue(1, 2), FixtureValue(1, 3)},
        {0.125F, FixtureValue(2, 1), FixtureValue(2, 2), FixtureValue(2, 3)}};
    for (int p = 0; p < 3; ++p) {
        fresh.SetProgram(p);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fresh.GetParameter(i), expected[p][i]) << "program " << p << " parameter " << i;
        }
    }
}

TEST_F(StateBody, AChunkReachesAFreshEffect)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    const Bytes bank = {'N', 'E', 'W', 0, 1, 2, 3};
    // 7 chunk bytes plus 24, with program 2 as current.
    const Bytes body = BodyBuilder().Word(7 + 24).Word(1).Word(7).Raw(bank).Word(2).Word(0).Word(0).bytes;
    ASSERT_TRUE(Read(host, body));
    EXPECT_EQ(Write(&host), body);
    EXPECT_EQ(host.GetProgram(), 2);
}

struct RefusedCase {
    const char* name;
    bool chunks;
    Bytes body;
};

TEST_F(StateBody, RefusedBodiesLeaveTheEffectAsItWas)
{
    // An 80-byte record: 64-byte name and four values, matching a four-parameter effect.
    const Bytes record = BodyBuilder().Name("Broken").Float(0.5F).Float(0.5F).Float(0.5F).Float(0.5F).bytes;
    // Each body fails a different check: lengths beyond the data or limit, words read as negative
    // counts (0xFFFFFFF0 is -16, 0x80000000 the lowest 32-bit value), bodies cut off at each
    // field, and values that are not finite, even in a program the effect lacks.
    const RefusedCase cases[] = {
        {"chunk longer than the data", true, BodyBuilder().Word(60).Word(1).Word(36).Raw({1, 2, 3}).bytes},
        {"chunk beyond the limit", true,
         BodyBuilder().Word(0).Word(1).Word(plex::kMaxStoredBytes + 1).Raw(Bytes(64, 7)).bytes},
        {"chunk length negative", true,
         BodyBuilder().Word(0).Word(1).Word(0xFFFFFFF0u).Raw(Bytes(64, 7)).bytes},
        {"records cut short", false,
         BodyBuilder().Word(268).Word(0).Word(3).Word(4).Raw(record).Raw(record).bytes},
        {"record count beyond the limit", false,
         BodyBuilder().Word(0).Word(0).Word(0x7FFFFFFF).Word(4).Raw(record).bytes},
        {"parameter count negative", false,
         BodyBuilder().Word(0).Word(0).Word(1).Word(0xFFFFFFFFu).Raw(record).bytes},
        {"program count negative", false, BodyBuilder().Word(0).Word(0).Word(0xFFFFFFFFu).Word(0).bytes},
        {"program count negative, no parameters", false,
         BodyBuilder().Word(28).Word(0).Word(0x80000000u).Word(0).Word(0).Word(0).Word(0).bytes},
        {"empty", false, {}},
        {"the size field only", false, BodyBuilder().Word(268).bytes},
        {"parameter form ending before the current program", false, ParameterBody(3, Quarter, false)},
        {"parameter form ending before its counts", false, BodyBuilder().Word(268).Word(0).Word(3).bytes},
        {"chunk form ending after its flag", true, BodyBuilder().Word(24).Word(1).bytes},
        {"chunk form ending before the current program", true,
         BodyBuilder().Word(27).Word(1).Word(3).Raw({1, 2, 3}).bytes},
        {"a value that is not a number", false, BodyWithValue(3, 1, std::numeric_limits<float>::quiet_NaN())},
        {"an infinite value", false, BodyWithValue(3, 0, std::numeric_limits<float>::infinity())},
        {"minus infinity", false, BodyWithValue(3, 2, -std::numeric_limits<float>::infinity())},
        {"not a number in a program the effect does not have", false,
         BodyWithValue(5, 4, std::numeric_limits<float>::quiet_NaN())},
    };
    // Each case gets its own host, so a body applied by mistake in one case cannot hide a failure
    // in the next.
    for (const RefusedCase& c : cases) {
        hosttest::RecordingOwner caseOwner;
        plex::VstHost target(&caseOwner, false);
        Load(target, c.chunks ? KS_PLUGIN_FX_CHUNKS : KS_PLUGIN_FX_WORKING);
        target.SetProgram(1);
        const Bytes before = Write(&target);
        // Clears the effect's call log, so only calls made by the Read below are counted.
        hosttest::FreshProbe();
        EXPECT_FALSE(Read(target, c.body)) << c.name;
        // All four kinds of call must be absent: the whole body is checked before any of it
        // reaches the effect, so a refusal found late still changes nothing.
        EXPECT_EQ(hosttest::CountCode(effSetChunk) + hosttest::CountCode(effSetProgram) +
                      hosttest::CountCode(effSetProgramName) + hosttest::CountCode(fixture::kLogSetParameter),
                  0)
            << c.name << ": nothing reached the effect";
        EXPECT_EQ(Write(&target), before) << c.name;
    }
}

TEST_F(StateBody, ProgramsAndParametersBeyondTheEffectsCountsAreReadPast)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    BodyBuilder body;
    // Five programs of six values against an effect with three programs of four, so both counts
    // must be read past.
    body.Word(0).Word(0).Word(5).Word(6);
    for (int p = 0; p < 5; ++p) {
        body.Name("Stored " + std::to_string(p));
        for (int i = 0; i < 6; ++i) {
            body.Float(static_cast<float>(10 * p + i) / 100.0F);
        }
    }
    // Program 4 does not exist in the effect, so this word must be ignored rather than selected.
    body.Word(4).Word(0).Word(0);  // a current program the effect does not have
    hosttest::FreshProbe();
    ASSERT_TRUE(Read(host, body.bytes));
    for (const fixture::LogEntry& entry : hosttest::Log()) {
        if (entry.code == fixture::kLogSetParameter) {
            EXPECT_LT(entry.index, 4) << "no parameter beyond the effect's four";
        }
        if (entry.code == effSetProgram || entry.code == effSetProgramName) {
            EXPECT_LT(entry.value, 3) << "no program beyond the effect's three";
        }
    }
    // The selection stays at 2, the last of the three programs written to.
    EXPECT_EQ(host.GetProgram(), 2) << "the missing current program was not selected";
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(ProgramName(host, p), "Stored " + std::to_string(p));
        host.SetProgram(p);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(host.GetParameter(i), static_cast<float>(10 * p + i) / 100.0F) << p << " " << i;
        }
    }
}

TEST_F(StateBody, ManyParametersAreReadPastToTheCurrentProgram)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    BodyBuilder body;
    // 600 values per program: the reader must skip 596 values after the effect's four in each
    // record, 2 × (64 + 2400) = 4928 bytes of records, before it finds the current-program word.
    body.Word(0).Word(0).Word(2).Word(600);
    for (int p = 0; p < 2; ++p) {
        body.Name("Long " + std::to_string(p));
        for (int i = 0; i < 600; ++i) {
            body.Float(static_cast<float>(p * 1000 + i) / 4096.0F);
        }
    }
    body.Word(1).Word(0).Word(0);
    ASSERT_TRUE(Read(host, body.bytes));
    EXPECT_EQ(host.GetProgram(), 1) << "the word after 1200 values";
    EXPECT_EQ(ProgramName(host, 1), "Long 1");
    for (int i = 0; i < 4; ++i) {
        // Program 1's first four stored values, (1000 + i) / 4096, are the ones kept.
        EXPECT_EQ(host.GetParameter(i), static_cast<float>(1000 + i) / 4096.0F) << i;
    }
}

TEST_F(StateBody, TheReservedWordsMayBeMissingAtTheEnd)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    const Bytes bank = {'N', 'E', 'W'};
    for (int reserved = 0; reserved <= 2; ++reserved) {
        BodyBuilder body;
        // The size word stays 27 while zero, one or two reserved words follow, so neither the size
        // word nor the missing reserved words may cause a refusal.
        body.Word(27).Word(1).Word(3).Raw(bank).Word(2);
        for (int r = 0; r < reserved; ++r) {
            body.Word(0);
        }
        // Selecting program 0 first shows that each read itself selects program 2 again.
        host.SetProgram(0);
        ASSERT_TRUE(Read(host, body.bytes)) << reserved << " reserved words";
        EXPECT_EQ(host.GetProgram(), 2) << reserved << " reserved words";
    }
}

TEST_F(StateBody, ValuesAreLimitedToTheirRange)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    // Finite values outside 0 to 1 are held at the nearest end rather than refused: 1e30 and 1.5
    // become 1, -3 becomes 0, and 0.625 stays.
    const float stored[4] = {1e30F, -3.0F, 1.5F, 0.625F};
    const float expected[4] = {1.0F, 0.0F, 1.0F, 0.625F};
    ASSERT_TRUE(Read(host, ParameterBody(3, [&](int /*p*/, int i) { return stored[i]; })));
    for (int p = 0; p < 3; ++p) {
        host.SetProgram(p);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(host.GetParameter(i), expected[i]) << "program " << p << " parameter " << i;
        }
    }
}

TEST_F(StateBody, EachProgramIsSelectedBeforeItIsNamed)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    host.SetProgram(2);
    hosttest::FreshProbe();
    ASSERT_TRUE(Read(host, ParameterBody(3, Quarter)));
    // Tracks the latest program selection in the log; every name sent afterwards must carry that
    // program's index.
    std::int32_t selected = -1;
    for (const fixture::LogEntry& entry : hosttest::Log()) {
        if (entry.code == effSetProgram) {
            selected = static_cast<std::int32_t>(entry.value);
        }
        if (entry.code == effSetProgramName) {
            EXPECT_EQ(entry.index, selected) << "the name reaches the program it belongs to";
        }
    }
    // The effect's own names, asked for again, are the stored ones.
    host.RefreshProgramNames();
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(ProgramName(host, p), "Stored " + std::to_string(p));
    }
    // ParameterBody's closing word makes program 1 current, even though program 2 was selected
    // before the read.
    EXPECT_EQ(host.GetProgram(), 1);
}

TEST_F(StateBody, AChunkRenamingTheProgramsRefreshesTheNames)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    const std::string names = "NAMES:Ember,Frost,Gale";
    const Bytes bank(names.begin(), names.end());
    const auto length = static_cast<std::uint32_t>(bank.size());
    // The program names are checked through the host right after the chunk is read, so they must
    // be updated from the effect without a separate RefreshProgramNames call.
    ASSERT_TRUE(Read(
        host, BodyBuilder().Word(length + 24).Word(1).Word(length).Raw(bank).Word(2).Word(0).Word(0).bytes));
    EXPECT_EQ(ProgramName(host, 0), "Ember");
    EXPECT_EQ(ProgramName(host, 1), "Frost");
    EXPECT_EQ(ProgramName(host, 2), "Gale");
    EXPECT_EQ(host.GetProgram(), 2);
}

TEST_F(StateBody, AnEffectWithoutProgramsKeepsItsParameters)
{
    Load(host, KS_PLUGIN_FX_NO_PROGRAMS);
    ASSERT_EQ(host.GetProgramCount(), 0);
    host.SetParameter(0, 0.25F);
    host.SetParameter(1, 0.5F);
    host.SetParameter(2, 0.875F);
    // 28 + 64 + 12 = 104: one record with an empty name and the three values, with a program count
    // of 1 although the effect reports none.
    const Bytes expected = BodyBuilder()
                               .Word(28 + 64 + 12)
                               .Word(0)
                               .Word(1)
                               .Word(3)
                               .Name("")
                               .Float(0.25F)
                               .Float(0.5F)
                               .Float(0.875F)
                               .Word(0)
                               .Word(0)
                               .Word(0)
                               .bytes;
    const Bytes saved = Write(&host);
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(plex::state::BodySize(&host), 104);

    hosttest::RecordingOwner freshOwner;
    plex::VstHost fresh(&freshOwner, false);
    Load(fresh, KS_PLUGIN_FX_NO_PROGRAMS);
    hosttest::FreshProbe();
    ASSERT_TRUE(Read(fresh, saved));
    // With no programs in the effect, the record's name is read past and never sent.
    EXPECT_EQ(hosttest::CountCode(effSetProgramName), 0) << "no name for a program the effect lacks";
    EXPECT_EQ(fresh.GetParameter(0), 0.25F);
    EXPECT_EQ(fresh.GetParameter(1), 0.5F);
    EXPECT_EQ(fresh.GetParameter(2), 0.875F);
    EXPECT_EQ(Write(&fresh), saved);
}

struct ChunkReportCase {
    const char* name;
    std::int32_t size;
    bool noData;
    plex::state::WriteResult result;
    // -1 means no body is expected at all.
    std::int32_t written;  // the chunk length written
};

TEST_F(StateBody, CarelessChunkReportsAreWrittenAsTheyCanBeRead)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    // A size with no data and a negative size both become an empty chunk that still reads back; a
    // size beyond the limit writes nothing and reports TooLarge.
    const ChunkReportCase cases[] = {
        {"a size without data", 100, true, plex::state::WriteResult::Written, 0},
        {"a negative size", -5, false, plex::state::WriteResult::Written, 0},
        {"a size beyond the limit", plex::kMaxStoredBytes + 1, false, plex::state::WriteResult::TooLarge, -1},
    };
    for (const ChunkReportCase& c : cases) {
        fixture::FixtureProbe& probe = hosttest::FreshProbe();
        probe.overrideChunkReport = true;
        probe.reportedChunkSize = c.size;
        probe.reportNoChunkData = c.noData;
        plex::state::VectorWriter out;
        EXPECT_EQ(plex::state::WriteBody(&host, out), c.result) << c.name;
        if (c.written < 0) {
            EXPECT_TRUE(out.bytes.empty()) << c.name << ": nothing written";
            continue;
        }
        // 24 bytes: size, chunk form, chunk length 0, current program 0 and the two reserved
        // zeros.
        EXPECT_EQ(out.bytes, BodyBuilder().Word(24).Word(1).Word(0).Word(0).Word(0).Word(0).bytes) << c.name;
        EXPECT_EQ(plex::state::BodySize(&host), 24) << c.name;
        plex::state::MemoryReader in(out.bytes.data(), out.bytes.size());
        plex::state::StateBody body;
        // Counts of 3 programs and 4 parameters, matching the chunks fixture.
        EXPECT_TRUE(plex::state::ParseBody(in, {3, 4}, body)) << c.name << ": what is written reads back";
    }
    // Leaves a fresh probe so the chunk report overrides set above do not carry past this test.
    hosttest::FreshProbe();
}

TEST_F(StateBody, ChunksBeyondSixteenMebibytesReadBack)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    // 20 << 20 is 20,971,520 bytes, more than sixteen mebibytes.
    Bytes bank(20u << 20);
    for (std::size_t i = 0; i < bank.size(); ++i) {
        // The byte pattern shifts every 4096 bytes, so a block copied to the wrong place would not
        // match.
        bank[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }
    const auto length = static_cast<std::uint32_t>(bank.size());
    // The length word must hold the full 20,971,520, and the size word that plus 24, for the body
    // to be read back whole.
    const Bytes body =
        BodyBuilder().Word(length + 24).Word(1).Word(length).Raw(bank).Word(1).Word(0).Word(0).bytes;
    ASSERT_TRUE(Read(host, body));
    EXPECT_EQ(Write(&host), body);
}

}  // namespace
