// Texture containers and ETC2 data as the codec's callers reach them: the
// bytes as a PVR file (decoded to RGBA and kept compressed, and as type 3),
// as a KTX file (type 6, with its key/value pairs), through the sniffing
// entry point, and as ETC2 block data whose size and format come from the
// first bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"

namespace {

// A record that claims pixels must hold them: touch its last byte.
void TouchRecord(const vitrel::ImageDecoder& d) {
  if (d.pixels.data() == nullptr || d.pixels.size() == 0) __builtin_trap();
  if (d.width > vitrel::kImageMaxSide || d.height > vitrel::kImageMaxSide) __builtin_trap();
  volatile uint8_t last = static_cast<const uint8_t*>(d.pixels.data())[d.pixels.size() - 1];
  static_cast<void>(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  for (uint8_t keep : {0, 1}) {
    vitrel::ImageDecoder d;
    d.keep_compressed = keep;
    if (d.CreateFromPVR(data, length)) {
      TouchRecord(d);
      // Decoded ETC2 is exactly one RGBA level.
      if (keep == 0 && d.format == vitrel::kPixelFormatRGBA8 && d.extra_levels == 0 &&
          d.pixels.size() < uint64_t{d.width} * d.height * 4) {
        __builtin_trap();
      }
    }
  }
  {
    vitrel::ImageDecoder d;
    if (d.DecodeByType(vitrel::kImageTypePVR, data, length)) TouchRecord(d);
  }
  {
    vitrel::ImageDecoder d;
    vitrel::KtxKeyValues key_values;
    if (d.DecodeByType(vitrel::kImageTypeKTX, data, length, &key_values)) {
      TouchRecord(d);
      if (d.format == vitrel::kPixelFormatRGBA8 && d.pixels.size() < uint64_t{d.width} * d.height * 4) {
        __builtin_trap();
      }
    } else if (length != 0) {
      // An invalid file leaves the record empty.
      if (d.format != vitrel::kPixelFormatInvalid || d.pixels.data() != nullptr) __builtin_trap();
    }
  }
  {
    vitrel::ImageDecoder d;
    if (d.CreateFromData(data, length)) TouchRecord(d);
  }

  // ETC2 blocks: width and height (1-256 each) and the format from the
  // first three bytes, the blocks after them.
  if (size >= 3) {
    vitrel::Vector2i extent;
    extent.x = data[0] + 1;
    extent.y = data[1] + 1;
    const int32_t format = (data[2] & 1) != 0 ? vitrel::kPixelFormatETC2RGBA8 : vitrel::kPixelFormatETC2RGB8;
    uint8_t* rgba = vitrel::EtcHelper::DecodeETC2(data + 3, length - 3, extent, format);
    if (rgba != nullptr) {
      volatile uint8_t last = rgba[static_cast<size_t>(extent.x) * extent.y * 4 - 1];
      static_cast<void>(last);
      free(rgba);
    }
  }
  return 0;
}
