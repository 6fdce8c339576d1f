// The built-in image decoder as its callers reach it: PNG or JPEG chosen by
// the bytes' signature, then the decoded image's copy operations.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "app/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo_app::DefaultImageDecoder* decoder = orvo_app::GetDefaultImageDecoder();
  std::unique_ptr<orvo_app::IDecodedImage> image(decoder->decodeFromBuffer(data, size));
  if (!image) return 0;
  const size_t bytes = image->byteSize();
  if (bytes != image->rowBytes() * static_cast<size_t>(image->height())) __builtin_trap();
  std::vector<uint8_t> copy(bytes);
  if (image->copyPixels(copy.data(), copy.size()) != 0) __builtin_trap();
  std::unique_ptr<orvo_app::IDecodedImage> clone(image->clone());
  std::unique_ptr<orvo_app::IDecodedImage> taken(image->take());
  return 0;
}
