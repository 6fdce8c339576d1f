// The image decoders as their callers reach them: the application layer's
// built-in decoder (PNG or JPEG chosen by the bytes' signature, then the
// decoded image's copy operations), and the codec's ImageDecoder over any
// container (gzip-wrapped data, the solid-colour image, PNG, JPEG) through
// its sniffing entry point and its PNG and JPEG entry points.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "app/image_decoder.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"

namespace {

// A decoded record must describe its own pixels: exactly for the PNG and
// JPEG paths. A texture container's buffer holds at least its first level
// for the formats it sets (RGBA, ETC2), and data as stored otherwise (a PVR
// pixel type without a format number keeps the caller's format).
void CheckRecord(const vitrel::ImageDecoder& d, bool exact = true) {
  uint64_t expected = uint64_t{d.width} * d.height * vitrel::GetPixelFormatRowBytes(d.format);
  if (!exact) {
    if (d.format == vitrel::kPixelFormatETC2RGB8 || d.format == vitrel::kPixelFormatETC2RGBA8) {
      expected = vitrel::EtcHelper::LevelBytes(d.format, d.width, d.height);
    } else if (d.format != vitrel::kPixelFormatRGBA8) {
      expected = 1;
    }
  }
  if (d.pixels.data() == nullptr || (exact ? d.pixels.size() != expected : d.pixels.size() < expected)) {
    __builtin_trap();
  }
  if (d.row_size != vitrel::GetPixelFormatRowBytes(d.format) * d.width) __builtin_trap();
  if (d.width > vitrel::kImageMaxSide || d.height > vitrel::kImageMaxSide) __builtin_trap();
  // Touch the last byte: a buffer shorter than its size shows here.
  volatile uint8_t last = static_cast<const uint8_t*>(d.pixels.data())[d.pixels.size() - 1];
  static_cast<void>(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo_app::DefaultImageDecoder* decoder = orvo_app::GetDefaultImageDecoder();
  std::unique_ptr<orvo_app::IDecodedImage> image(decoder->decodeFromBuffer(data, size));
  if (image) {
    const size_t bytes = image->byteSize();
    if (bytes != image->rowBytes() * static_cast<size_t>(image->height())) __builtin_trap();
    std::vector<uint8_t> copy(bytes);
    if (image->copyPixels(copy.data(), copy.size()) != 0) __builtin_trap();
    std::unique_ptr<orvo_app::IDecodedImage> clone(image->clone());
    std::unique_ptr<orvo_app::IDecodedImage> taken(image->take());
  }

  if (size > UINT32_MAX) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  {
    vitrel::ImageDecoder d;
    if (d.CreateFromData(data, length)) CheckRecord(d, /*exact=*/false);
  }
  {
    vitrel::ImageDecoder d(vitrel::kDataBlockCopy);
    if (d.CreateFromPNG(data, length)) CheckRecord(d);
  }
  {
    vitrel::ImageDecoder d;
    if (d.CreateFromJPEG(data, length)) CheckRecord(d);
  }
  return 0;
}
