// The building chapter's data block read from hand-made blocks: format
// errors and their messages, buildings skipped by their block lengths,
// part selection, the far-edge coordinate, and the caps on outside counts.
#include "map_base/buildings/chapter/building_chapter_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "map_base/buildings/tests/chapter_block_writer.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/engine_types.h"

namespace {

using chapter_test::Block;

// Bits per start coordinate in the blocks, so grid values run from 0 to 255.
constexpr int kResolution = 8;

// A square footprint of four vertices at (10, 10) with 5-bit deltas.
Block Square() {
  // The shape flag comes first, then the vertex count. The three deltas walk (10, 10), (20, 10),
  // (20, 20), (10, 20); the closing edge is not written.
  Block b;
  b.Var(1).Var(4);
  b.Bits(10, kResolution).Bits(10, kResolution).Bits(0, 1).Bits(1, 1).Bits(5, 5).EndBits();
  // Each later vertex is a dx, a dy and one flag bit. Negative deltas are two's complement in five
  // bits, so -10 is written as 22.
  b.Bits(10, 5)
      .Bits(0, 5)
      .Bits(0, 1)
      .Bits(0, 5)
      .Bits(10, 5)
      .Bits(1, 1)
      .Bits(static_cast<uint32_t>(-10) & 31, 5)
      .Bits(0, 5)
      .Bits(0, 1)
      .EndBits();
  b.U8(0);  // edge bytes
  return b;
}

// A part block: kind 1, shape 0, scales 0, offsets, value, bottom, height,
// flags, then `padding` extra bytes.
Block Part(uint8_t flags, uint32_t height, uint32_t ox = 0, uint32_t oy = 0) {
  // The flags byte is written last, so a stated length of one byte less than the block falls short
  // by exactly that byte.
  Block p;
  p.U8(1).Var(0).Var(0).Var(0).Var(ox).Var(oy).U16(7).Var(0).Var(height).U8(flags);
  return p;
}

// All lengths stand before the first part. They come from the caller and are not computed from the
// parts, so a test can state a wrong one; the count is taken from `parts`, so pass one length per
// part or the bytes after them are misread. The first Var is the shape index, fixed at 0.
Block BuildingRecord(uint64_t id, uint32_t metres, const std::vector<Block>& parts,
                     const std::vector<uint32_t>& lengths) {
  Block b;
  b.U64(id).Var(0).Var(metres).U16(static_cast<uint32_t>(parts.size()));
  for (uint32_t length : lengths) b.Var(length);
  for (const Block& part : parts) b.Append(part);
  return b;
}

// Wraps the records in one shape and one feature class, so shape index 0 is the only valid one and
// the buildings are features 0, 1, 2 and so on of that class.
Block Chapter(const std::vector<Block>& buildings, uint32_t category = 77) {
  Block b;
  b.U8(kResolution).Var(1).Append(Square()).Var(1).U32(category).Var(static_cast<uint32_t>(buildings.size()));
  for (const Block& building : buildings) b.Append(building);
  return b;
}

// Holds copies of the results, so that tests can check them after the parser and the log capture
// are gone.
struct ChapterRun {
  bool ok = false;
  std::vector<maco::BuildingChapterBuilding> buildings;
  std::vector<qtk_test::LogLine> lines;
  std::vector<maco::BuildingChapterShape> shapes;

