// libFuzzer target for the state stream's body reader. The first byte picks the effect (bit 0: one
// that keeps its programs as chunks); the rest is the body. A body that is taken must write back
// as a body that is taken again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory_bytes.h"
#include "state_stream.h"
#include "vst_host.h"

namespace {

struct Hosts {
    plex::VstHost parameters{nullptr, false};
    plex::VstHost chunks{nullptr, false};
    Hosts()
    {
        const std::string dir = KS_FUZZ_FIXTURE_DIR;
        parameters.LoadPlugin((dir + "/fx_working.so").c_str());
        chunks.LoadPlugin((dir + "/fx_chunks.so").c_str());
        if (!parameters.HasEffect() || !chunks.HasEffect()) {
            std::fprintf(stderr, "fixture effects not found in %s\n", dir.c_str());
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Hosts hosts;
    if (size < 1) {
        return 0;
    }
    plex::VstHost& host = (data[0] & 1) != 0 ? hosts.chunks : hosts.parameters;
    plex::state::MemoryReader in(data + 1, size - 1);
    if (!plex::state::ReadBody(host, in)) {
        return 0;
    }
    plex::state::VectorWriter out;
    plex::state::WriteBody(&host, out);
    plex::state::MemoryReader again(out.bytes.data(), out.bytes.size());
    const plex::state::EffectCounts counts = {host.GetProgramCount(), host.GetParameterCount()};
    plex::state::StateBody body;
    if (!plex::state::ParseBody(again, counts, body) || again.Position() != out.bytes.size()) {
        std::abort();  // what the filter writes, it must read
    }
    return 0;
}
