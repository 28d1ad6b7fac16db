// The framework's own services, built into a probe effect of each variant: the text conversions,
// the flag setters, the host requests and the dispatcher's translations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_effect.h"
#include "test_host.h"

namespace {

class ProbeEffect : public AudioEffect {
public:
    // The setProgram test below shows this gives three programs, 0 to 2.
    explicit ProbeEffect(audioMasterCallback audioMaster) : AudioEffect(audioMaster, 3, 2) {}
    void process(float**, float**, std::int32_t) override {}
    // Returning a settable level lets the dispatcher's VU translation be checked against a known
    // input.
    float getVu() override { return level; }
    // The count is static because effClose destroys the object, so the count must outlive it.
    void close() override { ++closed; }

    std::string text(void (AudioEffect::*convert)(float, char*), float value)
    {
        char buffer[32];
        // The expected strings are all short of 32 characters, so the text ends at the converter's
        // own terminator and the '#' fill behind it never shows.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        (this->*convert)(value, buffer);
        return buffer;
    }
    std::string longText(std::int32_t value)
    {
        char buffer[32];
        long2string(value, buffer);
        return buffer;
    }

    float level = 0.0F;
    static inline int closed = 0;
};

// Several expected texts and IDs differ between the two build variants; this picks which ones
// apply.
constexpr bool firstFamily = vst::kFamily == vst::Family::first;

class Framework : public ::testing::Test {
protected:
    void SetUp() override { test::hostState() = test::HostState{}; }
    // The probe is heap-allocated because effClose in TearDown destroys it through the record.
    ProbeEffect* probe = new ProbeEffect(test::testHostCallback);
    AEffect* record = probe->getAeffect();
    void TearDown() override
    {
        // Null means the test already closed the instance itself.
        if (record != nullptr) {
            record->dispatcher(record, effClose, 0, 0, nullptr, 0.0F);
        }
    }
};

TEST_F(Framework, NewInstanceDefaults)
{
    EXPECT_EQ(probe->getSampleRate(), 44100.0F);
    EXPECT_EQ(probe->getBlockSize(), 1024);
    EXPECT_EQ(probe->getProgram(), 0);
    EXPECT_EQ(record->numInputs, 1);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->uniqueID, firstFamily ? 0x66456F4E : 0x4E6F4566);
    EXPECT_EQ(record->object, probe);
    EXPECT_TRUE(test::hostState().requests.empty()) << "the constructor calls nothing on the host";
}

TEST_F(Framework, EachFlagSetterTouchesOnlyItsBit)
{
    probe->hasVu(true);
    probe->canMono(true);
    // The setters OR their bits together, and clearing one bit below must leave the others set.
    EXPECT_EQ(record->flags, effFlagsHasVu | effFlagsCanMono);
    probe->hasVu(false);
    EXPECT_EQ(record->flags, effFlagsCanMono);
    probe->hasClip(true);
    probe->canProcessReplacing(true);
    EXPECT_EQ(record->flags, effFlagsCanMono | effFlagsHasClip | effFlagsCanReplacing);
    probe->canMono(false);
    probe->hasClip(false);
    EXPECT_EQ(record->flags, effFlagsCanReplacing);
}

TEST_F(Framework, DispatcherTranslatesOpcodes)
{
    probe->level = 0.5F;
    // A float level of 0.5 must come back from the dispatcher as the integer 16383.
    EXPECT_EQ(record->dispatcher(record, effGetVu, 0, 0, nullptr, 0.0F), 16383);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 48000.0F);
    EXPECT_EQ(probe->getSampleRate(), 48000.0F);
    record->dispatcher(record, effSetBlockSize, 0, 256, nullptr, 0.0F);
    EXPECT_EQ(probe->getBlockSize(), 256);
    record->dispatcher(record, effSetProgram, 0, 2, nullptr, 0.0F);
    EXPECT_EQ(record->dispatcher(record, effGetProgram, 0, 0, nullptr, 0.0F), 2);
    record->dispatcher(record, effSetProgram, 0, 3, nullptr, 0.0F);
    // Neither 3 (past the last program) nor -1 is accepted, so program 2 stays selected.
    record->dispatcher(record, effSetProgram, 0, -1, nullptr, 0.0F);
    EXPECT_EQ(probe->getProgram(), 2);
    EXPECT_EQ(record->dispatcher(record, effIdentify, 0, 0, nullptr, 0.0F), kEffectIdentify);
}

TEST_F(Framework, CloseRunsCloseDestroysAndAnswersOne)
{
    ProbeEffect::closed = 0;
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0F), 1);
    EXPECT_EQ(ProbeEffect::closed, 1);
    record = nullptr;  // destroyed: TearDown must not close it again
}

