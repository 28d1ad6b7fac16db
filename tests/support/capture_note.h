// One call a host's capture sink heard: B(egin), C(hanged) with the new value, E(nd), for a
// parameter index.
#pragma once

#include <cstdint>
#include <ostream>

namespace test {

struct CaptureNote {
    char kind;  // 'B'egin, 'C'hanged, 'E'nd
    std::int32_t index;
    float value;
    bool operator==(const CaptureNote&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CaptureNote& note)
{
    return out << note.kind << note.index << "=" << note.value;
}

}  // namespace test
