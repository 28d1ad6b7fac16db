// The two fixture effects the fuzzers feed: one keeping its programs as parameters, one as chunks,
// loaded once from KS_FUZZ_FIXTURE_DIR (the run scripts build them there).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vst_host.h"

struct FixtureHosts {
    plex::VstHost parameters{nullptr, false};
    plex::VstHost chunks{nullptr, false};
    FixtureHosts()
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
