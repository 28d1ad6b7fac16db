// Unloading while another thread is inside Process: the effect is taken away at once, closed when
// the running call has left it, and its library freed only after Process has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "host_test_support.h"

using hosttest::FixturePath;
using plex::VstHost;

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::atomic<bool>& flag, bool value)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (flag.load() != value) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class VstHostUnload : public testing::TestWithParam<bool> {};

TEST_P(VstHostUnload, WhileProcessRunsOnAnotherThread)
{
    auto& probe = hosttest::FreshProbe();
    const std::string path = FixturePath("fx_working");
    VstHost host(nullptr, GetParam());
    host.LoadPlugin(path.c_str());
    host.Resume();

    std::vector<float> left(256, 1.0F);
    std::vector<float> right(256, 1.0F);
    float* channels[2] = {left.data(), right.data()};
    VstEvents none = {};
    probe.holdProcess.store(true);
    std::atomic<bool> processReturned{false};
    std::thread audio([&] {
        host.Process(channels, channels, 256, &none);
        processReturned.store(true);
    });
    ASSERT_TRUE(WaitFor(probe.inProcess, true));

    auto unload = std::async(std::launch::async, [&] { return host.UnloadPlugin(); });
    // The effect is taken away at once; it is not closed under the running call, and the library
    // stays loaded.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (host.HasEffect() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(host.HasEffect());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hosttest::CountCode(effClose), 0);
    EXPECT_TRUE(hosttest::IsLoaded(path));
    EXPECT_FALSE(processReturned.load());

    probe.holdProcess.store(false);
    audio.join();
    EXPECT_TRUE(unload.get());
    EXPECT_EQ(hosttest::CountCode(effClose), 1);
    EXPECT_FALSE(hosttest::IsLoaded(path));
    // The processing call that was running finished its block (in fixed mode the first block
    // goes out silent).
    EXPECT_EQ(left[0], GetParam() ? 0.0F : 2.0F);
}

INSTANTIATE_TEST_SUITE_P(Modes, VstHostUnload, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Fixed" : "Variable");
                         });

// Many loads and unloads racing a thread that processes without pause. Run under the address and
// thread sanitizers, this finds any use of a closed effect, a freed library or a released buffer.
TEST(VstHostUnloadStress, ManyRacesWithProcess)
{
    hosttest::FreshProbe();
    const std::string path = FixturePath("fx_working");
    for (bool fixed : {false, true}) {
        VstHost host(nullptr, fixed);
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            std::vector<float> left(300, 0.5F);
            std::vector<float> right(300, 0.5F);
            float* channels[2] = {left.data(), right.data()};
            VstEvents none = {};
            while (!stop.load()) {
                host.Process(channels, channels, 300, &none);
            }
        });
        for (int round = 0; round < 200; ++round) {
            host.LoadPlugin(path.c_str());
            host.UnloadPlugin();
        }
        stop.store(true);
        audio.join();
        EXPECT_FALSE(hosttest::IsLoaded(path));
    }
    EXPECT_EQ(hosttest::CountCode(effOpen), 400);
    EXPECT_EQ(hosttest::CountCode(effClose), 400);
}

}  // namespace
