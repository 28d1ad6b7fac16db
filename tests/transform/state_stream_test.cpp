// The state stream's body through real VstHosts with fixture effects: byte-exact parameter and chunk
// forms, a round trip into a fresh effect, and the bodies that are refused (leaving the effect as it
// was) or applied only within the effect's own counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
    BodyBuilder& Word(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    BodyBuilder& Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Word(bits);
    }
    BodyBuilder& Name(const std::string& name)
    {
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

    Bytes bytes;
};

// The fixture's initial value of parameter i in program p.
float FixtureValue(int p, int i)
{
    return static_cast<float>(p + 1) / 100.0F + static_cast<float>(i) / 10.0F;
}

class StateBody : public ::testing::Test {
protected:
    void Load(plex::VstHost& host, const char* fixture)
    {
        host.LoadPlugin(hosttest::NativePath(fixture).c_str());
        ASSERT_TRUE(host.HasEffect()) << fixture;
    }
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
        char name[plex::VstHost::kProgramNameSize + 1] = {};
        host.GetProgramName(program, name);
        return name;
    }

    hosttest::RecordingOwner owner;
    plex::VstHost host{&owner, false};
};

TEST_F(StateBody, ParameterFormIsWrittenByteForByte)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    host.SetProgram(1);
    BodyBuilder expected;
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
    EXPECT_EQ(plex::state::BodySize(&host), 268);
    EXPECT_EQ(host.GetProgram(), 1) << "the current program is selected again";
}

TEST_F(StateBody, ChunkFormIsWrittenByteForByte)
{
    Load(host, KS_PLUGIN_FX_CHUNKS);
    host.SetProgram(2);
    const Bytes bank = {'B', 'A', 'N', 'K', 0, 0, 7, 8, 9, 10, 11, 12, 13};
    BodyBuilder expected;
    expected.Word(13 + 24).Word(1).Word(13).Raw(bank).Word(2).Word(0).Word(0);
    EXPECT_EQ(Write(&host), expected.bytes);
    EXPECT_EQ(plex::state::BodySize(&host), 37);
}

TEST_F(StateBody, WithoutAnEffectTheBodyIsEmptyParameterForm)
{
    const Bytes expected = BodyBuilder().Word(28).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).bytes;
    EXPECT_EQ(Write(nullptr), expected);
    EXPECT_EQ(Write(&host), expected) << "a host whose effect never loaded";
}

TEST_F(StateBody, AFreshEffectTakesEveryProgramAndTheCurrentOne)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    char first[] = "Alpha";
    char third[] = "Gamma ray";
    host.SetProgramName(0, first);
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
    EXPECT_EQ(fresh.GetProgram(), 1);
    EXPECT_EQ(Write(&fresh), saved) << "written again, the same bytes";
    EXPECT_EQ(ProgramName(fresh, 0), "Alpha");
    EXPECT_EQ(ProgramName(fresh, 1), "Fixture 1");
    EXPECT_EQ(ProgramName(fresh, 2), "Gamma ray");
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
    const Bytes record = BodyBuilder().Name("Broken").Float(0.5F).Float(0.5F).Float(0.5F).Float(0.5F).bytes;
    const RefusedCase cases[] = {
        {"chunk longer than the data", true, BodyBuilder().Word(60).Word(1).Word(36).Raw({1, 2, 3}).bytes},
        {"chunk beyond the limit", true,
         BodyBuilder().Word(0).Word(1).Word(plex::state::kMaxChunkBytes + 1).Raw(Bytes(64, 7)).bytes},
        {"chunk length negative", true,
         BodyBuilder().Word(0).Word(1).Word(0xFFFFFFF0u).Raw(Bytes(64, 7)).bytes},
        {"records cut short", false,
         BodyBuilder().Word(268).Word(0).Word(3).Word(4).Raw(record).Raw(record).bytes},
        {"record count beyond the limit", false,
         BodyBuilder().Word(0).Word(0).Word(0x7FFFFFFF).Word(4).Raw(record).bytes},
        {"parameter count negative", false,
         BodyBuilder().Word(0).Word(0).Word(1).Word(0xFFFFFFFFu).Raw(record).bytes},
    };
    for (const RefusedCase& c : cases) {
        hosttest::RecordingOwner caseOwner;
        plex::VstHost target(&caseOwner, false);
        Load(target, c.chunks ? KS_PLUGIN_FX_CHUNKS : KS_PLUGIN_FX_WORKING);
        target.SetProgram(1);
        const Bytes before = Write(&target);
        hosttest::FreshProbe();
        EXPECT_FALSE(Read(target, c.body)) << c.name;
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
    body.Word(0).Word(0).Word(5).Word(6);
    for (int p = 0; p < 5; ++p) {
        body.Name("Stored " + std::to_string(p));
        for (int i = 0; i < 6; ++i) {
            body.Float(static_cast<float>(10 * p + i) / 100.0F);
        }
    }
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
        EXPECT_EQ(host.GetParameter(i), static_cast<float>(1000 + i) / 4096.0F) << i;
    }
}

TEST_F(StateBody, ABodyEndingEarlySelectsProgramZero)
{
    Load(host, KS_PLUGIN_FX_WORKING);
    host.SetProgram(2);
    ASSERT_TRUE(Read(host, {}));
    EXPECT_EQ(host.GetProgram(), 0);
    host.SetProgram(2);
    ASSERT_TRUE(Read(host, BodyBuilder().Word(268).Word(0).Word(0).Word(4).bytes));
    EXPECT_EQ(host.GetProgram(), 0) << "no records, the current program read as 0";
}

}  // namespace
