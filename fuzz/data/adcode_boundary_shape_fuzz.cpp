// A county boundary shape file. The file-length field is set to the
// input's size so that inputs reach the blocks; then every county's first
// points are read and the pieces at its corners and centre decoded and
// tested.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_data/adcode/boundary_shape.h"

namespace {

constexpr size_t kLengthAt = 8;
constexpr size_t kEntriesAt = 36;
constexpr size_t kMaxCounties = 16;

int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (size >= kEntriesAt) {
    for (int i = 0; i < 4; ++i) file[kLengthAt + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  veld::BoundaryShapeParser parser;
  if (parser.load(file) != 0) return 0;
  const uint32_t entries = static_cast<uint32_t>(le32(&file[32]));
  for (uint32_t i = 0; i < entries && i < kMaxCounties; ++i) {
    const uint32_t code = static_cast<uint32_t>(le32(&file[kEntriesAt + 8 * i]));
    const int64_t block = static_cast<int64_t>(kEntriesAt) + le32(&file[kEntriesAt + 8 * i + 4]);
    parser.getFirstPoints(code);
    if (block < 0 || block + 16 > static_cast<int64_t>(size)) continue;
    const int32_t minX = le32(&file[block]), minY = le32(&file[block + 4]);
    const int32_t maxX = le32(&file[block + 8]), maxY = le32(&file[block + 12]);
    const veld::AdMapPoint probes[] = {
        {minX, minY},
        {maxX, maxY},
        {static_cast<int32_t>((int64_t(minX) + maxX) / 2), static_cast<int32_t>((int64_t(minY) + maxY) / 2)}};
    for (const veld::AdMapPoint& p : probes) {
      for (const veld::ShapeIndexRecord& record : parser.getPieces(code, p)) {
        std::shared_ptr<const veld::ShapeRing> ring = parser.getRing(code, record);
        if (ring == nullptr) continue;
        veld::BoundaryShapeParser::pointInRing(ring->points.data(), ring->points.size(), {p.x, p.y});
        veld::BoundaryShapeParser::nearestDistance(ring->points.data(), ring->points.size(), {p.x, p.y});
      }
    }
  }
  return 0;
}