  // Matches a substring of any captured line, so an expected message may leave out what the parser
  // prints around it.
  bool Logged(const std::string& part) const {
    for (const auto& line : lines) {
      if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// The tile spans 0.01 degrees each way. The style callback ignores its arguments and returns the
// same style for each building; a test that needs other answers replaces it before parsing.
maco::BuildingChapterContext Context(bool part_switch = true, const std::string& theme = "") {
  maco::BuildingChapterContext c;
  c.level = 15;
  c.grid_key = qtk::MakeGridKey(15, 100, 200);
  c.west = 116.0;
  c.east = 116.01;
  c.south = 39.9;
  c.north = 39.91;
  c.theme = theme;
  // Ids below 1000 have no style.
  c.style = [part_switch](int32_t, uint32_t,
                          const maco::BuildingFeatureAttrs*) -> std::optional<maco::BuildingChapterStyle> {
    // `part_switch` is captured by value because the callback is called after this function has
    // returned.
    maco::BuildingChapterStyle s;
    s.number = 3;
    s.sign = 9;
    s.part_switch = part_switch;
    s.style_value = 1;
    return s;
  };
  return c;
}

// Takes the context by value, so setting `emit` here leaves the caller's copy alone. The callback
// writes into the local `run`, which works because the parser is destroyed before the function
// returns. The logger is installed before the parser is built and cleared before `log` goes out of
// scope; otherwise a later message would reach a dead object.
ChapterRun Parse(const Block& block, maco::BuildingChapterContext context = Context()) {
  ChapterRun run;
  qtk_test::HostLogCapture log;
  vitrel::SetLogger(&log);
  context.emit = [&run](const maco::BuildingChapterBuilding& b) {
    run.buildings.push_back(b);
    return true;
  };
  maco::BuildingChapterParser parser(context);
  run.ok = parser.Parse(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()));
  run.shapes = parser.GetShapes();
  vitrel::SetLogger(nullptr);
  run.lines = log.lines();
  return run;
}

TEST(BuildingChapterParserTest, ReadsShapesAndBuildings) {
  const ChapterRun run = Parse(Chapter({BuildingRecord(4242, 30, {}, {})}));
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.shapes.size(), 1u);
  ASSERT_EQ(run.shapes[0].points.size(), 4u);
  EXPECT_EQ(run.shapes[0].shape_flag, 1);
  // One flag bit follows the start point and one follows each delta: 0, then 0, 1, 0.
  EXPECT_EQ(run.shapes[0].vertex_flags, (std::vector<int32_t>{0, 0, 1, 0}));
  // Points are relative to the first vertex, so the start at grid (10, 10) is stored as (0, 0).
  EXPECT_EQ(run.shapes[0].points[0], (std::pair<int32_t, int32_t>{0, 0}));
  EXPECT_GT(run.shapes[0].points[1].first, 0) << "east of the first vertex";
  ASSERT_EQ(run.buildings.size(), 1u);
  const maco::BuildingChapterBuilding& b = run.buildings[0];
  EXPECT_EQ(b.id, 4242u);
  // A building without part blocks still gets one part, which carries the record's height of 30
  // metres.
  ASSERT_EQ(b.parts.size(), 1u) << "the base part";
  EXPECT_FLOAT_EQ(b.parts[0].height, static_cast<float>(30 * maco::kBuildingMetreScale));
  EXPECT_FLOAT_EQ(b.total_height, b.parts[0].height);
  EXPECT_EQ(b.tile_keys.count(qtk::MakeGridKey(15, 100, 200)), 1u);
}

TEST(BuildingChapterParserTest, FormatErrorsEndTheReadingWithTheirMessage) {
  Block no_shapes;
  no_shapes.U8(kResolution).Var(0);
  Block two_vertices;
  // The shape count and shape flag are both 1 and the vertex count is 2, one too few for an area.
  two_vertices.U8(kResolution).Var(1).Var(1).Var(2).U32(0).U32(0);
  Block no_resolution;
  no_resolution.U8(0);
  Block wide_resolution;
  // One above the largest accepted resolution of 30.
  wide_resolution.U8(31).Var(1);
  Block huge_count;
  // Claims 268,435,455 shapes but supplies one; the count has to be refused against the bytes
  // left, before anything is sized by it.
  huge_count.U8(kResolution).Var(0x0FFFFFFF).Append(Square());
  Block no_classes;
  // The shape here is valid, so the error can only come from the class count that follows it.
  no_classes.U8(kResolution).Var(1).Append(Square()).Var(0);
  const struct {
    const char* name;
    const Block* block;
    const char* message;
  } cases[] = {
      {"shape count 0", &no_shapes, "ReadShape shapeCnt error."},
      {"two vertices", &two_vertices, "ReadShape verCnt:2, nShape:0, section:0"},
      {"resolution 0", &no_resolution, "ReadShape resolution error."},
      {"resolution above 30", &wide_resolution, "ReadShape resolution error."},
      {"more shapes than bytes", &huge_count, "ReadShape shapeCnt error."},
      {"no feature class", &no_classes, "ReadFeature numStyleFeatureClass error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChapterRun run = Parse(*c.block);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.buildings.empty());
    EXPECT_TRUE(run.Logged(c.message));
    // This loop would pass with no lines at all; the message check above makes sure there is at
    // least one.
    for (const auto& line : run.lines) EXPECT_EQ(line.level, maco::kChapterLogLevelError);
  }
}

TEST(BuildingChapterParserTest, PartBlocksAreBoundByTheirLengths) {
  const Block part = Part(maco::kChapterFlagSelect2 | maco::kChapterFlagTop, 12);
  const uint32_t size = static_cast<uint32_t>(part.bytes.size());
  Block padded = part;
  // Two filler bytes that no field covers; only the stated length of size + 2 tells the parser to
  // pass over them.
  padded.U8(0xEE).U8(0xEE);

  // Longer than its fields: skipped to its end, the next part is read.
  ChapterRun run =
      Parse(Chapter({BuildingRecord(1, 30, {padded, part}, {size + 2, size}), BuildingRecord(2, 5, {}, {})}));
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.buildings.size(), 2u);
  EXPECT_EQ(run.buildings[0].parts.size(), 3u) << "two kept parts and the base";
  // Reading the right id here shows that the position after the padded part was correct, since a
  // slip of two bytes would garble it.
  EXPECT_EQ(run.buildings[1].id, 2u);

  // Shorter than its fields: the reading fails with both lengths.
  run = Parse(Chapter({BuildingRecord(1, 30, {part}, {size - 1})}));
  EXPECT_FALSE(run.ok);
  // The message reports the full size as read, so the overrun is found by comparing the bytes
  // consumed with the stated length.
  EXPECT_TRUE(run.Logged("read byte over datablock length, blockLen:" + std::to_string(size - 1) +
                         " readLen:" + std::to_string(size)));

  // A block of another kind is skipped whole.
  Block other;
  // The stated length counts the kind byte too: one for the kind and three of content make 4.
  other.U8(5).U8(1).U8(2).U8(3);
  run = Parse(Chapter({BuildingRecord(1, 30, {other}, {4})}));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.buildings.at(0).parts.size(), 1u);
}

TEST(BuildingChapterParserTest, BuildingsWithoutStyleAreSkippedByTheirBlockLengths) {
  maco::BuildingChapterContext context = Context();
  context.style = [](int32_t feature, uint32_t,
                     const maco::BuildingFeatureAttrs*) -> std::optional<maco::BuildingChapterStyle> {
    // Features are numbered from 0 in record order, so this refuses the building with id 1 and
    // accepts the one with id 2.
    if (feature == 0) return std::nullopt;
    return maco::BuildingChapterStyle{};
  };
  const Block part = Part(maco::kChapterFlagSelect2, 12);
  Block padded = part;
  // The extra bytes make the field sizes differ from the stated length, so skipping by fields
  // alone would land inside the block and spoil the next record.
  padded.U8(1).U8(2).U8(3);
  const uint32_t size = static_cast<uint32_t>(padded.bytes.size());
  const ChapterRun run =
      Parse(Chapter({BuildingRecord(1, 30, {padded}, {size}), BuildingRecord(2, 8, {}, {})}), context);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.buildings.size(), 1u);
  EXPECT_EQ(run.buildings[0].id, 2u);
  EXPECT_FLOAT_EQ(run.buildings[0].total_height, static_cast<float>(8 * maco::kBuildingMetreScale));
}

