/*
 * Builds road areas from small hand-made tiles and checks the elements that come out. One group of
 * tests picks a builder for a single area and builds it in full; the other runs the road area
 * creator over a whole tile, and its last tests go through Build and read the records of the
 * resource. Run hands a creator to the test body and leaves its results in elements, where a later
 * Run replaces them. The tile in store_ outlives a run, so a sub key that one pass rewrites is
 * what the next pass finds.
 */
#include "map_lane/render/areas/lane_area_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

class LaneAreaBuilderTest : public AreaFixture {
 protected:
  // Builds one area in full with the builder its main key takes.
  void BuildOne(const LaneRoadArea& area, bool lit = false, uint32_t mode = kLaneRenderModeFull) {
    // An ASSERT inside this lambda leaves only the lambda, so after a failed one BuildOne still
    // returns normally and type_, mainKey_ and subKey_ hold what the build before it left there.
    Run(
        [&](LRHDCreator& b) {
          auto builder = LRHDRoadAreaCreator::newAreaBuilder(b, area);
          ASSERT_NE(builder, nullptr);
          builder->BuildFull();
          // Read after BuildFull, because the build may replace the keys: an island that comes in
          // as (71014, 2) is expected to leave as (71012, 33).
          type_ = builder->ElementType();
          mainKey_ = builder->MainKey();
          subKey_ = builder->SubKey();
        },
        kLaneGridTypeMain, mode, lit);
  }
  AreaStore store_;
  int32_t type_ = 0;
  uint32_t mainKey_ = 0;
  uint32_t subKey_ = 0;
};

// The element type depends on main key, sub key and kind together, and the lookup may rewrite both
// keys. Each row gives the input, the type and the keys expected afterwards.
TEST_F(LaneAreaBuilderTest, KeysAndKindsChooseTheElementType) {
  struct Case {
    uint32_t mainKey;
    uint8_t subKey;
    uint8_t kind;
    int32_t type;
    uint32_t outMain;
    uint32_t outSub;
  };
  // With (71014, 2), kind 24 gives type 31 and kind 2 gives type 30, each with a sub key of its
  // own. A type of -1 leaves the keys as they were. The -2 of (71014, 28, 5) is not a refusal: a
  // full build of that area makes an element of type 7.
  const Case cases[] = {
      {71014, 2, 24, 31, 71012, 33},  {71014, 2, 2, 30, 71012, 32},    {71015, 2, 1, 5, 71014, 2},
      {71016, 23, 0, 40, 71016, 23},  {71016, 22, 9, 42, 71016, 22},   {71016, 26, 0, 43, 71016, 26},
      {71014, 23, 4, 43, 71014, 23},  {71014, 23, 5, -1, 71014, 23},   {71014, 28, 5, -2, 71014, 28},
      {71014, 28, 60, -1, 71014, 28}, {71014, 91, 4, 14, 71014, 3},    {71014, 91, 5, 15, 71014, 1002},
      {71014, 218, 0, 2, 71014, 91},  {71014, 152, 7, 21, 71014, 152}, {71014, 152, 9, -1, 71014, 152},
      {71017, 142, 0, 2, 71017, 1},   {71017, 16, 2, 2, 71017, 1},     {71017, 16, 3, 31, 71017, 16},
      {71017, 26, 0, 31, 71017, 16},  {71017, 28, 0, 12, 71017, 12},   {71017, 31, 0, 31, 71017, 30},
      {71017, 40, 0, 57, 71017, 40},  {71017, 99, 0, -1, 71017, 99},
  };
  Run([&](LRHDCreator& b) {
    for (const Case& c : cases) {
      LaneRoadArea& area = store_.Add(1, c.mainKey, c.subKey, c.kind, Rectangle(0, 0, 4, 4));
      auto builder = LRHDRoadAreaCreator::newAreaBuilder(b, area);
      ASSERT_NE(builder, nullptr);
      // GetElementType changes the two keys it is given, so it gets local copies and the table row
      // stays as it was. The main key is folded before the call: the row (71015, 2, 1) has to end
      // at 71014 after both steps.
      uint32_t mainKey = LaneTool::FoldMainKey(c.mainKey);
      uint32_t subKey = c.subKey;
      EXPECT_EQ(builder->GetElementType(mainKey, subKey, c.kind), c.type) << c.mainKey << "/" << int(c.subKey);
      EXPECT_EQ(mainKey, c.outMain) << c.mainKey << "/" << int(c.subKey);
      EXPECT_EQ(subKey, c.outSub) << c.mainKey << "/" << int(c.subKey);
    }
    // 71012 is a key that islands get as a result, but no builder takes it as input. An area whose
    // main key was already replaced can therefore not go through the factory again.
    LaneRoadArea other = store_.tile.roadAreas.front();
    other.mainkey = 71012;
    EXPECT_EQ(LRHDRoadAreaCreator::newAreaBuilder(b, other), nullptr);
  });
}

