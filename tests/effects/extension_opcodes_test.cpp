// The extension opcodes current hosts ask, for each of the five effects: maker, product, category,
// versions, automation, program names by index, parameter properties and capabilities, with
// indices out of range and null pointers (answered 0, nothing written), and none of it changing
// the effect's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

// Holds the answers expected from one effect; the same effect appears in the suite table with its
// flags and unique ID.
struct ExtensionCase {
    std::string name;
    std::string path;
    std::string vendor;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::string programName;
    std::map<std::int32_t, std::int32_t> steppedParams;  // index: number of states (2: a switch)
};

// gtest prints a parameter with this operator in failure messages, so only the name is shown
// instead of every field.
std::ostream& operator<<(std::ostream& out, const ExtensionCase& c)
{
    return out << c.name;
}

// For example, KSTremolo expects seven states on parameter 2 and a switch on parameter 3, and
// every parameter not listed must report no properties.
const std::vector<ExtensionCase>& Cases()
{
    static const std::vector<ExtensionCase> cases = {
        {"KSTremolo", KS_PLUGIN_KSTREMOLO, "Kestrin", 16, 4, "Init", {{2, 7}, {3, 2}}},
        {"KSLoFi", KS_PLUGIN_KSLOFI, "Kestrin", 16, 3, "Init", {{2, 2}}},
        {"KSOverdrive", KS_PLUGIN_KSOVERDRIVE, "Kestrin", 16, 3, "Init", {}},
        {"Caromel", KS_PLUGIN_CAROMEL, "Quorvex", 2, 15, "Default", {}},
        {"Vorlune", KS_PLUGIN_VORLUNE, "Quorvex", 2, 4, "Default", {}},
    };
    return cases;
}

constexpr char kPattern = '#';

// A host buffer filled with a pattern, to see whether (and what) the effect wrote.
struct Buffer {
    char bytes[256];
    // Pre-filling with '#' lets a test tell bytes the effect wrote from bytes it left alone,
    // including a lone terminator.
    Buffer() { std::fill(std::begin(bytes), std::end(bytes), kPattern); }
    bool Untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](char c) { return c == kPattern; });
    }
    // strnlen bounds the read at 256, so a buffer with no terminator, such as an untouched one,
    // gives 256 '#' characters instead of running past the array.
    std::string Text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
};

class ExtensionOpcodes : public ::testing::TestWithParam<ExtensionCase> {
protected:
    void SetUp() override
    {
        // The host state is shared and records requests. Resetting it here keeps requests from an
        // earlier test out of the empty-requests check in AskingChangesNothing.
        test::hostState() = test::HostState{};
        ASSERT_TRUE(library.loaded()) << GetParam().path;
        ASSERT_NE(fx.get(), nullptr);
    }

    // The state a host could see: current program, every value and every program's name.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> state;
        state.push_back(std::to_string(fx.dispatch(effGetProgram)));
        state.push_back(fx.programName());
        for (std::int32_t i = 0; i < fx->numParams; ++i) {
            // Both the value and its display text go in, so a change that shows in only one of
            // them still makes two snapshots differ.
            state.push_back(std::to_string(fx.get(i)) + " " + fx.display(i));
        }
        return state;
    }

    // Members are built in declaration order, so the library is loaded before the instance is made
    // from it and is unloaded only after the instance is gone.
    test::PluginLibrary library{GetParam().path};
    test::Instance fx{library};
};

TEST_P(ExtensionOpcodes, MakerProductCategoryAndVersions)
{
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(fx.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(fx.dispatch(effGetPlugCategory), kPlugCategEffect);
    // The vendor version must be the same number the record carries in its version field.
    EXPECT_EQ(fx.dispatch(effGetVendorVersion), fx->version);

    Buffer vendor;
    // A successful string answer returns 1; the null-pointer calls below must return 0.
    EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, vendor.bytes), 1);
    EXPECT_EQ(vendor.Text(), c.vendor);
    Buffer product;
    EXPECT_EQ(fx.dispatch(effGetProductString, 0, 0, product.bytes), 1);
    EXPECT_EQ(product.Text(), c.name);

    EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, nullptr), 0);
    EXPECT_EQ(fx.dispatch(effGetProductString, 0, 0, nullptr), 0);

    // The effect's name stays unanswered: the adapter's manager derives class identifiers from it.
    Buffer name;
    EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, name.bytes), 0);
    // Untouched means not even a terminator was written.
    EXPECT_TRUE(name.Untouched());
}