// The three parts differ in height, 10, 20 and 40, so the heights that come out tell which parts
// were kept.
TEST(BuildingChapterParserTest, PartsAreSelectedByTheThemeAndTheStyle) {
  const Block bit2 = Part(maco::kChapterFlagSelect2, 10);
  const Block bit3 = Part(maco::kChapterFlagSelect3, 20);
  const Block neither = Part(maco::kChapterFlagTop, 40);
  const uint32_t s2 = static_cast<uint32_t>(bit2.bytes.size());
  const uint32_t s3 = static_cast<uint32_t>(bit3.bytes.size());
  const uint32_t sn = static_cast<uint32_t>(neither.bytes.size());
  const Block chapter = Chapter({BuildingRecord(1, 30, {bit2, bit3, neither}, {s2, s3, sn})});
  const struct {
    const char* name;
    bool part_switch;
    const char* theme;
    std::vector<float> kept_heights;
  } cases[] = {
      {"f_lego keeps bit 3", true, "f_lego", {20}},
      {"the style switch keeps bit 2", true, "", {10}},
      {"no switch keeps none", false, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChapterRun run = Parse(chapter, Context(c.part_switch, c.theme));
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.buildings.size(), 1u);
    const auto& parts = run.buildings[0].parts;
    // The extra one is the base part, which stands after the kept parts; the loop and the `back()`
    // check below rely on that order.
    ASSERT_EQ(parts.size(), c.kept_heights.size() + 1);
    for (size_t i = 0; i < c.kept_heights.size(); ++i) {
      EXPECT_FLOAT_EQ(parts[i].height, static_cast<float>(c.kept_heights[i] * maco::kBuildingMetreScale));
      EXPECT_EQ(parts[i].selection, 1);
    }
    // The part with neither bit hands its top flag to the base part.
    EXPECT_EQ(parts.back().top, 1);
  }
}

