// A small PNG writer for the tests' screenshots: 8-bit RGB, stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plexwrap_test {

// rgb holds width × height pixels, three bytes each, row by row from the top.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace plexwrap_test
