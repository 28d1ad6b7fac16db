// The process-wide list of (timer identifier, host) pairs through which each tick of a host's idle
// timer finds its host.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace plex {

class VstHost;

class HostTimerTable {
public:
    static HostTimerTable& Instance();

    void Add(std::uint32_t timerId, VstHost* host);
    // Removes every pair with this timer identifier.
    void Remove(std::uint32_t timerId);
    // Calls Idle() on every host registered under this timer identifier. The table stays locked
    // meanwhile, so a host being destroyed on another thread waits in Remove until its Idle has
    // returned, and a host removed before its turn is not called.
    void Tick(std::uint32_t timerId);
    std::size_t Size();

private:
    // Hosts of different filters may be created and destroyed on different threads. Recursive: an
    // idle call may create or destroy a host on the ticking thread.
    std::recursive_mutex lock;
    std::vector<std::pair<std::uint32_t, VstHost*>> entries;
};

}  // namespace plex
