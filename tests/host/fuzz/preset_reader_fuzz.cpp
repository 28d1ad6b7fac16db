// libFuzzer target for the preset and bank readers. The first byte picks the reader (bit 0: bank)
// and the effect (bit 1: one that keeps its programs as chunks); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Hosts hosts;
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
