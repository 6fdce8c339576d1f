/*
 * Checks the tile keys that the cull visitors produce for a view against answers worked out
 * independently: separating-axis coverings by brute force, the spiral order table, and views
 * placed so that the result can be computed by hand. A test publishes a view with CullWorld::Show,
 * which also sets the zoom and the camera, and then runs a visitor on the shared parameter.
 * Coverings live in the result container of the fake services and are returned as pointers into
 * it. A new frame with change state 1 makes the next look-up drop them, so order matters: frame,
 * data type, view, then cull.
 */
#include "map_base/core/cull/base_cull_visitor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"

namespace {

using culltest::CullWorld;
using culltest::PoseAt;
using culltest::TestView;
using culltest::ViewPose;
using maco::GridKey;
using maco::KeyGroup;

constexpr uint32_t kWorldType = maco::kMapDataGeneric;    // data level = zoom
constexpr uint32_t kLonLatType = maco::kMapDataStandard;  // longitude/latitude grid

std::string Describe(const ViewPose& s) {
  return "zoom " + std::to_string(s.zoom) + " pitch " + std::to_string(s.pitchDeg) + " heading " +
         std::to_string(s.headingDeg) + " target " + std::to_string(s.targetX) + "," + std::to_string(s.targetY);
}

// The parameter holds the addresses of settings_ and tile_group_, so a test edits settings_ in
// place and the next cull sees the change without another SetCullInputs.
class BaseCullVisitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.param->SetSlotA(&tile_group_);
    maco::SetCullInputs(world_.param.get(), kWorldType, &settings_);
    world_.NextFrame(1);
  }
  // Switches the data type but publishes no view: the view family of the new type needs its own
  // Show before a cull can succeed.
  void UseType(uint32_t type) { maco::SetCullInputs(world_.param.get(), type, &settings_); }

  CullWorld world_;
  maco::CullSettings settings_;
  KeyGroup tile_group_;  // stands in for a tile group: the tests read keys only
  maco::CZvMapBaseCullVisitor visitor_;
};

// The covering of a table of views equals the brute-force covering: every
// tile whose box meets the view quadrilateral, and no other.
TEST_F(BaseCullVisitorTest, CoveringMatchesBruteForce) {
  std::vector<ViewPose> views;
  const double headings[] = {0.0, 37.0, 135.0, 290.0};
  // Nine zooms, two pitches and four headings give 72 views around one point well away from the
  // world's edges; the views added below cover the edges.
  for (int zoom = 10; zoom <= 18; ++zoom) {
    for (double pitch : {0.0, 60.0}) {
      for (double heading : headings) views.push_back(PoseAt(0.8213, 0.3871, zoom, pitch, heading));
    }
  }
  // Straddling the antimeridian, tilted and turned.
  views.push_back(PoseAt(0.0000001, 0.4102, 12, 60, 80));
  // The half zoom checks that the level is the whole part: 15.5 gives level 15. The target is
  // about 80 units east of x = 0, so the view takes in columns on both sides.
  views.push_back(PoseAt(0.0000003, 0.5507, 15.5, 0, 20));
  // About 27 units short of the east edge. The brute force does not wrap columns, so tiles past
  // the edge are expected at column 2^14 and up, not at 0.
  views.push_back(PoseAt(0.9999999, 0.4102, 14, 60, 250));
  // A world copy wholly west of the antimeridian.
  views.push_back(PoseAt(-0.001, 0.4102, 14, 60, 300));

  for (const ViewPose& s : views) {
    SCOPED_TRACE(Describe(s));
    world_.NextFrame(1);  // a changed view: the cache starts empty
    UseType(kWorldType);
    const TestView v = world_.Show(s, kWorldType);
    // The brute force uses a separating-axis test, which gives right answers for convex polygons
    // only.
    ASSERT_TRUE(culltest::IsConvex(v.quad.p, 4));
    const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
    ASSERT_NE(nullptr, keys);
    const int level = static_cast<int>(s.zoom);
    const std::set<GridKey> expected = culltest::BruteForceWorld(v.quad.p, 4, level);
    // 729 is both the key limit and the spiral length that CullWorld sets. A larger covering would
    // be cut short and could not equal the brute force.
    ASSERT_LT(expected.size(), 729u) << "limits would cut the covering";
    const std::set<GridKey> got(keys->begin(), keys->end());
    // The set hides repeats, so the sizes are compared before the contents.
    EXPECT_EQ(keys->size(), got.size()) << "duplicate keys";
    EXPECT_EQ(expected, got);

    // The same pose is shown again for the second type, so v still describes the view. No new
    // frame is needed, because the container looks up the two kinds of covering separately.
    UseType(kLonLatType);
    world_.Show(s, kLonLatType);
    const KeyGroup* lonlat = visitor_.CullLonlatView(world_.param.get());
    ASSERT_NE(nullptr, lonlat);
    // The level of this type is not the zoom itself: at zoom 13, for example, standard tiles come
    // from level 12.
    const int lonlat_level = maco::GetDataLevel(kLonLatType, static_cast<uint32_t>(s.zoom));
    const std::set<GridKey> expected_lonlat = culltest::BruteForceLonLat(v.quad.p, 4, v.lonLatRect, lonlat_level);
    ASSERT_LT(expected_lonlat.size(), 729u);
    EXPECT_EQ(expected_lonlat, std::set<GridKey>(lonlat->begin(), lonlat->end()));
  }
}