TEST_F(LaneAreaBuilderTest, AnIslandGetsItsKeyWallsAndOneTextureOnEveryVertex) {
  // The last argument of Rectangle is the height of the points; 0.5 comes back below as the foot
  // of the wall.
  BuildOne(store_.Add(5, 71014, 2, 24, Rectangle(0, 0, 4, 2, 0.5)));
  EXPECT_EQ(type_, 31);
  ASSERT_EQ(elements.size(), 2u);  // the surface, then its closed wall
  const BuiltElement& surface = elements[0];
  EXPECT_EQ(surface.elementType, 31u);
  EXPECT_EQ(surface.mainKey, 71012u);
  EXPECT_EQ(surface.subKey, 33u);
  for (const LaneFloat4& t : surface.appended.textures) {
    EXPECT_FLOAT_EQ(t.u, 0.25f);
    EXPECT_FLOAT_EQ(t.v, 0.2f);
    EXPECT_FLOAT_EQ(t.w, 1.0f);
    EXPECT_FLOAT_EQ(t.layer, 0.0f);  // the layer of its new main key 71012
  }
  EXPECT_EQ(surface.record.drawKind, kLaneAreaDrawKindIsland);
  EXPECT_EQ(surface.record.dataFlag, 0u);
  EXPECT_EQ(surface.record.stateId, 5u);

  const BuiltElement& wall = elements[1];
  EXPECT_EQ(wall.elementType, 31u);
  // 5 ring points (the first again at the end), top row then bottom row;
  // 4 quads and the closing one.
  ASSERT_EQ(wall.appended.positions.size(), 10u);
  // Each of the five quads is two triangles, so 5 x 6 = 30 indexes.
  EXPECT_EQ(wall.appended.indexes.size(), 30u);
  // The top row holds five vertices, so vertices 0 and 5 stand on the same ring point and their
  // difference in z is the height of the wall.
  const float raise = wall.appended.positions[0].z - wall.appended.positions[5].z;
  EXPECT_GT(raise, 0.0f);
  // The foot keeps the height of the area itself, so the raise is added above it and not taken off
  // below.
  EXPECT_FLOAT_EQ(wall.appended.positions[5].z, 0.5f);
  EXPECT_FLOAT_EQ(wall.appended.textures[0].u, 0.25f);  // (0.25, 0.8) top and bottom for (71012, 33)
  EXPECT_FLOAT_EQ(wall.appended.textures[0].v, 0.8f);
}

