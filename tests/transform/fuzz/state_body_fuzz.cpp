// libFuzzer target for the state stream's body reader. The first byte picks the effect (bit 0: one
// that keeps its programs as chunks); the rest is the body. A body that is taken must write back
// as a body that is taken again.
#include <cstdint>
#include <cstdlib>

#include "fixture_hosts.h"
#include "memory_bytes.h"
#include "state_stream.h"
#include "vst_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FixtureHosts hosts;
    if (size < 1) {
        return 0;
    }
    plex::VstHost& host = (data[0] & 1) != 0 ? hosts.chunks : hosts.parameters;
    plex::state::MemoryReader in(data + 1, size - 1);
    if (!plex::state::ReadBody(host, in)) {
        return 0;
    }
    plex::state::VectorWriter out;
    if (plex::state::WriteBody(&host, out) != plex::state::WriteResult::Written) {
        std::abort();  // a body read within the limits must write within them
    }
    plex::state::MemoryReader again(out.bytes.data(), out.bytes.size());
    const plex::state::EffectCounts counts = {host.GetProgramCount(), host.GetParameterCount()};
    plex::state::StateBody body;
    if (!plex::state::ParseBody(again, counts, body) || again.Position() != out.bytes.size()) {
        std::abort();  // what the filter writes, it must read
    }
    return 0;
}