// At zoom 12 the view is 131072 units wide, two tiles, and is centred about 54 units east of x =
// 0. It therefore starts near -65482, inside column -1, and reaches no column further west.
TEST_F(BaseCullVisitorTest, AntimeridianGivesNegativeColumns) {
  const TestView v = world_.Show(PoseAt(0.0000002, 0.41, 12, 0, 0), kWorldType);
  const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, keys);
  int west = 0;
  int east = 0;
  for (GridKey k : *keys) {
    const int32_t x = maco::GridKeyRawX(k);
    // Column -1 read without its sign would come out as 16777215 and fail here.
    EXPECT_LT(x, 1 << 12);
    if (x < 0) {
      ++west;
      maco::GridRect r{};
      ASSERT_TRUE(maco::GetGridKeyBounds(r, k, false));
      // Column -1 spans -65536 to 0 in world units, so its right edge is the antimeridian itself.
      EXPECT_LT(r.right, 1);
      EXPECT_EQ(0xFFFFFFu, k & 0xFFFFFFu) << "column -1 is stored as 24-bit two's complement";
    } else {
      ++east;
    }
  }
  EXPECT_GT(west, 0);
  EXPECT_GT(east, 0);
  EXPECT_LT(v.quad.p[0].x, 0.0);
}

TEST_F(BaseCullVisitorTest, NineEntriesGiveTheCentreAndItsNeighboursInSpiralOrder) {
  culltest::SetLimits(world_.states(), 100, 9);
  // A non-zero dataLevel replaces the level taken from the zoom. The view is 524288 units wide and
  // a level 14 tile 16384, so it spans 32 tile widths.
  settings_.dataLevel = 14;          // tiles far smaller than the view
  world_.param->SetCamera(nullptr);  // no centre correction
  const TestView v = world_.Show(PoseAt(0.31, 0.42, 10, 0, 0), kWorldType);
  const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, keys);
  ASSERT_EQ(9u, keys->size());
  const maco::TileRange range = maco::WorldTileRange(v.worldRect, 14);
  // The spiral starts at the middle of the tile range, rounded down. Here the view runs from
  // column 5063 to 5095, which gives 5079.
  const int32_t cx = (range.minX + range.maxX) >> 1;
  const int32_t cy = (range.minY + range.maxY) >> 1;
  for (size_t i = 0; i < keys->size(); ++i) {
    const auto& o = maco::GetSpiralOrder()[i];
    // Comparing by index works because the view reaches 16 tiles from its centre: none of the
    // first nine entries misses it, so no entry is skipped.
    EXPECT_EQ(maco::MakeGridKey(14, cx + o.dx, cy + o.dy), (*keys)[i]) << i;
  }
}

