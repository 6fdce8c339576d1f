/*
 * Checks the decoding of county boundary files and the geometry that decides whether a point lies
 * in a ring. ShapeFileWriter builds the files in memory and BoundaryShapeParser loads them. A
 * look-up then takes three steps: getPieces finds the index records for a county and a point,
 * getRing decodes one record into points, and pointInRing classifies the point against them. The
 * geometry functions are static and are also tested on plain arrays. Damaged input is refused
 * either by load or, for a single record, by getRing.
 */
#include "map_data/adcode/boundary_shape.h"

#include <gtest/gtest.h>

#include "tools/adcode_fixture/region_writers.h"

namespace veld {
namespace {

using adcode_fixture::ShapeCountyDef;
using adcode_fixture::ShapeFileWriter;
using adcode_fixture::ShapePieceDef;

TEST(BoundaryShapeTest, PointInRingCountsVerticesAndEdgesAsInside) {
  // Rings are not closed by a repeated point; the last vertex joins the first. That is why (0, 7),
  // between (0, 10) and (0, 0), is on an edge.
  const ShapePoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const ShapePoint triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  struct Case {
    const ShapePoint* ring;
    size_t n;
    ShapePoint p;
    int32_t expected;
  } cases[] = {
      {square, 4, {5, 5}, kRingInside},   {square, 4, {10, 10}, kRingOnVertex}, {square, 4, {0, 7}, kRingOnEdge},
      {square, 4, {5, 0}, kRingOnEdge},   {square, 4, {11, 5}, kRingOutside},   {square, 4, {-1, -1}, kRingOutside},
      {triangle, 3, {5, 5}, kRingOnEdge}, {triangle, 3, {6, 6}, kRingOutside},  {triangle, 3, {2, 2}, kRingInside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundaryShapeParser::pointInRing(c.ring, c.n, c.p), c.expected) << c.p.x << "," << c.p.y;
  }
  // Distances are squared and go to vertices, not edges. From (0, 12) the first three vertices
  // give 144, 244 and 104. A ring of one point has nothing left once its last vertex is skipped,
  // hence the far distance below.
  EXPECT_EQ(BoundaryShapeParser::nearestDistance(square, 4, {0, 12}), 104.0);  // (0, 10) is left out
  EXPECT_EQ(BoundaryShapeParser::nearestDistance(square, 1, {0, 0}), kShapeFarDistance);
}

// A county near Beijing: a 0.03 x 0.02 degree square, spread over several
// level-14 cells, every cell's record pointing at the whole ring.
ShapeCountyDef Square(uint32_t code, int32_t x0, int32_t y0, int fillerAfter = -1) {
  ShapeCountyDef county;
  county.code = code;
  ShapePieceDef piece;
  // The middle point on the lower edge makes five vertices, so filler placed after one of them
  // falls inside the ring's data. Decoding has to give back these five points alone.
  piece.points = {{x0, y0}, {x0 + 15000, y0}, {x0 + 30000, y0}, {x0 + 30000, y0 + 20000}, {x0, y0 + 20000}};
  piece.fillerAfter = fillerAfter;
  county.pieces.push_back(piece);
  return county;
}

TEST(BoundaryShapeTest, RingsDecodeAcrossFillerAndAnswerPointsOfTheirCell) {
  ShapeFileWriter writer;
  writer.add(Square(110101, 116380000, 39900000, 2));
  writer.add(Square(110102, 116410000, 39900000));
  BoundaryShapeParser parser;
  ASSERT_EQ(parser.load(writer.build()), 0);
  AdMapPoint inside;
  inside.x = 116390000;
  inside.y = 39910000;
  std::vector<ShapeIndexRecord> pieces = parser.getPieces(110101, inside);
  ASSERT_EQ(pieces.size(), 1u);
  std::shared_ptr<const ShapeRing> ring = parser.getRing(110101, pieces[0]);
  ASSERT_NE(ring, nullptr);
  const std::vector<ShapePoint> expected = {{116380000, 39900000},
                                            {116395000, 39900000},
                                            {116410000, 39900000},
                                            {116410000, 39920000},
                                            {116380000, 39920000}};
  EXPECT_EQ(ring->points, expected);
  // Comparing the raw pointers proves that the same object is returned, not an equal copy.
  EXPECT_EQ(parser.getRing(110101, pieces[0]).get(), ring.get());  // cached
  EXPECT_EQ(BoundaryShapeParser::pointInRing(ring->points.data(), ring->points.size(), {inside.x, inside.y}),
            kRingInside);
  // The shared border belongs to both counties.
  AdMapPoint border;
  border.x = 116410000;
  border.y = 39910000;
  // x = 116410000 is the right edge of the first square and the left edge of the second, so the
  // boxes of both counties must include their limits.
  for (uint32_t code : {110101u, 110102u}) {
    std::vector<ShapeIndexRecord> at = parser.getPieces(code, border);
    ASSERT_FALSE(at.empty()) << code;
    std::shared_ptr<const ShapeRing> r = parser.getRing(code, at[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(BoundaryShapeParser::pointInRing(r->points.data(), r->points.size(), {border.x, border.y}), kRingOnEdge);
  }
  AdMapPoint outside = inside;
  outside.y = 39950000;  // outside the box
  EXPECT_TRUE(parser.getPieces(110101, outside).empty());
  EXPECT_TRUE(parser.getPieces(999999, inside).empty());
  std::vector<ShapePoint> firsts = parser.getFirstPoints(110102);
  ASSERT_FALSE(firsts.empty());
  EXPECT_EQ(firsts[0], (ShapePoint{116410000, 39900000}));
}

TEST(BoundaryShapeTest, CornerBytesAppendTheBlockCorners) {
  // In these cases the low three bits give the first corner, the next three the last, and bit 6
  // reverses the walk. 0x11 goes from 1 to 2 and appends 1, 2; 0x51 has the same ends but goes
  // backwards and appends 1, 4, 3, 2. A first corner of 0 appends nothing, and 0x8A, with the top
  // bit set, is refused.
  struct Case {
    uint8_t corners;
    std::vector<int> walk;  // corner numbers appended; empty with `refused`
    bool refused;
  } cases[] = {
      {0x00, {}, false},           {0x09, {1}, false}, {0x0A, {2, 3, 4, 1}, false}, {0x11, {1, 2}, false},
      {0x51, {1, 4, 3, 2}, false}, {0x49, {1}, false}, {0x08, {}, false},           {0x8A, {}, true},
  };
  for (const Case& c : cases) {
    ShapeCountyDef county;
    county.code = 110101;
    county.minX = 116380000;
    county.minY = 39900000;
    county.maxX = 116390000;
    county.maxY = 39905000;
    ShapePieceDef piece;
    piece.points = {{116381000, 39901000}, {116382000, 39902000}};
    piece.corners = c.corners;
    // The piece is entered for cell 0 alone, the cell at the box's minimum corner, so the query
    // below has to ask at that corner.
    piece.cells = {0};
    county.pieces.push_back(piece);
    ShapeFileWriter writer;
    writer.add(county);
    BoundaryShapeParser parser;
    ASSERT_EQ(parser.load(writer.build()), 0);
    AdMapPoint corner;
    corner.x = county.minX;
    corner.y = county.minY;
    std::vector<ShapeIndexRecord> pieces = parser.getPieces(110101, corner);
    ASSERT_EQ(pieces.size(), 1u) << int(c.corners);
    std::shared_ptr<const ShapeRing> ring = parser.getRing(110101, pieces[0]);
    if (c.refused) {
      EXPECT_EQ(ring, nullptr);
      continue;
    }
    ASSERT_NE(ring, nullptr);
    const ShapePoint all[4] = {
        {county.minX, county.minY}, {county.maxX, county.minY}, {county.maxX, county.maxY}, {county.minX, county.maxY}};
    std::vector<ShapePoint> expected = piece.points;
    for (int k : c.walk) expected.push_back(all[k - 1]);
    EXPECT_EQ(ring->points, expected) << "corner byte " << int(c.corners);
  }
}

TEST(BoundaryShapeTest, BadFilesAndPiecesAreRefused) {
  ShapeFileWriter writer;
  writer.add(Square(110101, 116380000, 39900000));
  const std::vector<uint8_t> good = writer.build();
  BoundaryShapeParser empty;
  EXPECT_EQ(empty.load({}), kShapeNoData);
  struct Case {
    size_t at;
    uint8_t value;
  } headers[] = {{0, 'X'}, {4, 2}, {8, static_cast<uint8_t>(good[8] + 1)}};
  for (const Case& c : headers) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    BoundaryShapeParser parser;
    EXPECT_EQ(parser.load(bad), kShapeBadHeader) << c.at;
  }
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + 20);
  BoundaryShapeParser tooShort;
  EXPECT_EQ(tooShort.load(shortFile), kShapeBadHeader);

  // Index records whose start lies past the file or whose count is negative
  // give no ring; the file itself still loads.
  BoundaryShapeParser parser;
  ASSERT_EQ(parser.load(good), 0);
  AdMapPoint p;
  p.x = 116390000;
  p.y = 39910000;
  std::vector<ShapeIndexRecord> pieces = parser.getPieces(110101, p);
  ASSERT_EQ(pieces.size(), 1u);
  ShapeIndexRecord far = pieces[0];
  const uint32_t farStart = 0xFFFFF;  // the largest positive start
  // The count takes the low 11 bits and the start the 20 bits above them. The loop stores the word
  // with its lowest byte first, in bytes 4 to 7 of the record.
  const uint32_t packed = 5u | (farStart << 11);
  for (int i = 0; i < 4; ++i) far.bytes[4 + i] = static_cast<uint8_t>(packed >> (8 * i));
  far.bytes[0] ^= 0x40;  // another cache key
  EXPECT_EQ(parser.getRing(110101, far), nullptr);
  ShapeIndexRecord negative = pieces[0];
  negative.bytes[4] = 0xFF;
  // Byte 4 holds the low eight bits of the count and the low three bits of byte 5 the rest. The OR
  // leaves the start bits above them unchanged.
  negative.bytes[5] |= 0x07;  // count bits all set: -1
  negative.bytes[0] ^= 0x20;
  EXPECT_EQ(parser.getRing(110101, negative), nullptr);
}

}  // namespace
}  // namespace veld
