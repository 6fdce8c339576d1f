/*
 * Turns one city's shape file into boundary rings and tells where a point lies relative to them.
 * load() must run first: it checks the header and fills a table of blocks by code, leaving out
 * those whose offsets do not fit. The usual path is getPieces() for the index records at a point's
 * cell, getRing() to decode a record, and pointInRing() on the decoded points. getFirstPoints()
 * with nearestDistance() gives a cheaper measure that decodes no whole ring. Blocks hold offsets
 * into the kept file bytes, not copies, so the table and the bytes must be replaced together.
 */
#include "map_data/adcode/boundary_shape.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_data/adcode/adcode_bytes.h"
#include "map_data/base/data_log.h"
#include "qtk/tile_math.h"

namespace veld {

namespace {

constexpr char kShapeMagic[4] = {'M', 'S', 'D', '0'};
constexpr uint64_t kFileLengthAt = 8;
constexpr uint64_t kEntryCountAt = 32;
constexpr uint16_t kFiller = 0xFFFF;
constexpr uint64_t kAbsolutePointBytes = 8;
constexpr uint64_t kDeltaPointBytes = 4;
constexpr uint32_t kCornerCount = 4;
constexpr uint8_t kCornerFirstMask = 0x07;
constexpr uint8_t kCornerLastShift = 3;
constexpr uint8_t kCornerBothMask = 0x3F;
constexpr uint8_t kCornerBackwards = 0x40;
constexpr uint8_t kCornerReserved = 0x80;
constexpr uint32_t kPointCountBits = 11;
constexpr uint32_t kPointCountMask = (1u << kPointCountBits) - 1;
// Sign bit of the 11-bit count. A set bit means a negative count, which decode() refuses, so a
// piece stores at most 1023 points.
constexpr uint32_t kPointCountSign = 1u << (kPointCountBits - 1);
constexpr uint32_t kStartSign = 1u << 20;
constexpr uint32_t kCellSign = 1u << 23;
// Cross products of whole coordinates are whole numbers, so while they are exact in a double this
// tolerance lets only zero through.
constexpr double kEdgeTolerance = 1e-5;
constexpr double kMicroDegrees = 1000000.0;

int32_t cellOfRecord(const uint8_t* bytes) {
  uint32_t raw = bytes[0] | (static_cast<uint32_t>(bytes[1]) << 8) | (static_cast<uint32_t>(bytes[2]) << 16);
  // Extends the 24-bit sign to 32 bits: the bytes FF FF FF give 0x00FFFFFF, then 0xFFFFFFFF, which
  // is -1.
  if (raw & kCellSign) raw |= 0xFF000000u;
  return static_cast<int32_t>(raw);
}

uint32_t u32Of(const uint8_t* bytes) {
  return bytes[0] | (static_cast<uint32_t>(bytes[1]) << 8) | (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

// Adds in unsigned arithmetic because signed overflow is undefined; a base near the int32 limit
// with a bad delta wraps around instead.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// The latitude (y) goes in before the longitude (x), the reverse of the order in the point.
void adcodeCellOf(const AdMapPoint& point, int32_t level, int32_t* column, int32_t* row) {
  qtk::geo::TileOfLonLat(level, point.y / kMicroDegrees, point.x / kMicroDegrees, *column, *row);
}

BoundaryShapeParser::BoundaryShapeParser() : ringCache_(static_cast<int32_t>(kShapeRingCacheCapacity), this) {}

// Clearing in the body means that a listener call made by the cache still finds a complete parser
// behind the pointer it was given.
BoundaryShapeParser::~BoundaryShapeParser() { ringCache_.clear(); }

void BoundaryShapeParser::valueDepreted(const uint64_t& /*key*/, const std::shared_ptr<const ShapeRing>& /*value*/) {
  // The cache's reference goes with the entry; rings in use stay alive.
}

// A block that does not fit is logged and skipped while the rest stay usable, so 0 does not
// promise that every code has a block.
int32_t BoundaryShapeParser::load(std::vector<uint8_t> file) {
  file_ = std::move(file);
  blocks_.clear();
  if (file_.empty()) return kShapeNoData;
  const adcode::ByteSpan span{file_.data(), file_.size()};
  // The size test has to come first: the other conditions read header bytes and run only once 36
  // bytes are known to exist.
  if (!span.has(0, kShapeHeaderBytes) || memcmp(file_.data(), kShapeMagic, sizeof(kShapeMagic)) != 0 ||
      span.u8(4) != kShapeVersion || span.u32(kFileLengthAt) != file_.size()) {
    return kShapeBadHeader;
  }
  const uint64_t entryCount = span.u32(kEntryCountAt);
  const uint64_t dataAt = kShapeHeaderBytes;
  // The count is below 2^32 and an entry is 8 bytes, so the product cannot wrap in 64 bits.
  if (!span.has(dataAt, entryCount * kShapeEntryBytes)) return kShapeBadHeader;
  for (uint64_t i = 0; i < entryCount; ++i) {
    const uint64_t at = dataAt + i * kShapeEntryBytes;
    const uint32_t code = span.u32(at);
    const int32_t blockOffset = span.i32(at + 4);
    Block b{};
    // A negative offset wraps to a huge value here; the sign test below rejects the entry before
    // the value is used.
    b.at = dataAt + static_cast<uint64_t>(blockOffset);
    if (blockOffset < 0 || !span.has(b.at, kShapeBlockHeaderBytes)) {
      DBL_LOG(data_engine::kDataLogWarning, kAdcodeLogTag, "shape block of %u outside the file", code);
      continue;
    }
    b.minX = span.i32(b.at);
    b.minY = span.i32(b.at + 4);
    b.maxX = span.i32(b.at + 8);
    b.maxY = span.i32(b.at + 12);
    b.gridWidth = span.i32(b.at + 20);
    const int32_t indexOffset = span.i32(b.at + 28);
    const int32_t pointsOffset = span.i32(b.at + 32);
    b.blockShift = span.i32(b.at + 36);
    b.indexCount = span.i32(b.at + 40);
    b.indexAt = b.at + static_cast<uint64_t>(indexOffset) + kShapeIndexSkip;
    b.pointsAt = dataAt + static_cast<uint64_t>(pointsOffset);
    // The signs are tested before the sums are trusted, since negative offsets have already
    // wrapped. The smallest shift, 3, gives blocks of 8 bytes, just one absolute point. The
    // zero-length test on the point area keeps the subtraction below from going under zero.
    if (indexOffset < 0 || pointsOffset < 0 || b.indexCount < 0 || b.blockShift < kShapeMinBlockShift ||
        b.blockShift > kShapeMaxBlockShift ||
        !span.has(b.indexAt, static_cast<uint64_t>(b.indexCount) * kShapeIndexRecordBytes) ||
        !span.has(b.pointsAt, 0)) {
      DBL_LOG(data_engine::kDataLogWarning, kAdcodeLogTag, "shape block of %u does not fit the file", code);
      continue;
    }
    // The area is taken to run to the end of the file, so point reads are bounded by the file and
    // not by the next block.
    b.pointsLength = file_.size() - b.pointsAt;
    blocks_[code] = b;  // a later entry of the same code replaces the earlier
  }
  return 0;
}

const BoundaryShapeParser::Block* BoundaryShapeParser::block(uint32_t code) const {
  auto found = blocks_.find(code);
  return found == blocks_.end() ? nullptr : &found->second;
}

std::vector<ShapeIndexRecord> BoundaryShapeParser::getPieces(uint32_t code, const AdMapPoint& point) const {
  std::vector<ShapeIndexRecord> out;
  const Block* b = block(code);
  if (b == nullptr) return out;
  // The box, edges included, must be tested before the cell number is formed: with a grid width of
  // 10, column -1 of index row 1 would get number 9, the same as column 9 of row 0.
  if (point.x < b->minX || point.x > b->maxX || point.y < b->minY || point.y > b->maxY) return out;
  int32_t column = 0, row = 0, cornerColumn = 0, cornerRow = 0;
  adcodeCellOf(point, kShapeCellLevel, &column, &row);
  AdMapPoint corner;
  corner.x = b->minX;
  corner.y = b->minY;
  adcodeCellOf(corner, kShapeCellLevel, &cornerColumn, &cornerRow);
  // Index rows count from the corner's row towards smaller tile rows. With width 10, corner cell
  // (100, 50) and point cell (103, 48), the number is 3 + 10 x 2 = 23.
  const int64_t cell = static_cast<int64_t>(column - cornerColumn) +
                       static_cast<int64_t>(b->gridWidth) * static_cast<int64_t>(cornerRow - row);
  const uint8_t* records = file_.data() + b->indexAt;
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(b->indexCount) - 1;
  int64_t hit = -1;
  // Relies on the records being sorted by signed cell number. It stops at any match, not
  // necessarily the first one.
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    const int64_t found = cellOfRecord(records + middle * kShapeIndexRecordBytes);
    if (found == cell) {
      hit = middle;
      break;
    }
    if (found < cell) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (hit < 0) return out;
  // Several pieces may share a cell, so the hit is widened both ways to the whole run of equal
  // numbers.
  int64_t first = hit;
  while (first > 0 && cellOfRecord(records + (first - 1) * kShapeIndexRecordBytes) == cell) --first;
  int64_t last = hit;
  while (last + 1 < b->indexCount && cellOfRecord(records + (last + 1) * kShapeIndexRecordBytes) == cell) ++last;
  for (int64_t i = first; i <= last; ++i) {
    ShapeIndexRecord record;
    memcpy(record.bytes, records + i * kShapeIndexRecordBytes, kShapeIndexRecordBytes);
    out.push_back(record);
  }
  return out;
}

// Reads one point at `position` of the point area. A block start, a forced
// read and a filler run give an absolute point (which becomes the base);
// elsewhere a delta from the base.
bool BoundaryShapeParser::readPoint(const Block& b, uint64_t position, bool forceAbsolute, ShapePoint* base,
                                    ShapePoint* point, uint64_t* next) const {
  const adcode::ByteSpan area{file_.data() + b.pointsAt, static_cast<size_t>(b.pointsLength)};
  const uint64_t blockBytes = 1ull << b.blockShift;
  // Positions count from the start of the point area, so a multiple of the block size is a block
  // start, and its bytes are read as a point without looking for filler.
  bool absolute = forceAbsolute || position % blockBytes == 0;
  if (!absolute) {
    if (!area.has(position, 2)) return false;
    // This test comes before the delta is read, so an x value of 0xFFFF is taken as filler and
    // never as a delta of -1.
    if (area.u16(position) == kFiller) {
      while (area.has(position, 2) && area.u16(position) == kFiller) position += 2;
      absolute = true;
    }
  }
  if (absolute) {
    if (!area.has(position, kAbsolutePointBytes)) return false;
    point->x = area.i32(position);
    point->y = area.i32(position + 4);
    *base = *point;
    *next = position + kAbsolutePointBytes;
    return true;
  }
  if (!area.has(position, kDeltaPointBytes)) return false;
  // The base is left unchanged, so deltas do not add up from point to point. With base x
  // 116000000, deltas of 5 and then 8 give 116000005 and 116000008.
  point->x = wrapAdd(base->x, area.i16(position));
  point->y = wrapAdd(base->y, area.i16(position + 2));
  *next = position + kDeltaPointBytes;
  return true;
}

// Builds the ring from the stored points followed by box corners, or gives null if any part cannot
// be read. The first point is not repeated at the end; pointInRing() joins the last point to the
// first itself.
std::shared_ptr<const ShapeRing> BoundaryShapeParser::decode(const Block& b, const ShapeIndexRecord& record) const {
  const uint8_t corners = record.bytes[3];
  if (corners & kCornerReserved) {
    DBL_LOG(data_engine::kDataLogWarning, kAdcodeLogTag, "shape piece with corner byte 0x%02X refused", corners);
    return nullptr;
  }
  // The low 11 bits are the count and the rest the start: 8197 is 4 x 2048 + 5, so 5 points
  // starting at byte 4.
  const uint32_t packed = u32Of(record.bytes + 4);
  const uint32_t countBits = packed & kPointCountMask;
  const uint32_t startBits = packed >> kPointCountBits;
  if ((countBits & kPointCountSign) || (startBits & kStartSign)) return nullptr;  // negative count or start
  const uint32_t n = countBits;
  if (n == 0) return nullptr;
  const uint32_t first = corners & kCornerFirstMask;
  const uint32_t last = (corners >> kCornerLastShift) & kCornerFirstMask;
  const bool backwards = (corners & kCornerBackwards) != 0;
  uint32_t c = 0;
  // Corners are added only when both ends are given; if either is 0, the ring is closed straight
  // from its last point to its first.
  if ((corners & kCornerBothMask) != 0 && first != 0 && last != 0) {
    if (first > kCornerCount || last > kCornerCount) return nullptr;
    // Counts the corners from first to last, both included. From 2 to 4 forwards is (4 + 4 - 2) %
    // 4 + 1 = 3, corners 2, 3, 4; backwards it is (2 + 4 - 4) % 4 + 1 = 3, corners 2, 1, 4. Equal
    // ends give 1.
    c = backwards ? ((first + kCornerCount - last) % kCornerCount) + 1
                  : ((last + kCornerCount - first) % kCornerCount) + 1;
  }
  auto ring = std::make_shared<ShapeRing>();
  ring->points.reserve(n + c);
  const uint64_t blockBytes = 1ull << b.blockShift;
  uint64_t position = startBits;
  ShapePoint base;
  if (position % blockBytes != 0) {
    // A piece starting inside a block: its deltas are from the block's
    // absolute point.
    ShapePoint ignored;
    uint64_t next = 0;
    if (!readPoint(b, position - position % blockBytes, true, &base, &ignored, &next)) return nullptr;
  }
  for (uint32_t k = 0; k < n; ++k) {
    ShapePoint point;
    uint64_t next = 0;
    // One unreadable point drops the whole ring, as a partial outline would give wrong inside
    // answers. The next position already includes any filler that was skipped.
    if (!readPoint(b, position, false, &base, &point, &next)) return nullptr;
    ring->points.push_back(point);
    position = next;
  }
  const ShapePoint cornerPoints[kCornerCount] = {
      {b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
  // Turns the 1-based number into an index. When first is 0 this wraps, but then c is 0 and the
  // loop never uses it.
  uint32_t corner = first - 1;
  for (uint32_t k = 0; k < c; ++k) {
    ring->points.push_back(cornerPoints[corner]);
    // Adding 3 steps back by one without going below zero: from index 0 it gives 3.
    corner = backwards ? (corner + kCornerCount - 1) % kCornerCount : (corner + 1) % kCornerCount;
  }
  return ring;
}

std::shared_ptr<const ShapeRing> BoundaryShapeParser::getRing(uint32_t code, const ShapeIndexRecord& record) {
  const uint64_t key = (static_cast<uint64_t>(code) << 32) | u32Of(record.bytes);
  std::shared_ptr<const ShapeRing> ring;
  if (ringCache_.get(key, &ring)) return ring;
  const Block* b = block(code);
  if (b == nullptr) return nullptr;
  ring = decode(*b, record);
  // Failures are not cached, so a piece that does not decode is tried again on each call.
  if (ring == nullptr || ring->points.empty()) return nullptr;
  ringCache_.put(key, ring, 1);
  return ring;
}

// Keeps one point for each index record, in index order, and gives up entirely on a failure so
// that no caller sees a partial list.
std::vector<ShapePoint> BoundaryShapeParser::getFirstPoints(uint32_t code) const {
  std::vector<ShapePoint> out;
  const Block* b = block(code);
  if (b == nullptr || b->indexCount < 1 || b->indexCount > kShapeMaxIndexCount) return out;
  const uint64_t blockBytes = 1ull << b->blockShift;
  for (int32_t i = 0; i < b->indexCount; ++i) {
    const uint8_t* record = file_.data() + b->indexAt + static_cast<uint64_t>(i) * kShapeIndexRecordBytes;
    const uint32_t startBits = u32Of(record + 4) >> kPointCountBits;
    if (startBits & kStartSign) return {};
    const uint64_t position = startBits;
    ShapePoint base, point;
    uint64_t next = 0;
    // A start inside a block may hold a delta, so the block's absolute point has to be loaded as
    // the base first.
    if (position % blockBytes != 0) {
      ShapePoint ignored;
      if (!readPoint(*b, position - position % blockBytes, true, &base, &ignored, &next)) return {};
    }
    if (!readPoint(*b, position, false, &base, &point, &next)) return {};
    out.push_back(point);
  }
  return out;
}

// Vertices and edges are settled first; only then does the parity of crossings to the right of p
// decide. An empty ring gives outside.
int32_t BoundaryShapeParser::pointInRing(const ShapePoint* points, size_t n, const ShapePoint& p) {
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    // Pairs each point with the one before it, and point 0 with the last, which closes the ring.
    const size_t j = i == 0 ? n - 1 : i - 1;
    const ShapePoint& a = points[i];
    const ShapePoint& b = points[j];
    if (p == a || p == b) return kRingOnVertex;
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
    const double cross = (px - ax) * (by - ay) - (py - ay) * (bx - ax);
    const double dot = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
    const double length2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    // A zero cross product puts p on the edge's line, and the dot range puts it between the ends.
    // For (0,0) to (10,0) and p (4,0), cross is 0 and dot is 40, within 0 to 100.
    if (fabs(cross) <= kEdgeTolerance && dot >= 0 && dot <= length2) return kRingOnEdge;
    // The strict comparison on both ends counts a vertex level with p for one side only, so a
    // crossing there is not counted twice. It also means by and ay differ, so the division is
    // never by zero.
    if ((py < by) != (py < ay) && px < (py - ay) * (bx - ax) / (by - ay) + ax) inside = !inside;
  }
  return inside ? kRingInside : kRingOutside;
}

double BoundaryShapeParser::nearestDistance(const ShapePoint* points, size_t n, const ShapePoint& p) {
  if (n < 2) return kShapeFarDistance;
  double best = kShapeFarDistance;
  bool any = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    // Subtracting as doubles avoids int32 overflow between far-apart points.
    const double dx = static_cast<double>(points[i].x) - p.x;
    const double dy = static_cast<double>(points[i].y) - p.y;
    const double d = dx * dx + dy * dy;
    // The flag lets the first distance replace the starting value even when larger: a point 20,000
    // units away gives 4e8, above 1e8.
    if (!any || d < best) best = d;
    any = true;
  }
  return best;
}

}  // namespace veld