TEST_F(BaseCullVisitorTest, KeyLimitCutsTheSpiral) {
  // The reverse of the previous test: the spiral is long enough for 729 entries, but the cull must
  // stop after five keys. The keys kept are the ones nearest the start of the spiral.
  culltest::SetLimits(world_.states(), 5, 729);
  settings_.dataLevel = 14;
  world_.param->SetCamera(nullptr);
  const TestView v = world_.Show(PoseAt(0.61, 0.33, 10, 0, 0), kWorldType);
  const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, keys);
  ASSERT_EQ(5u, keys->size());
  const maco::TileRange range = maco::WorldTileRange(v.worldRect, 14);
  const int32_t cx = (range.minX + range.maxX) >> 1;
  const int32_t cy = (range.minY + range.maxY) >> 1;
  for (size_t i = 0; i < keys->size(); ++i) {
    const auto& o = maco::GetSpiralOrder()[i];
    EXPECT_EQ(maco::MakeGridKey(14, cx + o.dx, cy + o.dy), (*keys)[i]) << i;
  }
}

TEST_F(BaseCullVisitorTest, TiltedViewStartsInsideTheNearEdge) {
  culltest::SetLimits(world_.states(), 729, 289);
  // Show also sets the camera, which stays attached here because the shifted start depends on it.
  const TestView v = world_.Show(PoseAt(0.45, 0.37, 15, 60, 0), kWorldType);
  const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, keys);
  ASSERT_FALSE(keys->empty());
  // North up: the near edge is the south edge of the view; a 289-entry
  // spiral starts 7 tiles north of it.
  const int32_t near_row = static_cast<int32_t>(v.quad.p[2].y) >> (28 - 15);
  // Shifting by 28 - 15 = 13 divides by the tile size of 8192 units. The near edge lies about 9540
  // units south of the target, in row 12125, so the first key must be in row 12118.
  const int32_t mid_column = static_cast<int32_t>((v.quad.p[2].x + v.quad.p[3].x) / 2) >> (28 - 15);
  EXPECT_EQ(near_row - 7, maco::GridKeyY(keys->front()));
  EXPECT_NEAR(mid_column, maco::GridKeyRawX(keys->front()), 1);
}

TEST_F(BaseCullVisitorTest, SecondSourceOfTheFrameReusesTheCovering) {
  world_.Show(PoseAt(0.51, 0.49, 13, 60, 10), kWorldType);
  const KeyGroup* first = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, first);
  // Another visitor of another source with the same view and level.
  maco::CZvMapBaseCullVisitor other;
  KeyGroup other_group;
  world_.param->SetSlotA(&other_group);
  // The same pointer proves that the covering was found, not computed again. Neither the visitor
  // nor the group in slot A is part of the match.
  EXPECT_EQ(first, other.CullWorldView(world_.param.get()));
  EXPECT_EQ(1u, world_.services->results.Count(maco::kVisitorGuidWorld));
  // Another level is a covering of its own.
  settings_.dataLevel = 12;
  const KeyGroup* coarser = other.CullWorldView(world_.param.get());
  EXPECT_NE(first, coarser);
  // Both levels are kept side by side within the frame.
  EXPECT_EQ(2u, world_.services->results.Count(maco::kVisitorGuidWorld));
  // A changed view in the next frame drops the old coverings.
  world_.NextFrame(1);
  // Zero returns to the level of the zoom. The coverings behind first and coarser belong to the
  // container and must not be read once the next cull has dropped them.
  settings_.dataLevel = 0;
  world_.Show(PoseAt(0.52, 0.49, 13, 60, 10), kWorldType);
  ASSERT_NE(nullptr, other.CullWorldView(world_.param.get()));
  EXPECT_EQ(1u, world_.services->results.Count(maco::kVisitorGuidWorld));
}

TEST_F(BaseCullVisitorTest, RowsStayInsideTheWorld) {
  // Tilted views across the north and the south edge of the world.
  for (const ViewPose& s : {PoseAt(0.5, 0.0005, 12, 60, 0), PoseAt(0.5, 0.9995, 12, 60, 180)}) {
    SCOPED_TRACE(Describe(s));
    world_.NextFrame(1);
    const TestView v = world_.Show(s, kWorldType);
    const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
    ASSERT_NE(nullptr, keys);
    ASSERT_FALSE(keys->empty());
    for (GridKey k : *keys) {
      EXPECT_GE(maco::GridKeyY(k), 0);
      EXPECT_LT(maco::GridKeyY(k), 1 << 12);
    }
    // Leaving out the outside rows must not cost any tile inside the world.
    EXPECT_EQ(culltest::BruteForceWorld(v.quad.p, 4, 12), std::set<GridKey>(keys->begin(), keys->end()));
  }
}

