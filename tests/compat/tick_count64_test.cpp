// The GetTickCount64 stand-in: a program linked with it calls through its import slot, reaches the
// system's own function where there is one, and the Windows XP fallback counts milliseconds too.
#include "tick_count64.h"

#include <gtest/gtest.h>

namespace {

using TickCount64Function = ULONGLONG(WINAPI*)();

TickCount64Function SystemTickCount64()
{
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64");
    return reinterpret_cast<TickCount64Function>(reinterpret_cast<void (*)()>(found));
}

TEST(TickCount64, CallsThroughTheSlotReachTheSystemsFunction)
{
    TickCount64Function system = SystemTickCount64();
    ASSERT_NE(system, nullptr);  // Wine, like Vista and later, has it
    ULONGLONG before = system();
    ULONGLONG ours = GetTickCount64();  // bound to the stand-in's slot at link time
    ULONGLONG after = system();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
}

TEST(TickCount64, FallbackCountsMillisecondsForward)
{
    ULONGLONG start = CounterMilliseconds();
    Sleep(50);
    ULONGLONG end = CounterMilliseconds();
    EXPECT_GE(end - start, 40u);  // Sleep waits at least about as long as asked
    EXPECT_LT(end - start, 60'000u);
}

}  // namespace
