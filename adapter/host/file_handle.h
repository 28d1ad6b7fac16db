// FileHandle: an open C library stream, closed when the handle goes.
#pragma once

#include <cstdio>
#include <memory>

namespace plex {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace plex