TEST_F(LaneAreaBuilderTest, FacedAreasGetFaceNormalsAndKeepTheirWinding) {
  // A clockwise triangle pair: faced elements keep it, others turn it.
  std::vector<uint16_t> clockwise{0, 2, 1, 0, 3, 2};
  // The true asks for the lit build, which the checks of the normals below go with.
  BuildOne(store_.Add(1, 71016, 23, 0, Rectangle(0, 0, 4, 4), {}, clockwise), true);
  ASSERT_EQ(elements.size(), 1u);
  const BuiltElement& faced = elements[0];
  EXPECT_EQ(faced.elementType, 40u);
  // The tile holds 16-bit indexes and the element 32-bit ones, so the list is widened before the
  // two are compared.
  EXPECT_EQ(faced.appended.indexes, std::vector<uint32_t>(clockwise.begin(), clockwise.end()));
  // Downward faces give downward normals (y is flipped by the append).
  ASSERT_EQ(faced.appended.normals.size(), 4u);
  EXPECT_NEAR(faced.appended.normals[0].z, -1.0f, 1e-6);
  EXPECT_NE(faced.record.flags & kLaneElemExtraBlock, 0u);

  // (71014, 93) has no faces, so its triangles are turned by swapping their last two indexes: 0,
  // 2, 1 becomes 0, 1, 2 and 0, 3, 2 becomes 0, 2, 3. Only the first element is looked at, since
  // this key also builds a wall.
  BuildOne(store_.Add(2, 71014, 93, 0, Rectangle(0, 0, 4, 4), {}, clockwise));
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0].appended.indexes, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(LaneAreaBuilderTest, PlanarMarkingsTakeTheirUvFromTheOutline) {
  // The rectangle starts at (3, 7) and is 20 by 5. The uv counts from its own corner, so vertex 0
  // gets (0, 0), and one unit of uv covers 10 of length: 20 / 10 = 2 and 5 / 10 = 0.5 at the
  // opposite corner.
  BuildOne(store_.Add(1, 71017, 28, 0, Rectangle(3, 7, 20, 5)));
  EXPECT_EQ(type_, 12);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].subKey, 12u);
  const std::vector<LaneFloat4>& t = elements[0].appended.textures;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_FLOAT_EQ(t[0].u, 0.0f);
  EXPECT_FLOAT_EQ(t[0].v, 0.0f);
  EXPECT_FLOAT_EQ(t[2].u, 2.0f);
  EXPECT_FLOAT_EQ(t[2].v, 0.5f);
  EXPECT_FLOAT_EQ(t[2].layer, 0.0f);  // markings have class value 0
}

