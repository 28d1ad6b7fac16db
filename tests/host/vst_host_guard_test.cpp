// The structured-exception guard around loading, with fixtures that behave like plug-ins compiled
// elsewhere: exceptions an effect handles itself stay its own, a crash under the effect's own
// handler is caught after the effect's frames are unwound, a fault in DllMain is left to the system
// loader, and the thread's handler chain is intact afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_test_support.h"
#include "platform.h"

using hosttest::CountCode;
using hosttest::FixturePath;
using plex::VstHost;

namespace {

// A false alarm of GCC 12 (-Warray-bounds): NtCurrentTeb reads the thread block through a segment
// register at a small constant offset, which the compiler takes for an access to an object of size
// 0 at that address.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
void* HandlerChain()
{
    return reinterpret_cast<NT_TIB*>(NtCurrentTeb())->ExceptionList;  // fs:[0] on i686; unused on x86_64
}
#pragma GCC diagnostic pop

bool ProcessesDoubled(VstHost& host)
{
    float left[4] = {1, 2, 3, 4};
    float right[4] = {1, 1, 1, 1};
    float* channels[2] = {left, right};
    VstEvents none = {};
    host.Process(channels, channels, 4, &none);
    return left[3] == 8.0F && right[0] == 2.0F;
}

struct HandledCase {
    const char* fixture;
    std::int32_t code;   // a probe entry the effect's own handling leaves
    VstIntPtr value;     // its value
    std::int32_t other;  // a second entry expected once, 0 for none
};

class VstHostHandlesItsOwn : public testing::TestWithParam<HandledCase> {};

TEST_P(VstHostHandlesItsOwn, EffectLoadsAndWorks)
{
    const HandledCase& c = GetParam();
    hosttest::FreshProbe();
    hosttest::MessageCatcher catcher;
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath(c.fixture).c_str());
    ASSERT_TRUE(host.HasEffect());
    EXPECT_TRUE(catcher.Messages().empty());
    bool found = false;
    for (const fixture::LogEntry& entry : hosttest::Log()) {
        if (entry.code == c.code) {
            EXPECT_EQ(entry.value, c.value);
            found = true;
        }
    }
    EXPECT_TRUE(found) << "the effect's own handling ran";
    if (c.other != 0) {
        EXPECT_EQ(CountCode(c.other), 1);
    }
    EXPECT_EQ(CountCode(effGetProgramName), 2) << "loading went on after effOpen";
    EXPECT_TRUE(ProcessesDoubled(host));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VstHostHandlesItsOwn,
                         testing::Values(HandledCase{"fx_probe_entry", fixture::kLogProbedUnreadable, 1, 0},
                                         HandledCase{"fx_own_handler", fixture::kLogOwnHandlerHandled, 0,
                                                     fixture::kLogCaughtOwnThrow}),
                         [](const testing::TestParamInfo<HandledCase>& info) {
                             return std::string(info.param.fixture);
                         });

TEST(VstHostGuard, CrashUnderTheEffectsOwnHandlerUnwindsItAndKeepsTheChain)
{
    hosttest::FreshProbe();
    void* chain = HandlerChain();
    {
        VstHost host(nullptr, false);
        hosttest::ExpectRefusedSilently(host, FixturePath("fx_crash_own_frame"));
    }
    // The effect's handler saw the fault pass and was called once more as its frame was unwound.
    EXPECT_EQ(CountCode(fixture::kLogOwnHandlerUnwound), 1);
    EXPECT_EQ(HandlerChain(), chain);

    // Later exceptions find their handlers: the system's (IsBadReadPtr), an effect's own, the guard.
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<const void*>(0x100), 4));
    hosttest::FreshProbe();
    VstHost host(nullptr, false);
    host.LoadPlugin(FixturePath("fx_own_handler").c_str());
    EXPECT_TRUE(host.HasEffect());
    EXPECT_EQ(CountCode(fixture::kLogOwnHandlerHandled), 1);
    const bool completed =
        plex::platform::RunGuarded([](void*) { RaiseException(0xE0000042, 0, 0, nullptr); }, nullptr);
    EXPECT_FALSE(completed);
    EXPECT_EQ(HandlerChain(), chain);
}

TEST(VstHostGuard, FaultInDllMainIsLeftToTheLoaderAndFreesItsLock)
{
    hosttest::FreshProbe();
    VstHost host(nullptr, false);
    hosttest::ExpectRefusedSilently(host, FixturePath("fx_dllmain_fault"));

    // Another thread loads a library at once: the loader's lock is free.
    const std::string other = FixturePath("fx_mono");
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        HMODULE module = LoadLibraryA(other.c_str());
        loaded.store(module != nullptr);
        if (module != nullptr) {
            FreeLibrary(module);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!loaded.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(loaded.load()) << "the other thread still waits for the loader";
    loader.join();
    host.LoadPlugin(FixturePath("fx_working").c_str());
    EXPECT_TRUE(host.HasEffect());
}

TEST(SehGuard, InnerGuardTakesItsOwnExceptionAndTheOuterRunsOn)
{
    struct Run {
        bool inner = true;
        bool after = false;
    } run;
    const bool outer = plex::platform::RunGuarded(
        [](void* context) {
            auto* state = static_cast<Run*>(context);
            state->inner = plex::platform::RunGuarded(
                [](void*) {
                    volatile int* volatile nowhere = nullptr;
                    *nowhere = 1;
                },
                nullptr);
            state->after = true;
        },
        &run);
    EXPECT_TRUE(outer);
    EXPECT_FALSE(run.inner);
    EXPECT_TRUE(run.after);
}

}  // namespace
