// The images of the SDK overlay engine: pixels copied from the host (marker
// icons, line textures, ground images), shared by the options and overlays
// that show them. The JNI bridge makes them from Java bitmaps.
//
// Threads: a record is written once by whoever makes it and only read after
// it is shared.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

namespace orvo_common {

struct SharedImage {
  uint64_t id = 0;
  double width = 0.0;
  double height = 0.0;
  std::unique_ptr<uint8_t[]> pixels;
  int32_t length = 0;  // bytes of pixels

  bool empty() const { return pixels == nullptr; }
};

// A shared image; null or empty where a bitmap could not be taken.
using ImageRef = std::shared_ptr<SharedImage>;

// The next image id of the process (the counter starts at 0): every image
// the engine or the host makes takes its id from here, so that two images
// never share a cached texture. Defined out of line, in an object of its
// own: a host library linked against the engine's shared library takes the
// engine's counter instead of a copy of its own, whose ids would repeat
// the engine's.
uint64_t NextOverlayImageId();

// A new image of `width` x `height` holding a copy of the RGBA bytes, with
// the next image id.
inline ImageRef MakeSharedImage(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  auto image = std::make_shared<SharedImage>();
  image->id = NextOverlayImageId();
  image->width = width;
  image->height = height;
  image->length = static_cast<int32_t>(rgba.size());
  image->pixels = std::make_unique<uint8_t[]>(rgba.size());
  if (!rgba.empty()) memcpy(image->pixels.get(), rgba.data(), rgba.size());
  return image;
}

}  // namespace orvo_common
