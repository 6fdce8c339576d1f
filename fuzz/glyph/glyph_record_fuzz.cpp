// Records of the glyph store's index file as they are read back from disk:
// the bytes are read as a metrics record and as a bitmap header through the
// tagged record reader. Whatever the bytes, a record is refused or its
// values are finite, a header reads back the same once written again, and
// a header taken as usable describes exactly width x height bytes of at
// most a megapixel.
#include <stddef.h>
#include <stdint.h>

#include <cmath>

#include "glyph/cache/glyph_store.h"
#include "glyph/cache/glyph_store_constants.h"
#include "qtk/codec/data_block.h"
#include "render/base/record_buffer.h"

namespace {

constexpr size_t kFuzzGlyphRecordMaxBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzGlyphRecordMaxBytes) return 0;
  vitrel::DataBlock blob(vitrel::kDataBlockBorrow);
  blob.SetData(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow);

  // Every value of the record, one after another.
  vitrel::BufferReader reader(blob);
  if (reader.Decode()) {
    size_t values = 0;
    while (reader.Next() != nullptr) {
      if (++values > size) __builtin_trap();  // each value takes at least a byte
    }
  }

  float metrics[maco::kGlyphStoredMetricsCount];
  if (maco::DecodeGlyphMetricsRecord(blob, metrics)) {
    for (float value : metrics) {
      if (!std::isfinite(value)) __builtin_trap();
    }
  }

  maco::GlyphBitmapHeader header;
  if (maco::DecodeGlyphBitmapHeader(blob, &header)) {
    vitrel::DataBlock again;
    if (!maco::EncodeGlyphBitmapHeader(header, &again)) __builtin_trap();
    maco::GlyphBitmapHeader back;
    if (!maco::DecodeGlyphBitmapHeader(again, &back)) __builtin_trap();
    if (back.width != header.width || back.height != header.height || back.crc != header.crc ||
        back.reserved != header.reserved || back.length != header.length) {
      __builtin_trap();
    }
    if (maco::IsUsableGlyphBitmapHeader(header)) {
      const uint64_t pixels = static_cast<uint64_t>(header.width) * header.height;
      if (pixels == 0 || pixels > maco::kGlyphMaxBitmapPixels || pixels != header.length) __builtin_trap();
    }
  }
  return 0;
}
