/*
 * Converts between the byte and record layouts that the engine's named overlays, tile list and
 * traffic texture use. Apart from the atomic name counter the functions keep no state, so each
 * call depends on its arguments alone. The arrow path has two steps that must agree on the slots
 * of the record between them.
 */
#include "engine/object/orvo_engine_tile_keys.h"

#include <atomic>

namespace {

// The traffic texture: PVR version 3 header bytes and where it keeps the
// width and the metadata size.
constexpr int64_t kPvrHeaderBytes = 52;
constexpr int64_t kPvrWidthOffset = 28;
constexpr int64_t kPvrMetadataOffset = 48;
constexpr int64_t kTrafficBytesPerPixel = 4;
constexpr int32_t kTrafficFirstColumn = 8;
constexpr int32_t kTrafficColumns = 4;

std::atomic<uint32_t> g_namedOverlayCounter{0};

// Assembles the value byte by byte, so neither the pointer's alignment nor the host's byte order
// matters.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<uint64_t> DecodeTileList(const uint8_t* buffer, size_t size) {
  std::vector<uint64_t> keys;
  if (buffer == nullptr || size == 0) return keys;
  const size_t count = buffer[0];
  keys.reserve(count);
  // The count is read without advancing, so byte 0 also serves as the first key's skipped byte.
  // From then on the cursor moves past a key before its digits are checked, so a bad key is
  // dropped and the next one still decodes, while a truncated one ends the list.
  size_t at = 0;
  for (size_t k = 0; k < count; ++k) {
    if (at + 2 > size) break;
    const size_t length = buffer[at + 1];
    at += 2;
    if (at + length > size) break;
    const char* digits = reinterpret_cast<const char*>(buffer + at);
    at += length;
    uint32_t x = 0, y = 0;
    bool valid = length <= kTileKeyLevelBits;
    for (size_t i = 0; i < length && valid; ++i) {
      const char c = digits[i];
      if (c < '0' || c > '9') {
        valid = false;
        break;
      }
      // The first digit is the coarsest and weighs most. Bit 0 of a digit adds to x, the higher
      // bits to y: "213" has weights 4, 2, 1 and gives x = 2 + 1 = 3, y = 4 + 1 = 5 at level 3.
      const uint32_t weight = uint32_t{1} << (length - 1 - i);
      if (c & 1) x += weight;
      if (c & 0x0e) y += weight;
    }
    if (valid) keys.push_back(PackTileKey(static_cast<uint32_t>(length), x, y));
  }
  return keys;
}

std::string NextNamedOverlayName(const char* prefix) {
  // The atomic increment gives concurrent callers different numbers, and all prefixes share the
  // counter. Widening before the last addition keeps the largest value from wrapping to 0.
  const uint32_t value = g_namedOverlayCounter.fetch_add(1) + 1;
  return std::string(prefix) + std::to_string(static_cast<uint64_t>(value) + 1);
}

bool PaintTrafficBands(uint8_t* bytes, int32_t length, const OrvoColor4f& c1, const OrvoColor4f& c2,
                       const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5) {
  if (bytes == nullptr || length < kPvrHeaderBytes) return false;
  const int64_t width = ReadLe32(bytes + kPvrWidthOffset);
  const int64_t metadata = ReadLe32(bytes + kPvrMetadataOffset);
  // Pixels start after the metadata. With no metadata and a width of 32, row 1, column 8 lies at
  // 52 + 4 * (32 + 8) = 212. The 64-bit arithmetic keeps large header values from overflowing.
  const int64_t pixels = kPvrHeaderBytes + metadata;
  auto paint = [&](const OrvoColor4f& c, int32_t firstRow, int32_t rows) {
    if (c.alpha == 0.0f) return;
    // Channels are expected within 0 to 1; the cast truncates, so 0.5 gives 127.
    const uint8_t rgba[4] = {static_cast<uint8_t>(c.red * 255.0f), static_cast<uint8_t>(c.green * 255.0f),
                             static_cast<uint8_t>(c.blue * 255.0f), static_cast<uint8_t>(c.alpha * 255.0f)};
    for (int32_t row = firstRow; row < firstRow + rows; ++row) {
      for (int32_t column = kTrafficFirstColumn; column < kTrafficFirstColumn + kTrafficColumns; ++column) {
        const int64_t at = pixels + kTrafficBytesPerPixel * (row * width + column);
        // Checked for each pixel, so a short texture is painted as far as it reaches and the
        // result is still true.
        if (at < 0 || at + kTrafficBytesPerPixel > length) continue;
        for (int i = 0; i < 4; ++i) bytes[at + i] = rgba[i];
      }
    }
  };
  paint(c3, 0, 24);
  paint(c4, 24, 20);
  paint(c2, 44, 16);
  paint(c1, 60, 12);
  // Rows 72 to 79 lie between c1 and c5 and keep their pixels.
  paint(c5, 80, 8);
  return true;
}

OrvoArrowOverlayOptions ArrowRecordOf(const EngineArrowParams& params) {
  OrvoArrowOverlayOptions record;
  record.value = params.width;
  record.values[0] = static_cast<int32_t>(params.topColor);
  record.values[1] = static_cast<int32_t>(params.sideColor);
  record.values[2] = static_cast<int32_t>(params.reserved);
  for (int i = 0; i < 3; ++i) record.values[3 + i] = params.textureIds[i];
  record.points = params.points;
  record.flag = params.visible;
  return record;
}

// Reads the slots as ArrowRecordOf fills them: 0 and 1 colours, 2 the reserved value, 3 to 5
// texture ids. A change of slot order has to be made in both.
orvo_app::ArrowOptions ArrowOptionsOf(const OrvoArrowOverlayOptions& record) {
  orvo_app::ArrowOptions options;
  options.width = record.value;
  options.firstColor = record.values[0];
  options.secondColor = record.values[1];
  options.thirdArrowValue = record.values[2];
  options.styleValues[0] = record.values[3];
  options.styleValues[1] = record.values[4];
  options.arrowValue = record.values[5];
  options.points = record.points;
  options.visible = record.flag ? 1 : 0;
  return options;
}

orvo_app::PolylineOptions PolylineOptionsOf(const EnginePolylineParams& params) {
  orvo_app::PolylineOptions options;
  options.firstWidth = params.width;
  options.secondWidth = params.secondWidth;
  options.firstColor = static_cast<int32_t>(params.colorA);
  options.secondColor = static_cast<int32_t>(params.colorB);
  // Points come as a flat x, y list; an odd last value is ignored, so five values give two points.
  for (size_t i = 0; i + 1 < params.points.size(); i += 2) {
    veld::Coord3D<double> point;
    point.x = params.points[i];
    point.y = params.points[i + 1];
    options.points.push_back(point);
  }
  for (uint32_t c : params.colorListA) options.colors.push_back(static_cast<int32_t>(c));
  for (uint32_t c : params.colorListB) options.sideColors.push_back(static_cast<int32_t>(c));
  options.styleValues[0] = params.textureIdA;
  options.styleValues[1] = params.textureIdB;
  options.itemFlag1 = params.flags[0];
  options.visible = params.flags[1];
  options.itemFlags[0] = params.flags[2];
  options.itemFlags[1] = params.flags[3];
  // The word carries two flags, low byte first: 0x0201 gives 1 here and 2 in the next slot.
  options.itemFlags[2] = static_cast<uint8_t>(params.flagWord & 0xff);
  options.itemFlags[3] = static_cast<uint8_t>(params.flagWord >> 8);
  options.colorFlag = params.flagByte;
  return options;
}
