// The process-wide list of (timer identifier, host) pairs through which each tick of a host's idle
// timer finds its host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace plex {

class VstHost;

class HostTimerTable {
public:
    static HostTimerTable& Instance();

    void Add(std::uint32_t timerId, VstHost* host);
    // Removes every pair with this timer identifier. An idle call of this timer running on another
    // thread is waited for, so that the host is not destroyed under it; one running on this thread
    // (an idle call that releases its own filter) is not.
    void Remove(std::uint32_t timerId);
    // Calls Idle() on every host registered under this timer identifier. The hosts are looked up
    // under the table's lock, but called after it is released: the effect's idle code never runs
    // under a lock that another thread needs to create or release a filter, and an effect that
    // faults there (its fault is caught, as the system's message dispatch would swallow it) leaves
    // nothing locked. A host removed before its turn is not called.
    void Tick(std::uint32_t timerId);
    std::size_t Size();

private:
    struct RunningCall {
        std::uint32_t timerId;
        std::thread::id thread;
    };

    bool Registered(std::uint32_t timerId, const VstHost* host);
    void EndCall(std::uint32_t timerId);

    // Hosts of different filters may be created and destroyed on different threads, and an idle
    // call may create or destroy hosts on the ticking thread: never held while a host is called.
    std::mutex lock;
    std::condition_variable callEnded;
    std::vector<std::pair<std::uint32_t, VstHost*>> entries;
    std::vector<RunningCall> running;  // idle calls in progress
};

}  // namespace plex
