#include "host_timer_table.h"

#include <algorithm>

#include "platform.h"
#include "vst_host.h"

namespace plex {

namespace {

void CallIdle(void* host)
{
    static_cast<VstHost*>(host)->Idle();
}

}  // namespace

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
    std::unique_lock guard(lock);
    std::erase_if(entries, [timerId](const auto& entry) { return entry.first == timerId; });
    const std::thread::id self = std::this_thread::get_id();
    callEnded.wait(guard, [&] {
        return std::none_of(running.begin(), running.end(), [&](const RunningCall& call) {
            return call.timerId == timerId && call.thread != self;
        });
    });
}

bool HostTimerTable::Registered(std::uint32_t timerId, const VstHost* host)
{
    std::lock_guard guard(lock);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& entry) { return entry.first == timerId && entry.second == host; });
}

void HostTimerTable::EndCall(std::uint32_t timerId)
{
    {
        std::lock_guard guard(lock);
        const std::thread::id self = std::this_thread::get_id();
        const auto call = std::find_if(running.begin(), running.end(), [&](const RunningCall& entry) {
            return entry.timerId == timerId && entry.thread == self;
        });
        if (call != running.end()) {
            running.erase(call);
        }
    }
    callEnded.notify_all();
}

void HostTimerTable::Tick(std::uint32_t timerId)
{
    // The hosts to call, taken under the lock together with a note of the running call, which keeps
    // a removal on another thread waiting (and so the hosts alive) until the calls are over.
    std::vector<VstHost*> hosts;
    {
        std::lock_guard guard(lock);
        for (const auto& [id, host] : entries) {
            if (id == timerId) {
                hosts.push_back(host);
            }
        }
        if (hosts.empty()) {
            return;
        }
        running.push_back({timerId, std::this_thread::get_id()});
    }
    for (VstHost* host : hosts) {
        // An idle call before this one, on this thread, may have removed it.
        if (Registered(timerId, host)) {
            platform::RunGuarded(CallIdle, host);
        }
    }
    EndCall(timerId);
}

std::size_t HostTimerTable::Size()
{
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace plex