TEST_F(LaneAreaBuilderTest, HalfUAndSpecialProfiledAreas) {
  BuildOne(
      store_.Add(1, 71014, 91, 4, Rectangle(0, 0, 4, 4), {{0.1f, 0.9f}, {0.2f, 0.8f}, {0.3f, 0.7f}, {0.4f, 0.6f}}));
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].elementType, 14u);
  EXPECT_EQ(elements[0].subKey, 3u);
  // The u of the tile's pairs is replaced by 0.5 on every vertex, whatever they hold, while vertex
  // 0 still has 0.9, the second number of its pair.
  for (const LaneFloat4& t : elements[0].appended.textures) EXPECT_FLOAT_EQ(t.u, 0.5f);
  EXPECT_FLOAT_EQ(elements[0].appended.textures[0].v, 0.9f);

  // The key lookup answers -2 for this kind; the build turns that into type 7 and marks the record
  // as a special area.
  BuildOne(store_.Add(2, 71014, 28, 5, Rectangle(0, 0, 4, 4)));
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].elementType, 7u);
  EXPECT_NE(elements[0].record.flags & kLaneElemSpecialArea, 0u);

  // A builder does exist for this area, since BuildOne checks for one. The refusal comes from the
  // element type found during the build, and nothing is appended.
  BuildOne(store_.Add(3, 71014, 28, 60, Rectangle(0, 0, 4, 4)));
  EXPECT_EQ(type_, kLaneAreaNotBuilt);
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneAreaBuilderTest, TileIndexesOutsideTheVerticesAreDropped) {
  // 4 vertices: one triangle names vertex 9, the count has a stray index.
  BuildOne(store_.Add(1, 71014, 149, 0, Rectangle(0, 0, 4, 4), {}, {0, 1, 2, 0, 2, 9, 0, 2, 3, 1}));
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].appended.indexes, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

  // A mirrored area keeps its first half and only the triangles inside it.
  std::vector<LaneVec3d> points = Rectangle(0, 0, 4, 4);
  for (LaneVec3d p : Rectangle(0, 0, 4, 4, 2.0)) points.push_back(p);
  // Eight vertices leave a first half of 0 to 3. Triangle 4, 5, 6 lies outside it, and 0, 6, 7 is
  // dropped too although one of its corners is inside, as its other two would point past the kept
  // vertices.
  BuildOne(store_.Add(2, 71016, 25, 0, points, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 0, 6, 7}), true);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].appended.positions.size(), 4u);
  EXPECT_EQ(elements[0].appended.indexes, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(LaneAreaBuilderTest, PlacedSymbolsAnchorAtTheirCentreAndNeedThreeVertices) {
  // The kind chooses both the symbol and the way the direction is taken. For 43 it is (4, 0) - (4,
  // 2) = (0, -2); for 55 below the same two vertices are subtracted the other way round, giving
  // (0, 2).
  BuildOne(store_.Add(1, 71014, 28, 43, {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}));
  ASSERT_EQ(elements.size(), 1u);
  const LaneElementRecord& r = elements[0].record;
  EXPECT_EQ(r.symbolKind, kLaneSymbolArrowA);
  EXPECT_DOUBLE_EQ(r.direction[0], 0.0);  // vertex 1 - vertex 2
  EXPECT_DOUBLE_EQ(r.direction[1], -2.0);
  EXPECT_EQ(r.drawKind, kLaneAreaDrawKindKerb);
  EXPECT_GT(fabs(r.anchor[0]), 1000.0);  // metres of the map, not of the tile

  BuildOne(store_.Add(2, 71014, 28, 55, {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}));
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].record.symbolKind, kLaneSymbolArrowD);
  EXPECT_DOUBLE_EQ(elements[0].record.direction[1], 2.0);  // vertex 2 - vertex 1

  // Both indexes used here exist, so the index check alone would let the triangle through. The
  // area is refused because the direction needs vertices 1 and 2, and there is no vertex 2.
  BuildOne(store_.Add(3, 71014, 28, 44, {{0, 0, 0}, {4, 0, 0}}, {}, {0, 1, 1}));
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneAreaBuilderTest, AxisTexturesFollowThePrincipalDirection) {
  // Both start at 1 so that the zeros below can only come from the call, which has to write them
  // even when one point gives no direction.
  float dx = 1.0f;
  float dy = 1.0f;
  const LaneFloat3 one{3.0f, 4.0f, 0.0f};
  LRHDAreaElementBuilder::PrincipalAxis(&one, 1, &dx, &dy);
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
  // The spread is 5 in x, 4.82 in y and 4.9 across both, which puts the axis at about 44.5
  // degrees: (0.714, 0.701). Hence the tolerance of 0.02 around the exact diagonal. An axis has
  // two senses, and this also pins the positive one.
  const LaneFloat3 diagonal[] = {{0, 0, 0}, {1, 1.1f, 0}, {2, 1.9f, 0}, {3, 3, 0}};
  LRHDAreaElementBuilder::PrincipalAxis(diagonal, 4, &dx, &dy);
  EXPECT_NEAR(dx, sqrt(0.5), 0.02);
  EXPECT_NEAR(dy, sqrt(0.5), 0.02);
  // Spread along one axis only (no covariance) gives that axis.
  const LaneFloat3 northward[] = {{0, 0, 0}, {0, 5, 0}, {0, 9, 0}};
  LRHDAreaElementBuilder::PrincipalAxis(northward, 3, &dx, &dy);
  EXPECT_FLOAT_EQ(dx, 0.0f);
  EXPECT_FLOAT_EQ(dy, 1.0f);
}

TEST_F(LaneAreaBuilderTest, DropClosePointsKeepsTheEnds) {
  using Points = LRHDAreaElementBuilder::Points;
  // With a limit of 0.01 the point at 0.005 is dropped and the one at 1 is kept. The last, only
  // 0.004 further on, may not be dropped, so it takes over the place and the fade of the point at
  // 1.
  Points points{{0, 0, 0}, {0.005f, 0, 0}, {1, 0, 0}, {1.004f, 0, 0}};
  std::vector<float> fades{0.1f, 0.2f, 0.3f, 0.4f};
  LRHDAreaElementBuilder::DropClosePoints(points, fades, 0.01f);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_FLOAT_EQ(points[1].x, 1.004f);  // the last point takes the last kept one's place
  EXPECT_FLOAT_EQ(fades[1], 0.4f);
  // Here only the first point has been kept when the last one comes, and the first is never
  // replaced. Both ends stay although they are 0.002 apart, so the line does not shrink to a
  // single point.
  Points close{{0, 0, 0}, {0.001f, 0, 0}, {0.002f, 0, 0}};
  std::vector<float> closeFades(3, 1.0f);
  LRHDAreaElementBuilder::DropClosePoints(close, closeFades, 0.01f);
  ASSERT_EQ(close.size(), 2u);
  EXPECT_FLOAT_EQ(close[1].x, 0.002f);
  std::vector<float> wrong(2, 1.0f);
  LRHDAreaElementBuilder::DropClosePoints(close, wrong, 0.01f);  // counts disagree: unchanged
  EXPECT_EQ(close.size(), 2u);
}