TEST_F(BaseCullVisitorTest, NearEdgeExtensionAddsTilesBeyondTheRectangle) {
  world_.param->SetCamera(nullptr);
  // Zoom 14, 512 pixels: the near edge lies one tile (16384 units) south of
  // the target, here 100 units north of a row boundary, which the
  // extension crosses.
  ViewPose s = PoseAt(0.2, 0.0, 14, 0, 0);
  // The near edge falls at 80543644, so the plain covering ends in row 4915 and the extended one
  // must add row 4916.
  s.targetY = 4916.0 * 16384 - 100 - 16384;
  const TestView v = world_.Show(s, kWorldType);
  const KeyGroup* plain = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, plain);
  const std::set<GridKey> plain_keys(plain->begin(), plain->end());
  settings_.extendNearEdge = true;
  // Same frame and same published view: the cull must not answer with the plain covering stored
  // just before.
  const KeyGroup* extended = visitor_.CullWorldView(world_.param.get());
  ASSERT_NE(nullptr, extended);
  maco::ViewQuad moved = v.quad;
  maco::ExtendQuadNearEdge(moved);
  EXPECT_EQ(culltest::BruteForceWorld(moved.p, 4, 14), std::set<GridKey>(extended->begin(), extended->end()));
  EXPECT_GT(extended->size(), plain_keys.size());
}

TEST_F(BaseCullVisitorTest, CornerCutLeavesTheFarCornersOut) {
  UseType(kLonLatType);
  const TestView v = world_.Show(PoseAt(0.7, 0.4, 15, 60, 20), kLonLatType);
  visitor_.SetCornerCut(0.3f);
  const KeyGroup* keys = visitor_.CullLonlatView(world_.param.get());
  ASSERT_NE(nullptr, keys);
  maco::ViewPoint poly[maco::kMaxCoveringPolygon];
  const size_t n = maco::BuildCoveringPolygon(v.quad, 0.3f, poly);
  const int level = maco::GetDataLevel(kLonLatType, 15);
  // The rectangle of the uncut quad only bounds the search; the cut polygon decides which tiles
  // are kept.
  const std::set<GridKey> expected = culltest::BruteForceLonLat(poly, static_cast<int>(n), v.lonLatRect, level);
  EXPECT_EQ(expected, std::set<GridKey>(keys->begin(), keys->end()));
  // Guards against a cut so small that it removes no tile, which would let the comparison above
  // pass without testing it.
  EXPECT_LT(expected.size(), culltest::BruteForceLonLat(v.quad.p, 4, v.lonLatRect, level).size());
}

// A failure is a null pointer, unlike an empty covering. Each cause is undone before the next is
// tried, so that one cause alone explains each null.
TEST_F(BaseCullVisitorTest, FailuresGiveNoCovering) {
  world_.Show(PoseAt(0.5, 0.5, 12, 0, 0), kWorldType);
  // No limits.
  culltest::SetLimits(world_.states(), 0, 729);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
  culltest::SetLimits(world_.states(), 100, 0);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
  culltest::SetLimits(world_.states(), 100, 729);
  // A level no key can hold.
  settings_.dataLevel = 30;
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
  settings_.dataLevel = 0;
  // A data type without a data level at this zoom.
  UseType(maco::kMapDataType12);
  world_.Show(PoseAt(0.5, 0.5, 3, 0, 0), maco::kMapDataType12);
  EXPECT_EQ(nullptr, visitor_.CullLonlatView(world_.param.get()));
  UseType(kWorldType);
  // No view for the family.
  UseType(maco::kMapDataIndoorParking);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
  UseType(kWorldType);
  // Shows that the parameter still works after the failures. The area's zoom is now 3, since the
  // last Show set it and the zoom is shared by the families.
  EXPECT_NE(nullptr, visitor_.CullWorldView(world_.param.get()));
  // No cull services.
  maco::SetCullServices(&world_.framework, nullptr);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
}

