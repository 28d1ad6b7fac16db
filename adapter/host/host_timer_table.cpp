#include "host_timer_table.h"

#include <algorithm>

#include "vst_host.h"

namespace plex {

HostTimerTable& HostTimerTable::Instance()
{
    static HostTimerTable table;
    return table;
}

void HostTimerTable::Add(std::uint32_t timerId, VstHost* host)
{
    std::lock_guard guard(lock);
    entries.emplace_back(timerId, host);
}

void HostTimerTable::Remove(std::uint32_t timerId)
{
    std::lock_guard guard(lock);
    std::erase_if(entries, [timerId](const auto& entry) { return entry.first == timerId; });
}

void HostTimerTable::Tick(std::uint32_t timerId)
{
    // The hosts are collected first so that Idle runs without the table's lock: an effect may ask
    // for idle time from inside it, and a host may be destroyed on this thread only.
    std::vector<VstHost*> hosts;
    {
        std::lock_guard guard(lock);
        for (const auto& [id, host] : entries) {
            if (id == timerId) {
                hosts.push_back(host);
            }
        }
    }
    for (VstHost* host : hosts) {
        host->Idle();
    }
}

std::size_t HostTimerTable::Size()
{
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace plex