TEST(BuildingChapterParserTest, TheLastGridValueLandsOnTheFarEdge) {
  maco::BuildingChapterContext context = Context();
  maco::BuildingChapterParser parser(context);
  Block block;
  // One class with no buildings is valid, so no emit callback is needed. The block must be parsed
  // before ConvertPoint is called because the resolution comes from its first byte.
  block.U8(kResolution).Var(1).Append(Square()).Var(1).U32(1).Var(0);
  ASSERT_TRUE(parser.Parse(block.bytes.data(), static_cast<uint32_t>(block.bytes.size())));
  // 255 for eight bits. Grid values have to be divided by 255, not 256, or the last value would
  // stop short of the tile's east and north edges and leave a gap to the next tile.
  const double last = (1 << kResolution) - 1;
  int32_t x = 0, y = 0;
  ASSERT_TRUE(parser.ConvertPoint(last, last, &x, &y));
  double ex = 0, ey = 0;
  veld::LonLatToPixel(20, context.east, context.north, ex, ey);
  // The expected pixel is cut to an integer, not rounded.
  EXPECT_EQ(x, static_cast<int32_t>(ex));
  EXPECT_EQ(y, static_cast<int32_t>(ey));
  // One before it does not reach the edge.
  ASSERT_TRUE(parser.ConvertPoint(last - 1, last - 1, &x, &y));
  EXPECT_LT(x, static_cast<int32_t>(ex));
}

// A shape of three vertices at (10, 10) whose second vertex moves by
// (dx, dy) in 31-bit deltas; the third returns to the first.
Block FarShape(int32_t dx, int32_t dy) {
  constexpr int kWideDelta = 31;
  // Keeps the low 31 bits, so that a negative delta fits its field in two's complement; 31 is also
  // the largest width the five-bit width field can state.
  constexpr uint32_t kDeltaMask = 0x7FFFFFFF;
  Block b;
  b.Var(1).Var(3);
  b.Bits(10, kResolution).Bits(10, kResolution).Bits(0, 1).Bits(0, 1).Bits(kWideDelta, 5).EndBits();
  b.Bits(static_cast<uint32_t>(dx) & kDeltaMask, kWideDelta)
      .Bits(static_cast<uint32_t>(dy) & kDeltaMask, kWideDelta)
      .Bits(0, 1)
      .Bits(static_cast<uint32_t>(-dx) & kDeltaMask, kWideDelta)
      .Bits(static_cast<uint32_t>(-dy) & kDeltaMask, kWideDelta)
      .Bits(0, 1)
      .EndBits();
  b.U8(0);  // edge bytes
  return b;
}

