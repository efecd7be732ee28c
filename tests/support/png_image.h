// The pixels of a PNG file, for tests that look at what a helper drew.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace korvelan::testing {

using Rgb = std::array<int, 3>;

// An image as RGB pixels, row by row from the top.
struct PngImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(unsigned x, unsigned y) const { return pixels[std::size_t{y} * width + x]; }
};

// Reads a PNG of 8-bit RGB, RGBA or palette pixels, not interlaced, as R's png() writes them (a
// palette when the image has few colours); pixels that are not opaque are laid over white. Throws
// std::runtime_error saying why for any other file.
PngImage readPng(const std::string& path);

}  // namespace korvelan::testing
