// Writes RGBA pixels to a PNG file or into memory (8 bits per channel, with
// alpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devkit {

enum class PngRowOrder {
  kTopDown,   // first row in memory is the top of the image
  kBottomUp,  // first row is the bottom, as glReadPixels returns them
};

// Largest width or height written.
inline constexpr uint32_t kPngMaxDimension = 65535;

// Writes `width` x `height` RGBA pixels, rows `stride` bytes apart, to `path`
// (replacing any file there), with the top row first in the file. Returns
// false, logging why and leaving no file behind, for a null path or pixels, a
// zero or too large size, a stride below width * 4, a path that holds
// something other than a regular file, or a file that cannot be written.
bool WritePngRgba(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                  PngRowOrder order);

// The same image as PNG bytes in `out` (replaced; cleared on failure), most
// compressed. False for null pixels or output or a size WritePngRgba refuses.
bool EncodePngRgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, PngRowOrder order,
                   std::string* out);

}  // namespace devkit