TEST_P(ExtensionOpcodes, EveryParameterAndNothingElseCanBeAutomated)
{
    const ExtensionCase& c = GetParam();
    for (std::int32_t i = 0; i < c.numParams; ++i) {
        EXPECT_EQ(fx.dispatch(effCanBeAutomated, i), 1) << "parameter " << i;
    }
    // INT_MAX and INT_MIN put the extremes of the index type into the range check.
    for (std::int32_t i : {-1, c.numParams, c.numParams + 1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(fx.dispatch(effCanBeAutomated, i), 0) << "parameter " << i;
    }
}

TEST_P(ExtensionOpcodes, ProgramNamesByIndexLeaveTheCurrentProgram)
{
    const ExtensionCase& c = GetParam();
    // Give every program a name of its own (and one a longest name), then go back to program 0.
    for (std::int32_t p = 0; p < c.numPrograms; ++p) {
        fx.dispatch(effSetProgram, 0, p);
        // Program 1 gets 23 characters, the longest name the fuzz test's length check accepts. The
        // others get names like "Init 5", so each index maps to its own text.
        std::string name = p == 1 ? std::string(23, 'L') : c.programName + " " + std::to_string(p);
        fx.dispatch(effSetProgramName, 0, 0, name.data());
    }
    fx.dispatch(effSetProgram, 0, 0);
    // The edit is made after program 0 is selected. If reading a name by index reloaded a program,
    // the 0.123 would be lost and the final snapshot would differ.
    fx.set(0, 0.123F);  // the current program's value, changed without selecting it again
    const auto before = Snapshot();

    for (std::int32_t p = 0; p < c.numPrograms; ++p) {
        // Category -1 and category 0 must both return the same name.
        for (VstIntPtr category : {VstIntPtr{-1}, VstIntPtr{0}}) {
            Buffer text;
            EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, p, category, text.bytes), 1) << "program " << p;
            EXPECT_EQ(text.Text(), p == 1 ? std::string(23, 'L') : c.programName + " " + std::to_string(p));
            // For "Init 3" (6 characters) the terminator sits at byte 6, and bytes 7 to 255 must
            // still hold '#'.
            EXPECT_TRUE(std::all_of(text.bytes + text.Text().size() + 1, std::end(text.bytes), [](char ch) {
                return ch == kPattern;
            })) << "nothing written after the terminator";
        }
    }
    for (std::int32_t p : {-1, c.numPrograms, c.numPrograms + 1, INT_MAX, INT_MIN}) {
        Buffer text;
        EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, p, -1, text.bytes), 0) << "program " << p;
        EXPECT_TRUE(text.Untouched()) << "program " << p;
    }
    EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, 0, -1, nullptr), 0);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(ExtensionOpcodes, SteppedParametersTellTheirStatesAndTheRestNothing)
{
    const ExtensionCase& c = GetParam();
    for (std::int32_t i = 0; i < c.numParams; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        Buffer record;
        const auto found = c.steppedParams.find(i);
        if (found == c.steppedParams.end()) {
            EXPECT_EQ(fx.dispatch(effGetParameterProperties, i, 0, record.bytes), 0);
            EXPECT_TRUE(record.Untouched());
            continue;
        }
        const std::int32_t states = found->second;
        ASSERT_EQ(fx.dispatch(effGetParameterProperties, i, 0, record.bytes), 1);
        VstParameterProperties p;
        // The record is copied out of the char array because that array need not be aligned for
        // the struct.
        std::memcpy(&p, record.bytes, sizeof p);
        EXPECT_TRUE(std::all_of(record.bytes + sizeof p, std::end(record.bytes), [](char ch) {
            return ch == kPattern;
        })) << "nothing written beyond the record";
        EXPECT_EQ(p.flags & kVstParameterUsesIntegerMinMax, 0) << "hosts would send values above 1.0";
        EXPECT_EQ(p.flags & kVstParameterUsesIntStep, 0);
        EXPECT_NE(p.flags & kVstParameterUsesFloatStep, 0);
        EXPECT_EQ((p.flags & kVstParameterIsSwitch) != 0, states == 2);
        // The steps must span 0 to 1 exactly: 7 states give a step of 1/6, and a switch gives a
        // step of 1.
        EXPECT_FLOAT_EQ(p.stepFloat * static_cast<float>(states - 1), 1.0F);
        EXPECT_EQ(p.smallStepFloat, p.stepFloat);
        EXPECT_EQ(p.largeStepFloat, p.stepFloat);
        EXPECT_EQ(std::string(p.label), fx.name(i)) << "the name the host shows without properties";

        // The step values select the states one by one: as many distinct displays as states, and
        // values a tenth of a step either side (a host's rounding) select the same state.
        std::vector<std::string> displays;
        for (std::int32_t k = 0; k < states; ++k) {
            // The product is clamped because k times the step can round slightly above 1 at the
            // last state, e.g. 6 × (1/6).
            const float value = std::min(1.0F, static_cast<float>(k) * p.stepFloat);
            fx.set(i, value);
            displays.push_back(fx.display(i));
            for (float nudge : {-0.1F, 0.1F}) {
                // With a step of 1/6, state 3 (0.5) is checked at about 0.4833 and 0.5167. The
                // nudge below the first state and the one above the last are skipped by the bounds
                // test.
                const float nearby = value + nudge * p.stepFloat;
                if (nearby >= 0.0F && nearby <= 1.0F) {
                    fx.set(i, nearby);
                    EXPECT_EQ(fx.display(i), displays.back()) << "value " << nearby;
                }
            }
        }
        // A count below the number of states would mean two step values produce the same display.
        EXPECT_EQ(std::set<std::string>(displays.begin(), displays.end()).size(),
                  static_cast<std::size_t>(states));
    }
    for (std::int32_t i : {-1, c.numParams, INT_MAX, INT_MIN}) {
        Buffer record;
        EXPECT_EQ(fx.dispatch(effGetParameterProperties, i, 0, record.bytes), 0) << "parameter " << i;
        EXPECT_TRUE(record.Untouched());
    }
    // Even the parameters that do have properties must return 0 for a null buffer.
    for (const auto& [index, states] : c.steppedParams) {
        EXPECT_EQ(fx.dispatch(effGetParameterProperties, index, 0, nullptr), 0);
    }
}

