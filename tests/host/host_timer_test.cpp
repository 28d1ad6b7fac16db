// The host's 40 ms idle timer and the process-wide timer table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_callback.h"
#include "host_test_support.h"
#include "host_timer_table.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

TEST(HostTimerTable, EachHostRegistersUnderItsTimer)
{
    auto& table = plex::HostTimerTable::Instance();
    const std::size_t before = table.Size();
    {
        plex::VstHost first(nullptr, false);
        plex::VstHost second(nullptr, false);
#if defined(_WIN32)
        EXPECT_NE(first.TimerId(), 0U);
        EXPECT_NE(first.TimerId(), second.TimerId());
        EXPECT_EQ(table.Size(), before + 2);
#else
        EXPECT_EQ(first.TimerId(), 0U);  // no timer outside Windows
        EXPECT_EQ(table.Size(), before);
#endif
    }
    EXPECT_EQ(table.Size(), before);
}

TEST(HostTimerTable, TicksReachOnlyTheirHosts)
{
    hosttest::FreshProbe();
    hosttest::RecordingOwner owner;
    plex::VstHost host(&owner, false);
    host.LoadPlugin(hosttest::FixturePath("fx_working").c_str());
    auto& table = plex::HostTimerTable::Instance();
    table.Add(0xABCD0001U, &host);
    plex::HostCallback(hosttest::Probe().effect, audioMasterAutomate, 1, 0, nullptr, 0.5F);
    for (int tick = 0; tick < 5; ++tick) {
        table.Tick(0xABCD0002U);  // another timer: nothing
    }
    EXPECT_EQ(owner.notes.size(), 2U);
    for (int tick = 0; tick < 5; ++tick) {
        table.Tick(0xABCD0001U);
    }
    table.Remove(0xABCD0001U);
    ASSERT_EQ(owner.notes.size(), 3U);
    EXPECT_EQ(owner.notes.back(), (hosttest::CaptureNote{'E', 1, 0}));
}

// An owner whose capture sink takes its time to hear of a capture's end.
class SlowEndOwner : public hosttest::RecordingOwner {
public:
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};

    void EndCapture(const std::int32_t* indices, std::int32_t count) override
    {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RecordingOwner::EndCapture(indices, count);
        finished = true;
    }
};

// A host is destroyed on another thread than the one its timer ticks on: the removal from the
// table waits for an idle call that is running, so the host is not freed under it.
TEST(HostTimerTable, RemovingAHostWaitsForItsRunningIdleCall)
{
    constexpr std::uint32_t kTimer = 0xABCD0003U;
    hosttest::FreshProbe();
    SlowEndOwner owner;
    plex::VstHost host(&owner, false);
    host.LoadPlugin(hosttest::FixturePath("fx_working").c_str());
    auto& table = plex::HostTimerTable::Instance();
    table.Add(kTimer, &host);
    plex::HostCallback(hosttest::Probe().effect, audioMasterAutomate, 1, 0, nullptr, 0.5F);
    for (int tick = 0; tick < 4; ++tick) {
        table.Tick(kTimer);
    }
    std::thread ticker([&] { table.Tick(kTimer); });  // the fifth tick ends the capture, slowly
    while (!owner.inside.load()) {
        std::this_thread::yield();
    }
    table.Remove(kTimer);
    EXPECT_TRUE(owner.finished.load()) << "Remove returned while the host's idle call was running";
    ticker.join();
    table.Tick(kTimer);
    EXPECT_EQ(owner.notes.size(), 3U) << "removed: no more idle calls";
}

#if defined(_WIN32)
// The real timer: its ticks arrive through this thread's message loop and end an open capture
// after five of them (about 200 ms).
TEST(HostIdleTimer, EndsAnOpenCaptureThroughTheMessageLoop)
{
    hosttest::FreshProbe();
    hosttest::RecordingOwner owner;
    plex::VstHost host(&owner, false);
    host.LoadPlugin(hosttest::FixturePath("fx_working").c_str());
    plex::HostCallback(hosttest::Probe().effect, audioMasterAutomate, 2, 0, nullptr, 0.5F);
    ASSERT_EQ(owner.notes.size(), 2U);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (owner.notes.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(owner.notes.size(), 3U);
    EXPECT_EQ(owner.notes.back(), (hosttest::CaptureNote{'E', 2, 0}));
}
#endif

}  // namespace