TEST_F(LaneAreaBuilderTest, LowLevelBuildsLowerVerticesByTheirLayer) {
  // The rectangle lies at height 1.0, the first term of the expected sum. The raise comes from
  // LaneRaiseHeight, so the test holds for whatever height that gives this key.
  BuildOne(store_.Add(1, 71014, 93, 0, Rectangle(0, 0, 4, 4, 1.0)), false, kLaneRenderModeLowLevel);
  ASSERT_FALSE(elements.empty());
  // Layer 2 (71014) lowers by 2 x 11.94 below the raised top.
  const float raise = LaneRaiseHeight(71014, 93, false);
  EXPECT_NEAR(elements[0].appended.positions[0].z, 1.0f + raise - 23.88f, 1e-4);
}

TEST_F(LaneAreaBuilderTest, KerbAreasOfTheMainGridBecomeGroundWithFadeValues) {
  // Height 0.5 with fade 0.5 in its coded digits.
  const double coded = 0.5 + 0.001 + 0.008 * 0.5;
  BuildOne(store_.Add(1, 71014, 2, 1, Rectangle(0, 0, 4, 4, coded)));
  EXPECT_EQ(type_, 2);
  EXPECT_EQ(mainKey_, 71012u);  // 218 goes to 91, which maps to (71012, 1)
  EXPECT_EQ(subKey_, 1u);
  // One element only: the area becomes ground and gets no wall, unlike the plain area with sub key
  // 93.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].record.drawKind, kLaneAreaDrawKindKerb);
  EXPECT_NE(elements[0].record.flags & kLaneElemVertexValues, 0u);
}

// ---------------------------------------------------------------------------
// The road area creator

class LaneRoadAreaCreatorTest : public AreaFixture {
 protected:
  void Pass(int32_t gridType, int32_t pass = 0) {
    // Each pass is a new run over the same tile, so changes made to store_ by an earlier pass are
    // still there.
    Run([&](LRHDCreator& b) { EXPECT_TRUE(LRHDRoadAreaCreator(b).CreateRoadAreas(&store_.tile, pass)); }, gridType);
  }
  AreaStore store_;
};

TEST_F(LaneRoadAreaCreatorTest, NoTileOrNoAreasChangeNothing) {
  Run([&](LRHDCreator& b) {
    EXPECT_FALSE(LRHDRoadAreaCreator(b).CreateRoadAreas(nullptr, 0));
    // A copy, so that it keeps the state from before the call. An empty tile is a success that
    // leaves the current element alone, while a null tile is reported as false.
    const LaneCurrentElement before = b.CurrentElement();
    EXPECT_TRUE(LRHDRoadAreaCreator(b).CreateRoadAreas(&store_.tile, 0));
    EXPECT_EQ(b.CurrentElement().areaId, before.areaId);
    EXPECT_EQ(b.CurrentElement().hasValue, before.hasValue);
  });
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneRoadAreaCreatorTest, AnOldSubKeyIsRewrittenOnceAndMarked) {
  store_.Add(1, 71014, 96, 7, Rectangle(0, 0, 4, 4));
  Pass(kLaneGridTypeMain);
  ASSERT_EQ(elements.size(), 1u);
  // The new sub key is written into the tile itself. Kind 7 then gives type 21, as for an area
  // that came in with 152.
  EXPECT_EQ(store_.tile.roadAreas[0].subkey, 152);
  EXPECT_EQ(elements[0].subKey, 152u);
  EXPECT_EQ(elements[0].elementType, 21u);
  EXPECT_NE(elements[0].record.flags & kLaneElemStateFlag, 0u);
  Pass(kLaneGridTypeMain);
  ASSERT_EQ(elements.size(), 1u);
  // The second pass finds 152 already in place, so there is nothing to rewrite and the state flag
  // stays off.
  EXPECT_EQ(elements[0].record.flags & kLaneElemStateFlag, 0u);
  Pass(kLaneGridTypeMain, 1);  // not a pass-1 area
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneRoadAreaCreatorTest, APlanarMarkingIsDrawnTwice) {
  store_.Add(1, 71017, 28, 0, Rectangle(0, 0, 4, 4));
  Pass(kLaneGridTypeMain);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].elementType, 12u);
  EXPECT_EQ(elements[0].subKey, 12u);
  EXPECT_EQ(elements[1].elementType, 2u);
  EXPECT_EQ(elements[1].subKey, 1u);
  // The second drawing uses other keys without writing them to the tile, so a later pass finds 28
  // and draws both again.
  EXPECT_EQ(store_.tile.roadAreas[0].subkey, 28);
}

