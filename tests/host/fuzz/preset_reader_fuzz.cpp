// libFuzzer target for the preset and bank readers. The first byte picks the reader (bit 0: bank)
// and the effect (bit 1: one that keeps its programs as chunks); the rest is the file. A file that
// is taken must write back as a file that is taken again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "file_handle.h"
#include "fixture_hosts.h"
#include "platform.h"
#include "vst_host.h"

namespace {

// The host's own file for what it holds now, read back into it; aborts when that is refused.
void ReadBackOwnFile(plex::VstHost& host, bool bank)
{
    char* written = nullptr;
    std::size_t size = 0;
    {
        plex::FileHandle out(open_memstream(&written, &size));
        if (!out) {
            return;
        }
        if (bank) {
            host.SaveBank(out.get());
        } else {
            host.SavePreset(out.get());
        }
    }
    std::unique_ptr<char, decltype(&std::free)> bytes(written, &std::free);
    const auto before = plex::platform::MessagesShown();
    plex::FileHandle in(fmemopen(bytes.get(), size, "rb"));
    if (!in || size == 0) {
        std::abort();  // the host wrote nothing
    }
    if (bank) {
        host.LoadBank(in.get());
    } else {
        host.LoadPreset(in.get());
    }
    if (plex::platform::MessagesShown() != before) {
        std::abort();  // what the host writes, it must read
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FixtureHosts hosts;
    if (size < 2) {
        return 0;
    }
    plex::VstHost& host = (data[0] & 2) != 0 ? hosts.chunks : hosts.parameters;
    const bool bank = (data[0] & 1) != 0;
    plex::FileHandle stream(fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb"));
    if (!stream) {
        return 0;
    }
    const auto before = plex::platform::MessagesShown();
    if (bank) {
        host.LoadBank(stream.get());
    } else {
        host.LoadPreset(stream.get());
    }
    if (plex::platform::MessagesShown() == before) {
        ReadBackOwnFile(host, bank);
    }
    return 0;
}
