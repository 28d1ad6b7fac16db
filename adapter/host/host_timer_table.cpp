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
    std::lock_guard guard(lock);
    // By position, looked up afresh each time: an idle call on this thread may add or remove hosts.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == timerId) {
            entries[i].second->Idle();
        }
    }
}

std::size_t HostTimerTable::Size()
{
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace plex