TEST_F(BaseCullVisitorTest, ViewMissingEveryTileIsAnEmptyCachedCovering) {
  // A sliver of a view north of the world: no row can meet it.
  maco::ViewQuad quad{{{1000, -9000}, {5000, -9000}, {5000, -5000}, {1000, -5000}}};
  const maco::RectD rect = maco::BoundingRect(quad.p, 4);
  world_.area.integerZoom = 12;
  // The quad and rectangle are passed in directly, so no published view is needed. At level 12 the
  // quad lies in row -1, which does not exist.
  const KeyGroup* keys = visitor_.CullWorldGridKeyGroup(world_.param.get(), quad, rect);
  ASSERT_NE(nullptr, keys);
  EXPECT_TRUE(keys->empty());
  // The same pointer again: an empty covering is stored and found like any other, so such a view
  // is not culled anew.
  EXPECT_EQ(keys, visitor_.CullWorldGridKeyGroup(world_.param.get(), quad, rect));
}

TEST_F(BaseCullVisitorTest, DataTypeTest) {
  // True although no view was published: this check concerns the inputs alone. Below, one input at
  // a time is taken away.
  EXPECT_TRUE(visitor_.DoVisit(world_.param.get()));
  world_.services->hidden.insert(kWorldType);
  EXPECT_FALSE(visitor_.DoVisit(world_.param.get()));
  world_.services->hidden.clear();
  maco::SetCullInputs(world_.param.get(), kWorldType, nullptr);
  EXPECT_FALSE(visitor_.DoVisit(world_.param.get()));
  maco::SetCullInputs(world_.param.get(), kWorldType, &settings_);
  world_.param->SetSlotA(nullptr);
  EXPECT_FALSE(visitor_.DoVisit(world_.param.get()));
  world_.param->SetSlotA(&tile_group_);
  maco::SetCullServices(&world_.framework, nullptr);
  EXPECT_FALSE(visitor_.DoVisit(world_.param.get()));
  EXPECT_EQ(0, visitor_.GetId());
}

TEST_F(BaseCullVisitorTest, ScreenCullTagsKeysAndKeepsThemWhileTheMapSettles) {
  maco::ScreenCullVisitor screen;
  EXPECT_EQ(maco::kCullKindScreen, screen.GetId());
  UseType(maco::kMapDataSatellite);
  world_.Show(PoseAt(0.3, 0.6, 13, 0, 0), maco::kMapDataSatellite);
  // Must follow Show, which sets the style zoom to 13. The fraction checks that the style level is
  // cut to 13, not rounded to 14.
  world_.area.styleZoom = 13.7f;
  KeyGroup list;
  world_.param->SetSlotA(&list);
  ASSERT_TRUE(screen.Visit(world_.param.get()));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(14, maco::GridKeyLevel(list.front()));  // satellite tiles: zoom + 1
  for (GridKey k : list) {
    EXPECT_EQ(13, maco::GridKeyStyleLevel(k));
    EXPECT_EQ(maco::kMapDataSatellite, maco::GridKeyDataType(k));
  }
  const KeyGroup first = list;
  // Change state 3 with a list: nothing changes, even for another view.
  world_.NextFrame(3);
  world_.Show(PoseAt(0.7, 0.6, 13, 0, 0), maco::kMapDataSatellite);
  EXPECT_TRUE(screen.Visit(world_.param.get()));
  EXPECT_EQ(first, list);
  // Change state 1: the new view's keys.
  world_.NextFrame(1);
  // No new Show is needed: the view published during change state 3 is still in the area and is
  // taken up now.
  EXPECT_TRUE(screen.Visit(world_.param.get()));
  EXPECT_NE(first, list);
  // A hidden data type: false, list untouched.
  world_.services->hidden.insert(maco::kMapDataSatellite);
  const KeyGroup second = list;
  world_.NextFrame(1);
  world_.Show(PoseAt(0.3, 0.6, 13, 0, 0), maco::kMapDataSatellite);
  // Change state 1 and a different view would normally rewrite the list, so an unchanged list
  // shows that the visit stopped before touching it.
  EXPECT_FALSE(screen.Visit(world_.param.get()));
  EXPECT_EQ(second, list);
}

}  // namespace
