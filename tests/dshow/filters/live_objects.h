// A process-wide count of the test filters alive, so that tests can check that every reference was
// given back.
#pragma once

#include <atomic>

namespace plex::dshow::testing {

std::atomic<int>& LiveObjects();

// Counts its owner for as long as it lives.
class LiveObject {
public:
    LiveObject() { ++LiveObjects(); }
    ~LiveObject() { --LiveObjects(); }
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
};

}  // namespace plex::dshow::testing
