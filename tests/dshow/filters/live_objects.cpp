/*
 * Holds the process-wide count that LiveObject members raise and lower.
 */
#include "live_objects.h"

namespace plex::dshow::testing {

std::atomic<int>& LiveObjects()
{
    static std::atomic<int> count{0};
    return count;
}

}  // namespace plex::dshow::testing
