/*
 * Implements the queue's insertion, removal and playback: Add and Flush keep the events in time
 * order and rewind playPosition, while ApplyDue picks a time limit for each buffer and hands the
 * host every event before it.
 */
#include "param_event_queue.h"

#include <algorithm>
#include <new>

namespace plex {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;

}  // namespace

bool ParamEventQueue::Reserve(std::size_t more)
{
    // Checked first so that size() + more cannot wrap around past max_size.
    if (more > events.max_size() - events.size()) {
        return false;
    }
    try {
        events.reserve(events.size() + more);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ParamEventQueue::Add(std::uint32_t paramIndex, std::int64_t time, float value)
{
    // Finds the first queued event not earlier than time; inserting before it puts the new event
    // ahead of equal times, so adding at 5 to times 3, 5, 7 gives 3, new, 5, 7.
    const auto at = std::find_if(events.begin(), events.end(),
                                 [time](const ParamEvent& queued) { return queued.time >= time; });
    events.insert(at, ParamEvent{time, paramIndex, value});
    playPosition = 0;
}

std::size_t ParamEventQueue::Flush(std::uint32_t paramIndex, std::int64_t start, std::int64_t end)
{
    const auto kept = std::remove_if(events.begin(), events.end(), [&](const ParamEvent& queued) {
        return queued.paramIndex == paramIndex && queued.time >= start && queued.time <= end;
    });
    const auto removed = static_cast<std::size_t>(events.end() - kept);
    events.erase(kept, events.end());
    if (removed != 0) {
        playPosition = 0;
    }
    return removed;
}

void ParamEventQueue::ApplyDue(VstHost& host, const BufferClock& clock, std::int64_t& streamTime)
{
    if (clock.start != 0 && clock.stop != 0) {
        ApplyBefore(host, clock.stop);
        return;
    }
    // A stream whose format claims no sample rate has no duration to add.
    if (clock.samplesPerSec != 0) {
        // For example, 441 frames at 44100 Hz give 441 * 10,000,000 / 44100 = 100,000 units, which
        // is 10 ms.
        const auto units = static_cast<std::int64_t>(static_cast<double>(clock.frames) * kUnitsPerSecond);
        streamTime += units / static_cast<std::int64_t>(clock.samplesPerSec);
    }
    ApplyBefore(host, streamTime);
}

void ParamEventQueue::ApplyBefore(VstHost& host, std::int64_t limit)
{
    // The strict < leaves an event at exactly the limit for the next buffer.
    while (playPosition < events.size() && events[playPosition].time < limit) {
        const ParamEvent& due = events[playPosition];
        host.SetParameter(static_cast<std::int32_t>(due.paramIndex), due.value);
        ++playPosition;
    }
}

}  // namespace plex
