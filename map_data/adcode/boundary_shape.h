// Boundary shape files: for one city, the boundary rings of its counties,
// cut along the level-14 cell grid and indexed by cell, with the points
// stored compactly. The parser loads one file, finds the ring pieces of a
// county at a point's cell, decodes them into closed rings (cached), and
// tests points against rings.
//
// File, little-endian: a 36-byte header ("MSD0", u8 version 1, 3 bytes,
// u32 file length, 20 bytes, u32 entry count), then the data area: entry
// count x {i32 county code, i32 block offset from the data area}.
//
// Block at data area + block offset: i32 minX, minY, maxX, maxY (millionths
// of a degree), 4 bytes, i32 grid width (level-14 cells per index row),
// 4 bytes, i32 index offset, i32 points offset (from the data area), i32
// block shift, i32 index count. The index records lie at data area + block
// offset + index offset + 4, 8 bytes each, sorted by cell:
//   bytes 0-2  signed 24-bit cell number: (column - corner column) +
//              grid width x (corner row - row), the corner being (minX, minY)
//   byte 3     bits 0-2 first corner (1-4, 0 none), bits 3-5 last corner,
//              bit 6 walking direction (set: backwards); bit 7 must be clear
//   bytes 4-7  bits 0-10 signed point count, bits 11-31 signed start (byte
//              position in the point area)
// Point area: blocks of 2^shift bytes, each starting with an absolute point
// (i32 x, i32 y); further points are two i16 deltas from the block's
// absolute point. 0xFFFF values fill the rest of a block; a reader meeting
// one skips the run and reads an absolute point after it. Corners: 1 =
// (minX, minY), 2 = (maxX, minY), 3 = (maxX, maxY), 4 = (minX, maxY).
//
// Every offset and length is checked against the file; a piece that does
// not fit gives no ring.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_data/adcode/adcode_types.h"
#include "map_data/store/lru_cache.h"

namespace veld {

// load() statuses besides 0 and a failed read's status.
constexpr int32_t kShapeNoData = 3;
constexpr int32_t kShapeBadHeader = 4;
constexpr uint8_t kShapeVersion = 1;
constexpr size_t kShapeHeaderBytes = 36;
constexpr size_t kShapeEntryBytes = 8;
constexpr size_t kShapeBlockHeaderBytes = 44;
constexpr size_t kShapeIndexRecordBytes = 8;
// The index records start this many bytes after the index offset.
constexpr size_t kShapeIndexSkip = 4;
constexpr int32_t kShapeCellLevel = 14;
constexpr size_t kShapeRingCacheCapacity = 100;
// Index counts accepted for the first points.
constexpr int32_t kShapeMaxIndexCount = 1000000;
// Block shifts accepted: a block holds at least one absolute point.
constexpr int32_t kShapeMinBlockShift = 3;
constexpr int32_t kShapeMaxBlockShift = 24;
// Distance of a county without two first points.
constexpr double kShapeFarDistance = 1e8;

// pointInRing results.
constexpr int32_t kRingOutside = 0;
constexpr int32_t kRingInside = 1;
constexpr int32_t kRingOnVertex = 2;
constexpr int32_t kRingOnEdge = 3;

struct ShapePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ShapePoint& other) const { return x == other.x && y == other.y; }
};

struct ShapeRing {
  std::vector<ShapePoint> points;
};

// One 8-byte index record as stored.
struct ShapeIndexRecord {
  uint8_t bytes[kShapeIndexRecordBytes] = {};
};

class BoundaryShapeParser : public fsdata::LRUCacheListener<uint64_t, std::shared_ptr<const ShapeRing>> {
 public:
  BoundaryShapeParser();
  ~BoundaryShapeParser() override;
  BoundaryShapeParser(const BoundaryShapeParser&) = delete;
  BoundaryShapeParser& operator=(const BoundaryShapeParser&) = delete;

  // Takes the file over and checks its header: 0, 3 (empty) or 4 (bad).
  int32_t load(std::vector<uint8_t> file);

  // The index records of the code's block at the point's level-14 cell, in
  // index order (empty when none).
  std::vector<ShapeIndexRecord> getPieces(uint32_t code, const AdMapPoint& point) const;
  // The decoded ring of an index record, from the cache or decoded now;
  // null when the piece has no points or does not fit.
  std::shared_ptr<const ShapeRing> getRing(uint32_t code, const ShapeIndexRecord& record);
  // The first point of every index record of the code's block; empty when
  // any of them fails.
  std::vector<ShapePoint> getFirstPoints(uint32_t code) const;

  // 0 outside, 1 inside, 2 on a vertex, 3 on an edge.
  static int32_t pointInRing(const ShapePoint* points, size_t n, const ShapePoint& p);
  // Smallest squared distance from p to points[0 .. n - 2]; 1e8 when n < 2.
  static double nearestDistance(const ShapePoint* points, size_t n, const ShapePoint& p);

  // The city code whose file this is (the owner sets it after loading).
  uint32_t cityCode() const { return cityCode_; }
  void setCityCode(uint32_t code) { cityCode_ = code; }

  void valueDepreted(const uint64_t& key, const std::shared_ptr<const ShapeRing>& value) override;

 private:
  struct Block {
    uint64_t at;  // file offset of the block header
    int32_t minX, minY, maxX, maxY;
    int32_t gridWidth;
    uint64_t indexAt;  // file offset of the first index record
    int32_t indexCount;
    uint64_t pointsAt;  // file offset of the point area
    uint64_t pointsLength;
    int32_t blockShift;
  };

  const Block* block(uint32_t code) const;
  bool readPoint(const Block& block, uint64_t position, bool forceAbsolute, ShapePoint* base, ShapePoint* point,
                 uint64_t* next) const;
  std::shared_ptr<const ShapeRing> decode(const Block& block, const ShapeIndexRecord& record) const;

  std::vector<uint8_t> file_;
  std::unordered_map<uint32_t, Block> blocks_;
  uint32_t cityCode_ = 0;
  fsdata::LRUCache<uint64_t, std::shared_ptr<const ShapeRing>> ringCache_;
};

// Level-14 (or any level's) grid cell of a point in millionths of a degree.
void adcodeCellOf(const AdMapPoint& point, int32_t level, int32_t* column, int32_t* row);

}  // namespace veld