TEST_F(LaneRoadAreaCreatorTest, FiltersAndGridTypesDecideWhatIsBuilt) {
  store_.Add(1, 71014, 93, 0, Rectangle(0, 0, 4, 4));    // plain
  store_.Add(2, 71014, 2, 1, Rectangle(10, 0, 4, 4));    // kerb area
  store_.Add(3, 71017, 142, 0, Rectangle(20, 0, 4, 4));  // crossing: pass 1 only
  store_.Add(4, 71014, 93, 0, Rectangle(30, 0, 4, 4));   // excluded below
  Run([&](LRHDCreator& b) {
    // The excluded ids have to be in the tables before the creator runs, which is why this run
    // does not go through Pass.
    b.Tables().excludedAreas.insert(4);
    LRHDRoadAreaCreator(b).CreateRoadAreas(&store_.tile, 0);
  });
  std::vector<uint64_t> states;
  for (const BuiltElement& e : elements) states.push_back(e.record.stateId);
  // Area 1's surface and wall, area 2 as a kerb ground.
  EXPECT_EQ(states, (std::vector<uint64_t>{1, 1, 2}));

  Pass(kLaneGridTypeKerb);
  EXPECT_TRUE(elements.empty());  // kerb areas nothing, others the outline build
  Pass(kLaneGridTypeDetail);
  ASSERT_EQ(elements.size(), 1u);  // the kerb area's full build
  EXPECT_EQ(elements[0].record.stateId, 2u);
  // The grid decides how the same kerb area is built: type 2 as ground in the main grid, its own
  // type 5 in the detail grid.
  EXPECT_EQ(elements[0].elementType, 5u);
}

TEST_F(LaneRoadAreaCreatorTest, KerbAreasOfTheMainGridLoseTheirEdgeRuns) {
  store_.Add(1, 71014, 218, 0, Rectangle(0, 0, 4, 4), {{5, 6}, {0.5f, 0.5f}, {1, 1}, {2, 2}});
  Pass(kLaneGridTypeMain);
  for (uint32_t i = 0; i < store_.tile.roadAreas[0].uvCount; ++i) {
    // The pairs are overwritten in the tile. A mark of -10 names no point when it is read through
    // LaneAreaIndexOf, so no edge run can start from it.
    EXPECT_FLOAT_EQ(store_.tile.roadAreas[0].uvs[i].first, -10.0f);
    EXPECT_FLOAT_EQ(store_.tile.roadAreas[0].uvs[i].second, -10.0f);
  }
}

