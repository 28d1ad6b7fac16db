// The request and reply numbers in the shared record, and a short watch on them. A side that
// expects the other's answer soon (the helper's reply to a processing request, the adapter's next
// sample) watches the number for a moment before it sleeps on its event: while both processes run,
// a request and its reply then cross without waking a sleeping thread on another processor, which
// costs far more than the work itself on a small or virtual machine. The events stay the wake-up
// for everything longer, so a side that watched in vain loses nothing; a wake-up whose number was
// seen already is ignored.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace plex::bridge {

inline std::uint32_t LoadSerial(std::uint32_t& serial)
{
    return std::atomic_ref<std::uint32_t>(serial).load(std::memory_order_acquire);
}

inline void StoreSerial(std::uint32_t& serial, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(serial).store(value, std::memory_order_release);
}

inline constexpr LONGLONG kWatchMicroseconds = 100;

// The performance counter's ticks in kWatchMicroseconds; 0 for a process allowed on one processor
// only, where the other side cannot run while this one watches.
inline LONGLONG WatchTicks()
{
    static const LONGLONG ticks = [] {
        DWORD_PTR mine = 0;
        DWORD_PTR system = 0;
        LARGE_INTEGER frequency = {};
        if (!GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) || (mine & (mine - 1)) == 0 ||
            !QueryPerformanceFrequency(&frequency)) {
            return LONGLONG{0};
        }
        return frequency.QuadPart * kWatchMicroseconds / 1000000;
    }();
    return ticks;
}

inline LONGLONG PerformanceCount()
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Calls seen until it answers true or about kWatchMicroseconds have passed.
template <class Seen> bool WatchBriefly(Seen seen)
{
    const LONGLONG ticks = WatchTicks();
    if (ticks <= 0) {
        return false;
    }
    const LONGLONG start = PerformanceCount();
    for (;;) {
        for (int turn = 0; turn < 64; ++turn) {
            if (seen()) {
                return true;
            }
            YieldProcessor();
        }
        if (PerformanceCount() - start >= ticks) {
            return seen();
        }
    }
}

}  // namespace plex::bridge
