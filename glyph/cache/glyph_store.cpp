/*
 * Turns glyph metrics and bitmap headers into store records and back, and builds the keys and file
 * names they are stored under. Encoding packs an array of fixed length; decoding goes through
 * RecordArray and Element, so a short record yields zeros instead of a failure. Decoding a header
 * does not judge it: IsUsableGlyphBitmapHeader is the separate check of its sizes. Both kinds of
 * key start from KeyFields. No state is kept between calls.
 */
#include "glyph/cache/glyph_store.h"

#include <dirent.h>
#include <msgpack.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <cmath>

#include "qtk/checksum.h"
#include "qtk/codec/data_block.h"
#include "render/base/record_buffer.h"

namespace maco {

namespace {

constexpr float kGlyphLargestKeySize = 256.0f;  // sizes below this fit the key's 8 bits

int32_t ToStoredInteger(float value) {
  if (!std::isfinite(value)) return 0;
  // The literal rounds to 2147483648 as a float, the first value past the range, so whatever
  // reaches the cast below fits; converting a value that does not fit is undefined in C++.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);  // truncates toward zero
}

// The record's array, or null.
const msgpack_object_array* RecordArray(vitrel::BufferReader* reader) {
  if (!reader->Decode()) return nullptr;
  const msgpack_object* first = reader->Next();
  if (first == nullptr || first->type != MSGPACK_OBJECT_ARRAY) return nullptr;
  // Points into the object that the reader handed out, so use it only while the reader lives, as
  // both decoders do.
  return &first->via.array;
}

// Null for an index past the end, which ReadMetricValue and ReadField turn into 0.
const msgpack_object* Element(const msgpack_object_array& array, size_t index) {
  return index < array.size ? &array.ptr[index] : nullptr;
}

float ReadMetricValue(const msgpack_object* value) {
  if (value == nullptr) return 0.0f;
  double read = 0.0;
  switch (value->type) {
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
      read = static_cast<double>(value->via.u64);
      break;
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
      read = static_cast<double>(value->via.i64);
      break;
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
      // msgpack-c keeps both float widths in f64 once unpacked.
      read = value->via.f64;
      break;
    default:
      return 0.0f;
  }
  // Narrowing comes before the finite test, so a double too large for a float also ends as 0.
  const float narrowed = static_cast<float>(read);
  return std::isfinite(narrowed) ? narrowed : 0.0f;
}

// An integer that fits `max` (unsigned) or, when negatives are allowed, a
// negative one down to INT32_MIN as its two's complement bits; else 0.
uint32_t ReadField(const msgpack_object* value, uint64_t max, bool negatives) {
  if (value == nullptr) return 0;
  if (value->type == MSGPACK_OBJECT_POSITIVE_INTEGER) {
    return value->via.u64 <= max ? static_cast<uint32_t>(value->via.u64) : 0;
  }
  if (value->type == MSGPACK_OBJECT_NEGATIVE_INTEGER && negatives && value->via.i64 >= INT32_MIN) {
    // For example, -1 comes back as 0xFFFFFFFF, so a 32-bit field stored as signed keeps its bits.
    return static_cast<uint32_t>(static_cast<int32_t>(value->via.i64));
  }
  return 0;
}

bool KeyFields(const glyph::GlyphDataRequest& request, uint64_t* key) {
  const float size = request.font.getSize();
  // Must precede the cast below, which is undefined for negative, NaN or huge sizes. The key is
  // left unwritten on refusal.
  if (!(size >= 0.0f && size < kGlyphLargestKeySize)) return false;  // also refuses NaN
  // Sizes 31.0 and 31.9 both give 31 and so share a key.
  const uint64_t sizeField = static_cast<uint64_t>(static_cast<uint32_t>(size)) & kGlyphKeyFieldMask;
  const uint64_t styleField =
      static_cast<uint64_t>(static_cast<uint32_t>(FontStyleCode(request.font.getFaceWord().word))) & kGlyphKeyFieldMask;
  *key = (static_cast<uint64_t>(request.key) << kGlyphKeyCharShift) | (sizeField << kGlyphKeySizeShift) |
         (styleField << kGlyphKeyStyleShift);
  return true;
}

}  // namespace

bool EncodeGlyphMetricsRecord(const float* values, vitrel::DataBlock* out) {
  if (values == nullptr) return false;
  vitrel::BufferWriter writer(out);
  writer.PackArray(kGlyphStoredMetricsCount);
  for (size_t i = 0; i < kGlyphStoredMetricsCount; ++i) {
    // A third value of 1.52 becomes 97.28 and is stored as 97, which decodes to 1.515625; a first
    // value of 12.7 is stored as 12.
    const float scaled = i < kGlyphWholeMetricsCount ? values[i] : values[i] * kGlyphMetricsFixedScale;
    writer.PackInt32(ToStoredInteger(scaled));
  }
  return writer.Finish();
}

bool EncodeGlyphBitmapHeader(const GlyphBitmapHeader& header, vitrel::DataBlock* out) {
  vitrel::BufferWriter writer(out);
  writer.PackArray(kGlyphBitmapHeaderCount);
  // The order of these fields is the file format: DecodeGlyphBitmapHeader reads them back by
  // position, 0 to 4.
  writer.PackUInt16(header.width);
  writer.PackUInt16(header.height);
  writer.PackUInt32(header.crc);
  writer.PackInt32(header.reserved);
  writer.PackUInt32(header.length);
  return writer.Finish();
}

bool DecodeGlyphMetricsRecord(const vitrel::DataBlock& blob, float values[kGlyphStoredMetricsCount]) {
  vitrel::BufferReader reader(blob);
  const msgpack_object_array* array = RecordArray(&reader);
  // On failure the caller's values stay untouched; past this point all six are written.
  if (array == nullptr) return false;
  for (size_t i = 0; i < kGlyphStoredMetricsCount; ++i) {
    const float read = ReadMetricValue(Element(*array, i));
    values[i] = i < kGlyphWholeMetricsCount ? read : read / kGlyphMetricsFixedScale;
  }
  return true;
}

bool DecodeGlyphBitmapHeader(const vitrel::DataBlock& blob, GlyphBitmapHeader* header) {
  vitrel::BufferReader reader(blob);
  const msgpack_object_array* array = RecordArray(&reader);
  if (array == nullptr) return false;
  header->width = static_cast<uint16_t>(ReadField(Element(*array, 0), UINT16_MAX, false));
  header->height = static_cast<uint16_t>(ReadField(Element(*array, 1), UINT16_MAX, false));
  header->crc = ReadField(Element(*array, 2), UINT32_MAX, true);
  header->reserved = static_cast<int32_t>(ReadField(Element(*array, 3), UINT32_MAX, true));
  header->length = ReadField(Element(*array, 4), UINT32_MAX, true);
  return true;
}

bool IsUsableGlyphBitmapHeader(const GlyphBitmapHeader& header) {
  // Cannot overflow: 65,535 x 65,535 is 4,294,836,225, which still fits 32 bits.
  const uint32_t pixels = static_cast<uint32_t>(header.width) * static_cast<uint32_t>(header.height);
  return header.width != 0 && header.height != 0 && pixels <= kGlyphMaxBitmapPixels && header.length == pixels;
}

bool GlyphMetricsKey(const glyph::GlyphDataRequest& request, uint64_t* key) { return KeyFields(request, key); }

bool GlyphRasterKey(const glyph::GlyphDataRequest& request, uint64_t* key) {
  if (!KeyFields(request, key)) return false;
  // An emoji's own drawing mode is ignored, so requests that differ only in it share one bitmap.
  const uint32_t mode = request.emoji != 0 ? kGlyphEmojiDrawingMode : request.drawingMode;
  const uint32_t kind = kGlyphRasterKeyMark | (request.distanceField != 0 ? kGlyphDistanceFieldKeyBit : 0);
  *key |= (static_cast<uint64_t>(mode & kGlyphKeyFieldMask) << kGlyphKeyModeShift) | kind;
  return true;
}

std::string GlyphFontVersionText(const std::string& fontVersion) {
  char text[16];
  // The largest CRC, 4294967295, takes ten digits and the terminator, so 16 bytes are enough.
  snprintf(text, sizeof(text), "%u", qtk::Crc32(fontVersion.data(), static_cast<uint32_t>(fontVersion.size())));
  return text;
}

std::string GlyphIndexFileName(const std::string& prefix, const std::string& version) {
  return prefix + kGlyphFileMarker + kGlyphIndexFilePart + version + kGlyphFileSuffix;
}

std::string GlyphBitmapFileName(const std::string& prefix, const std::string& version) {
  return prefix + kGlyphFileMarker + kGlyphBitmapFilePart + version + kGlyphFileSuffix;
}

// Prefix and version are not looked at, so the names may belong to several stores. They come
// without the directory, in the order readdir gives them.
std::vector<std::string> ListGlyphStoreFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (directory.empty()) return names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  const size_t suffixLength = strlen(kGlyphFileSuffix);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the suffix.
    if (name.size() < suffixLength || name.compare(name.size() - suffixLength, suffixLength, kGlyphFileSuffix) != 0) {
      continue;
    }
    struct stat info;
    // lstat does not follow symbolic links, so a link is skipped even when it leads to a regular
    // file.
    if (lstat((directory + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace maco
