// libFuzzer target for the preset and bank readers. The first byte picks the reader (bit 0: bank)
// and the effect (bit 1: one that keeps its programs as chunks); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "file_handle.h"
#include "fixture_hosts.h"
#include "vst_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FixtureHosts hosts;
    if (size < 2) {
        return 0;
    }
    plex::VstHost& host = (data[0] & 2) != 0 ? hosts.chunks : hosts.parameters;
    plex::FileHandle stream(fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb"));
    if (!stream) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        host.LoadBank(stream.get());
    } else {
        host.LoadPreset(stream.get());
    }
    return 0;
}
