// Comparing a rendered RGBA image with a checked-in reference PNG in tests:
// reading the reference, counting the pixels that differ beyond a channel
// tolerance, and writing a diff image (differing pixels red over a dimmed
// copy of the rendered image) when they are too many.
#pragma once

#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"

namespace devkit {
namespace testing {

// Pixels of a PNG file as RGBA rows from the top; false when it cannot be
// read.
inline bool ReadPngRgba(const std::string& path, std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

struct ImageComparison {
  bool reference_read = false;
  bool same_size = false;
  // Pixels with a channel that differs by more than the tolerance.
  uint64_t differing = 0;
  uint64_t total = 0;
  std::string diff_path;  // written when the images differ too much
};

// Compares `rgba` (top row first, `width` x `height`, rows width x 4 bytes)
// with the reference PNG. A pixel differs when any channel differs by more
// than `channel_tolerance`; the images match when at most
// `max_differing_share` of the pixels differ. On a mismatch the diff image
// goes to `diff_path`. With the environment variable
// ENGINE_UPDATE_REFERENCE_IMAGES set, the rendered image replaces the
// reference instead.
inline ImageComparison CompareWithReference(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                            const std::string& reference_path, int channel_tolerance,
                                            double max_differing_share, const std::string& diff_path, bool* matches) {
  ImageComparison result;
  result.total = uint64_t{width} * height;
  *matches = false;
  if (getenv("ENGINE_UPDATE_REFERENCE_IMAGES") != nullptr) {
    *matches =
        WritePngRgba(reference_path.c_str(), rgba.data(), width, height, size_t{width} * 4, PngRowOrder::kTopDown);
    result.reference_read = result.same_size = *matches;
    return result;
  }
  std::vector<uint8_t> reference;
  uint32_t rw = 0, rh = 0;
  result.reference_read = ReadPngRgba(reference_path, &reference, &rw, &rh);
  result.same_size = result.reference_read && rw == width && rh == height;
  std::vector<uint8_t> diff(rgba.size(), 0);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    bool differs = !result.same_size;
    for (size_t c = 0; c < 4 && !differs; ++c) {
      differs = abs(static_cast<int>(rgba[i + c]) - static_cast<int>(reference[i + c])) > channel_tolerance;
    }
    if (differs) ++result.differing;
    diff[i] = differs ? 255 : static_cast<uint8_t>(rgba[i] / 4);
    diff[i + 1] = differs ? 0 : static_cast<uint8_t>(rgba[i + 1] / 4);
    diff[i + 2] = differs ? 0 : static_cast<uint8_t>(rgba[i + 2] / 4);
    diff[i + 3] = 255;
  }
  *matches = result.same_size &&
             static_cast<double>(result.differing) <= max_differing_share * static_cast<double>(result.total);
  if (!*matches) {
    WritePngRgba(diff_path.c_str(), diff.data(), width, height, size_t{width} * 4, PngRowOrder::kTopDown);
    result.diff_path = diff_path;
  }
  return result;
}

}  // namespace testing
}  // namespace devkit
