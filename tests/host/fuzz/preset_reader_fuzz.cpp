// libFuzzer target for the preset and bank readers. The first byte picks the reader (bit 0: bank)
// and the effect (bit 1: one that keeps its programs as chunks); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fixture_hosts.h"
#include "vst_host.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FixtureHosts hosts;
    if (size < 2) {
        return 0;
    }
    plex::VstHost& host = (data[0] & 2) != 0 ? hosts.chunks : hosts.parameters;
    std::unique_ptr<std::FILE, FileCloser> stream(
        fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb"));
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
