// An open libsndfile file, closed when the owner goes away.
#pragma once

#include <sndfile.h>

#include <memory>

namespace plexrender {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

}  // namespace plexrender