// Outside bytes can move a vertex or a part any distance off the tile; a
// point off the world (a longitude past +-180 degrees) ends the reading
// instead of turning into world units that no integer holds.
TEST(BuildingChapterParserTest, PointsOffTheWorldEndTheReading) {
  // The largest positive 31-bit delta; the west case below uses the smallest, -2^30. A grid step
  // is 0.01 / 255 degrees, so 2^30 steps come to about 42,107 degrees.
  constexpr int32_t kFarDelta = (1 << 30) - 1;  // about 42,000 degrees here
  const Block one_building = BuildingRecord(1, 30, {}, {});
  auto two_shapes = [&](const Block& second) {
    Block b;
    // The sound square comes first, so the shape under test has index 1, as the expected messages
    // say. The building uses shape 0 and so does not depend on the second shape.
    b.U8(kResolution).Var(2).Append(Square()).Append(second).Var(1).U32(77).Var(1).Append(one_building);
    return b;
  };
  const Block near_part = Part(maco::kChapterFlagSelect2, 12, 5, 0);
  const Block far_part = Part(maco::kChapterFlagSelect2, 12, 0x7FFFFFFF, 0);
  const uint32_t part_size = static_cast<uint32_t>(far_part.bytes.size());
  const struct {
    const char* name;
    Block block;
    bool ok;
    const char* message;
  } cases[] = {
      {"a vertex a few units away", two_shapes(FarShape(10, -10)), true, nullptr},
      {"a vertex far east", two_shapes(FarShape(kFarDelta, 0)), false, "shape1 vertex1 outside the world."},
      {"a vertex far west", two_shapes(FarShape(-kFarDelta - 1, 0)), false, "shape1 vertex1 outside the world."},
      {"a part offset nearby",
       Chapter({BuildingRecord(1, 30, {near_part}, {static_cast<uint32_t>(near_part.bytes.size())})}), true, nullptr},
      {"a part offset far east", Chapter({BuildingRecord(1, 30, {far_part}, {part_size})}), false,
       "ParseBuilding part offset outside the world."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChapterRun run = Parse(c.block);
    EXPECT_EQ(run.ok, c.ok);
    if (c.ok) {
      ASSERT_EQ(run.buildings.size(), 1u);
      for (const maco::BuildingChapterShape& shape : run.shapes) {
        // Ten grid steps are about 0.0004 degrees, so a correct result stays small, while a delta
        // read without its sign would be far over the limit.
        for (const auto& point : shape.points) EXPECT_LT(std::abs(point.first), 1000) << "within a few tiles";
      }
      for (const maco::BuildingChapterPart& part : run.buildings[0].parts) {
        EXPECT_GE(part.offset_x, 0);
        EXPECT_LT(part.offset_x, 1000);
      }
      // Accepted cases end here; the checks below are for refused blocks only.
      continue;
    }
    // A bad part offset must also keep its own building from being emitted, not only the ones
    // after it.
    EXPECT_TRUE(run.buildings.empty());
    EXPECT_TRUE(run.Logged(c.message));
  }
}

// The values sit on both sides of each bound: 57 and 114 already belong to the higher cap, while
// 56.9 and 113.9 still have the lower one.
TEST(BuildingChapterParserTest, CapsFollowTheHeight) {
  const struct {
    double metres;
    float cap;
  } cases[] = {{10, 4}, {56.9, 4}, {57, 5}, {113.9, 5}, {114, 6}, {300, 6}};
  for (const auto& c : cases) {
    // Cap takes world units, so the metres are scaled first. The product is narrowed to float
    // before the call, so 57 and 114 also check that rounding does not drop them below their
    // bounds.
    EXPECT_FLOAT_EQ(maco::BuildingChapterParser::Cap(static_cast<float>(c.metres * maco::kBuildingMetreScale)), c.cap)
        << c.metres;
  }
}

TEST(BuildingChapterParserTest, GroupingEmitsAtTheEndWithTheGroupFlag) {
  maco::BuildingChapterContext context = Context();
  context.group_by_sign = true;
  context.style = [](int32_t feature, uint32_t,
                     const maco::BuildingFeatureAttrs*) -> std::optional<maco::BuildingChapterStyle> {
    maco::BuildingChapterStyle s;
    // Both buildings get the same sign, which puts them in one group.
    s.sign = 5;
    s.style_value = 2;
    s.part_switch = true;
    (void)feature;
    return s;
  };
  // One building with a topped first part, one without: mixed group.
  const Block topped = Part(maco::kChapterFlagSelect2 | maco::kChapterFlagTop, 10);
  const uint32_t size = static_cast<uint32_t>(topped.bytes.size());
  const ChapterRun run =
      Parse(Chapter({BuildingRecord(1, 30, {topped}, {size}), BuildingRecord(2, 30, {}, {})}), context);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.buildings.size(), 2u);
  // The flag belongs to the group: only the first building has a topped part, yet both must carry
  // it. That can't be known until the second is read, hence the emission at the end.
  EXPECT_TRUE(run.buildings[0].group_flag);
  EXPECT_TRUE(run.buildings[1].group_flag);
}

TEST(BuildingChapterParserTest, OutOfRangeShapeIndexesFail) {
  Block chapter;
  chapter.U8(kResolution).Var(1).Append(Square()).Var(1).U32(1).Var(1);
  // The record is written by hand because BuildingRecord fixes the shape index at 0. With a single
  // shape, any index above 0 is out of range and must fail the reading before a building is
  // emitted.
  chapter.U64(1).Var(3).Var(30).U16(0);  // shape 3 of 1
  EXPECT_FALSE(Parse(chapter).ok);
  EXPECT_TRUE(Parse(chapter).buildings.empty());
}

}  // namespace
