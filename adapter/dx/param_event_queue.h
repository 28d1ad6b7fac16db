// ParamEventQueue: the filter's queued parameter changes. Each envelope segment a DirectX host adds
// becomes one ParamEvent, a jump to the segment's end value at its end time; the audio transform asks
// the queue before every buffer to apply, through the VstHost, the events that have fallen due.
//
// Events are kept in ascending time order; a new event goes before queued events of the same time.
// Applied events stay queued: playPosition only moves forward while the stream plays and is set back
// to the first event when streaming starts and whenever the queue changes, so every start replays
// the queue from the beginning.
//
// Times are 100-ns reference-time units held in 64 bits, as are the segment times they come from,
// so automation hours into a song falls due when it should.
//
// When an event falls due for a buffer: for a buffer with both start and stop time stamps non-zero,
// when its time is before the buffer's stop time; otherwise the running stream time first advances
// by the buffer's duration (frames * 10,000,000 / sample rate, truncated) and the event is due when
// its time is before the stream time. An event at a buffer's stop time is applied with the next one.
//
// Not thread-safe: the filter uses it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_transform.h"
#include "vst_host.h"

namespace plex {

struct ParamEvent {
    std::int64_t time;  // 100-ns units since the stream started
    std::uint32_t paramIndex;
    float value;
};

class ParamEventQueue : public EventSource {
public:
    ParamEventQueue() = default;
    ParamEventQueue(const ParamEventQueue&) = delete;
    ParamEventQueue& operator=(const ParamEventQueue&) = delete;

    // Makes room for more events, so that the next that many Adds allocate nothing; false (and
    // nothing changed) when the memory cannot be had.
    bool Reserve(std::size_t more);
    // Queues a change of paramIndex to value at time; rewinds. Throws std::bad_alloc without room.
    void Add(std::uint32_t paramIndex, std::int64_t time, float value);
    // Removes paramIndex's events with start <= time <= end; rewinds when something went. Returns
    // the number removed.
    std::size_t Flush(std::uint32_t paramIndex, std::int64_t start, std::int64_t end);
    // The next event to apply becomes the first of the queue.
    void Rewind() { playPosition = 0; }

    // EventSource: applies the events due before the buffer clock describes. Allocates nothing.
    void ApplyDue(VstHost& host, const BufferClock& clock, std::int64_t& streamTime) override;

    const std::vector<ParamEvent>& Events() const { return events; }
    std::size_t PlayPosition() const { return playPosition; }

private:
    void ApplyBefore(VstHost& host, std::int64_t limit);

    std::vector<ParamEvent> events;
    std::size_t playPosition = 0;
};

}  // namespace plex