TEST_P(ExtensionOpcodes, CapabilitiesAreHonest)
{
    // The answers follow the canDo convention: 1 means yes, -1 means no, 0 means no answer. A name
    // that differs only in case, or has a trailing space, must get 0.
    const std::vector<std::pair<const char*, VstIntPtr>> answers = {
        {"plugAsChannelInsert", 1},
        {"plugAsSend", 1},
        {"2in2out", 1},
        {"receiveVstEvents", -1},
        {"receiveVstMidiEvent", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"midiProgramNames", -1},
        {"receiveVstTimeInfo", -1},
        {"offline", -1},
        {"bypass", -1},
        {"noRealTime", -1},
        {"1in1out", 0},
        {"hasCockosExtensions", 0},
        {"", 0},
        {"ReceiveVstEvents", 0},
        {"receiveVstEvents ", 0},
    };
    for (const auto& [text, answer] : answers) {
        // The string is copied because dispatch takes a writable pointer, while the literals are
        // const.
        std::string copy = text;
        EXPECT_EQ(fx.dispatch(effCanDo, 0, 0, copy.data()), answer) << '"' << text << '"';
    }
    EXPECT_EQ(fx.dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST_P(ExtensionOpcodes, AskingChangesNothing)
{
    const ExtensionCase& c = GetParam();
    // Program 1 and a value of 0.7 move the state away from defaults, so a query that reset
    // anything would show up in the snapshot.
    fx.dispatch(effSetProgram, 0, 1);
    fx.set(0, 0.7F);
    const auto before = Snapshot();
    // The loop runs from -1 to numParams, so every query also gets one index below and one at the
    // end of the range.
    for (std::int32_t i = -1; i <= c.numParams; ++i) {
        Buffer b;
        fx.dispatch(effCanBeAutomated, i);
        fx.dispatch(effGetParameterProperties, i, 0, b.bytes);
        // The parameter index doubles as a program index here, which sends both in-range and
        // out-of-range program numbers.
        fx.dispatch(effGetProgramNameIndexed, i, 0, b.bytes);
    }
    Buffer b;
    fx.dispatch(effGetVendorString, 0, 0, b.bytes);
    fx.dispatch(effGetProductString, 0, 0, b.bytes);
    fx.dispatch(effGetPlugCategory);
    fx.dispatch(effGetVstVersion);
    fx.dispatch(effGetVendorVersion);
    EXPECT_EQ(Snapshot(), before);
    // The test host logs every callback in requests, so an empty log means none of these queries
    // called back.
    EXPECT_TRUE(test::hostState().requests.empty()) << "nothing reached the host";
}

INSTANTIATE_TEST_SUITE_P(Suite, ExtensionOpcodes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ExtensionCase>& info) { return info.param.name; });

}  // namespace
