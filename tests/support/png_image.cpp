/*
 * Decodes a PNG file into opaque RGB pixels for the tests. readPng reads the whole file and walks
 * its chunks to collect the header, the palette, the palette transparency and the joined image
 * data. It inflates that data with zlib, then undoes each row's filter byte by byte, using the row
 * above and the pixel to the left. Palette indexes are looked up, and any alpha is blended over
 * white.
 */
#include "support/png_image.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "support/test_support.h"

namespace korvelan::testing {

namespace {

// Reads four bytes at `at` as a big-endian unsigned number, the way PNG stores lengths and sizes:
// bytes 00 00 01 02 give 258.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The Paeth predictor of the PNG filters: the neighbour (left, above, upper left) nearest to
// left + above - upper left.
int paeth(int left, int above, int upperLeft) {
  const int p = left + above - upperLeft;
  const int toLeft = std::abs(p - left), toAbove = std::abs(p - above), toUpperLeft = std::abs(p - upperLeft);
  // Ties go to left first, then to above. With left 10, above 20 and upper left 15, p is 15 and
  // the distances are 5, 5 and 0, so upper left (15) is returned.
  if (toLeft <= toAbove && toLeft <= toUpperLeft) return left;
  return toAbove <= toUpperLeft ? above : upperLeft;
}

}  // namespace

PngImage readPng(const std::string& path) {
  const std::string file = readFile(path);
  const auto fail = [&](const std::string& why) { return std::runtime_error(path + ": " + why); };
  // 33 bytes is the 8-byte signature plus one whole IHDR chunk: 12 bytes of length, type and CRC
  // around its 13 bytes of data. A shorter file, or one without the signature, is refused.
  if (file.size() < 33 || file.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) throw fail("not a PNG");
  PngImage image;
  std::string packed;  // the IDAT chunks joined
  std::string palette, paletteAlpha;
  int channels = 0;
  bool indexed = false;
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so the next chunk
  // starts 12 + length bytes on. Chunks of any other type are stepped over.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = bigEndian(file, at);
    if (length > file.size() - at - 12) throw fail("a chunk runs past the end");
    const std::string_view type(file.data() + at + 4, 4);
    const std::string_view data(file.data() + at + 8, length);
    if (type == "IHDR") {
      image.width = bigEndian(data, 0);
      image.height = bigEndian(data, 4);
      const int depth = data[8], colour = data[9], interlace = data[12];
      indexed = colour == 3;
      // Colour type 2 is RGB (3 bytes a pixel), 6 is RGBA (4) and 3 is palette indexes (1). Any
      // other type leaves channels at 0 and is refused on the next line.
      channels = colour == 2 ? 3 : colour == 6 ? 4 : indexed ? 1 : 0;
      if (depth != 8 || channels == 0 || interlace != 0)
        throw fail("not 8-bit RGB, RGBA or palette pixels without interlacing");
    } else if (type == "PLTE") {
      palette = data;
    } else if (type == "tRNS") {
      paletteAlpha = data;
    } else if (type == "IDAT") {
      packed.append(data);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (channels == 0) throw fail("no IHDR chunk");
  // Each row is a filter byte, then its pixels.
  const std::size_t stride = std::size_t{image.width} * channels;
  std::string raw(image.height * (stride + 1), '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      rawSize != raw.size())
    throw fail("its pixel data does not unpack to the image's size");
  std::vector<int> row(stride), above(stride, 0);
  image.pixels.reserve(std::size_t{image.width} * image.height);
  for (unsigned y = 0; y < image.height; ++y) {
    const char* line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int value = static_cast<unsigned char>(line[1 + i]);
      // With 8-bit samples a pixel is `channels` bytes long, so the same sample of the pixel to
      // the left lies that many bytes back. The first pixel of a row gets 0.
      const int left = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int upperLeft = i >= static_cast<std::size_t>(channels) ? above[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = above[i];
          break;
        case 3:
          predicted = (left + above[i]) / 2;
          break;
        case 4:
          predicted = paeth(left, above[i], upperLeft);
          break;
        default:
          throw fail("row " + std::to_string(y) + " has an unknown filter");
      }
      // The stored byte is a difference modulo 256: a stored 250 with a prediction of 10 gives 4.
      row[i] = (value + predicted) & 0xff;
    }
    for (std::size_t i = 0; i < stride; i += channels) {
      Rgb colour{};
      int alpha = channels == 4 ? row[i + 3] : 255;
      if (indexed) {
        const std::size_t entry = static_cast<std::size_t>(row[i]);
        if (3 * entry + 3 > palette.size()) throw fail("a pixel names no colour of the palette");
        for (int c = 0; c < 3; ++c) colour[c] = static_cast<unsigned char>(palette[3 * entry + c]);
        if (entry < paletteAlpha.size()) alpha = static_cast<unsigned char>(paletteAlpha[entry]);
      } else {
        for (int c = 0; c < 3; ++c) colour[c] = row[i + c];
      }
      Rgb pixel;
      // Blends over white, rounding to the nearest value. A black sample at alpha 128 gives (255 *
      // 127 + 127) / 255 = 127; at alpha 255 the sample is kept as it is.
      for (int c = 0; c < 3; ++c) pixel[c] = (colour[c] * alpha + 255 * (255 - alpha) + 127) / 255;
      image.pixels.push_back(pixel);
    }
    // The decoded row becomes the next row's `above`. Every byte of the old one is rewritten on
    // the next pass.
    above.swap(row);
  }
  return image;
}

}  // namespace korvelan::testing