TEST_F(LaneRoadAreaCreatorTest, TheBuilderRunsTheRoadAreasOfATile) {
  // Through the builder's own creators: lon/lat points near the grid.
  resource_ = MakeResource(kLaneRenderModeFull);
  LaneRecti bounds = Bounds();
  double lat = 0.0;
  double lon = 0.0;
  // The latitude is returned before the longitude, while the points below hold the longitude
  // first.
  maco::PixelToLonLat((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, 20, &lat, &lon);
  const double d = 0.00005;
  store_.Add(1, 71014, 93, 0, {{lon, lat, 0}, {lon + d, lat, 0}, {lon + d, lat + d, 0}, {lon, lat + d, 0}});
  ASSERT_TRUE(Build(store_.tile, resource_, BuiltInLaneCreators(), kLaneRenderModeFull));
  EXPECT_EQ(resource_->GetBuilt().records.size(), 2u);  // surface and wall
}

// Crossing areas whose width entry asks for an end (flags 4 and up) are
// built only next to the end it names: bit 4 the first point of the link's
// low-level road, bit 3 its last; a link without a road, or with two roads
// (four end points), builds none. The road's direction bit does not hide
// it.
TEST_F(LaneRoadAreaCreatorTest, CrossingAreasNeedingAnEndAreBuiltOnlyAtThatEnd) {
  struct Case {
    uint8_t flags;
    bool nearFirst;
    int roads;
    bool built;
  };
  // The flags are read by bits: 20 = 16 + 4 asks for the first point, 12 = 8 + 4 for the last, and
  // 28 = 16 + 8 + 4 accepts either. A value of 3 is below 4, so the area is built even without a
  // road.
  const Case cases[] = {{3, false, 0, true},  {20, true, 1, true},  {20, false, 1, false}, {12, false, 1, true},
                        {12, true, 1, false}, {28, false, 1, true}, {20, true, 0, false},  {20, true, 2, false}};
  const uint64_t link = 0x51;
  const uint64_t areaId = 9;
  LaneRecti bounds = Bounds();
  double lat = 0.0;
  double lon = 0.0;
  maco::PixelToLonLat((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, 20, &lat, &lon);
  const double d = 0.0002;  // about 17 m
  const double a = 0.00002;
  for (const Case& c : cases) {
    AreaStore store;
    // Near the last end the square starts one side length earlier, so that its far edge falls
    // exactly on lon + d, the last point of the road.
    const double x0 = c.nearFirst ? lon : lon + d - a;
    store.Add(areaId, 71017, 142, 0, {{x0, lat, 0}, {x0 + a, lat, 0}, {x0 + a, lat + a, 0}, {x0, lat + a, 0}});
    std::vector<LaneVec3d> points{{lon, lat, 0}, {lon + d / 2, lat, 0}, {lon + d, lat, 0}};
    for (int r = 0; r < c.roads; ++r) {
      veld::lnds::LaneLowLevelRoad road;
      // Only the first road carries the direction bit; the second has the plain link id. Both must
      // count as roads of this link for the case with two roads to build nothing.
      road.roadId = link | (r == 0 ? kLaneLinkDirectionBit : 0);
      road.level = 1;
      road.geometry.pointsCnt = static_cast<uint16_t>(points.size());
      // The roads keep a pointer to these points, so the vector has to live until Build has
      // returned.
      road.geometry.points = points.data();
      store.tile.lowLevelRoads.push_back(road);
    }
    if (store.tile.lowLevelRoads.empty()) {
      // A road elsewhere, so that the width pass runs.
      veld::lnds::LaneLowLevelRoad other;
      other.roadId = link + 1;
      other.geometry.pointsCnt = static_cast<uint16_t>(points.size());
      other.geometry.points = points.data();
      store.tile.lowLevelRoads.push_back(other);
    }
    LaneCreatorTable table = BuiltInLaneCreators();
    // Takes the place of the built-in creator and only supplies what the crossing check reads: the
    // flags of the link and the link of the area. Capturing c by reference holds because the table
    // is used within this turn of the loop.
    table[static_cast<size_t>(Kind::kLowLevelNaviRoad)] = [&c, link, areaId](LRHDCreator& b, LndsTile&) {
      b.LowLevelWidths()[link] = c.flags;
      b.Tables().areaMap[areaId] = link;
    };
    resource_ = MakeResource(kLaneRenderModeFull);
    ASSERT_TRUE(Build(store.tile, resource_, table, kLaneRenderModeFull));
    // The crossing is the only area in the tile, and the cases that expect nothing show that the
    // roads add no record of their own.
    EXPECT_EQ(!resource_->GetBuilt().records.empty(), c.built)
        << "flags " << int(c.flags) << (c.nearFirst ? " near the first end" : " near the last end") << ", " << c.roads
        << " roads";
  }
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
