// JPEG bytes (packaged images, pack entries, host resources) to RGBA pixels.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "app/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t width = 0;
  int32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels(orvo_app::DecodeJpegToRgba(data, size, &width, &height));
  if (pixels) {
    // Touch the first and last pixel: the buffer must hold width x height x 4 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    volatile uint8_t sink = static_cast<uint8_t>(pixels[0] ^ pixels[bytes - 1]);
    (void)sink;
  }
  return 0;
}