TEST_F(Framework, HostRequests)
{
    test::hostState().versionAnswer = 0;
    // A host that answers 0 is reported as version 1.
    EXPECT_EQ(probe->getMasterVersion(), 1);
    test::hostState().versionAnswer = 2400;
    EXPECT_EQ(probe->getMasterVersion(), 2400);
    test::hostState().pinConnectedAnswer = 0;
    // The pin convention is inverted: a host answer of 0 means connected, and 1 means not
    // connected.
    EXPECT_TRUE(probe->isInputConnected(0));
    test::hostState().pinConnectedAnswer = 1;
    EXPECT_FALSE(probe->isInputConnected(0));
    EXPECT_FALSE(probe->isOutputConnected(1));
    const test::HostRequest& pin = test::hostState().requests.back();
    EXPECT_EQ(pin.opcode, audioMasterPinConnected);
    EXPECT_EQ(pin.index, 1);
    // The request carries the pin number in index; for this output query, value is 1.
    EXPECT_EQ(pin.value, 1);

    probe->setParameterAutomated(1, 0.25F);
    const test::HostRequest& automate = test::hostState().requests.back();
    EXPECT_EQ(automate.opcode, audioMasterAutomate);
    EXPECT_EQ(automate.index, 1);
    EXPECT_EQ(automate.opt, 0.25F);

    // With no host callback, every request falls back to a default: version 1, ID 0 and every pin
    // connected.
    ProbeEffect orphan(nullptr);
    EXPECT_EQ(orphan.getMasterVersion(), 1);
    EXPECT_EQ(orphan.getCurrentUniqueId(), 0);
    EXPECT_TRUE(orphan.isInputConnected(0));
    EXPECT_TRUE(orphan.isOutputConnected(0));
}

TEST_F(Framework, Float2String)
{
    struct Case {
        float value;
        const char* text;
    };
    // Every result is exactly 8 characters. The decimals shrink as integer digits grow
    // ("1234.500"), a minus sign takes one of the eight ("-2.25000"), and seven digits leave only
    // the decimal point ("9999999.").
    const std::vector<Case> cases = {
        {1.5F, "1.500000"},
        {0.0F, "0.000000"},
        {-2.25F, "-2.25000"},
        {1234.5F, "1234.500"},
        {9999999.0F, "9999999."},
        {-999999.0F, "-999999."},
        {0.125F, "0.125000"},
        {-0.5F, "-0.50000"},
        {99999999.5F, " Huge!  "},
        {-10000000.0F, " Huge!  "},
        // Too many integer digits for 8 characters: over range, not a number with its leading digits cut.
        {10000000.0F, " Huge!  "},
        {54321000.0F, " Huge!  "},
        {-1000000.0F, " Huge!  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe->text(&AudioEffect::float2string, c.value), c.text) << c.value;
    }
}

TEST_F(Framework, Long2String)
{
    // Positive values may use all eight digits, but negatives only seven after the sign, so
    // -10000000 already counts as too large.
    EXPECT_EQ(probe->longText(99999999), "99999999");
    EXPECT_EQ(probe->longText(100000000), " Huge!  ");
    EXPECT_EQ(probe->longText(42), "     42");
    EXPECT_EQ(probe->longText(-9999999), "-9999999");
    EXPECT_EQ(probe->longText(-10000000), " Huge!  ");
}

TEST_F(Framework, DecibelsHertzAndMilliseconds)
{
    EXPECT_EQ(probe->text(&AudioEffect::dB2string, 1.0F), "0.000000");
    // The text for minus infinity differs between the two variants, and it is what any gain of
    // zero or below produces.
    const std::string minusInfinity = firstFamily ? "  -oo   " : "   -\xB0   ";
    EXPECT_EQ(probe->text(&AudioEffect::dB2string, 0.0F), minusInfinity);
    EXPECT_EQ(probe->text(&AudioEffect::dB2string, -1.0F), minusInfinity);
    // 0.5 is -6.0206 dB: the second family keeps whole tenths.
    EXPECT_EQ(probe->text(&AudioEffect::dB2string, 0.5F), firstFamily ? "-6.02059" : "-6.00000");
    EXPECT_EQ(probe->text(&AudioEffect::Hz2string, 0.0F), "0.000000");
    // The value is a length in samples: 44100 / 100 gives 441 Hz at the default rate, and 0 gives
    // 0 instead of a division by zero.
    EXPECT_EQ(probe->text(&AudioEffect::Hz2string, 100.0F), "441.0000");
    // At 44100 Hz, 44100 samples convert to 1000 ms.
    EXPECT_EQ(probe->text(&AudioEffect::ms2string, 44100.0F), "1000.000");
}

}  // namespace

// Defined outside the anonymous namespace, so it has external linkage and other translation units
// can call it; each call builds a new probe on the given callback.
AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    return new ProbeEffect(audioMaster);
}
