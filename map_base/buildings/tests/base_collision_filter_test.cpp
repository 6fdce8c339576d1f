// The collision filter base: building-id masks with use counts per tile,
// shapes indexed by level-15 tiles and tested with a level threshold, the
// camera switches, the ray tests and the owner records.
#include "map_base/common/base_collision_filter.h"

#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <vector>

#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace {

using vitrel::AABBox3d;
using vitrel::Vector3d;

class TestFilter : public maco::BaseCollisionFilter {
 public:
  explicit TestFilter(vitrel::Framework* framework = nullptr) : BaseCollisionFilter(framework) {}
  bool DoCollision(vitrel::VisitorParameter*) override { return true; }

  // The eye is set by the test.
  Vector3d eye;

 protected:
  bool GetEyePosition(Vector3d* out) override {
    *out = eye;
    return true;
  }
};

constexpr uint64_t kTile = qtk::MakeGridKey(15, 27000, 5000);

// Zoom-20 world point at the centre of level-15 tile (x, y).
Vector3d TileCentreP20(int32_t x, int32_t y) {
  const qtk::geo::GeoBounds b = qtk::geo::TileBounds(x, y, maco::kCollisionShapeTileLevel);
  Vector3d p;
  veld::LonLatToP20((b.west + b.east) / 2, (b.south + b.north) / 2, 0.0, 20, p.x, p.y, p.z);
  return p;
}

// A tile of the shape index around longitude 116.4, latitude 39.9.
void HomeTile(int32_t* x, int32_t* y) { qtk::geo::TileOfLonLat(maco::kCollisionShapeTileLevel, 39.9, 116.4, *x, *y); }

TEST(BaseCollisionFilterTest, MaskUseCountsPerTile) {
  TestFilter filter;
  // Style level and data type do not select another entry.
  const uint64_t styled = qtk::MakeGridKeyEx(15, 27000, 5000, 19, 17);
  EXPECT_TRUE(filter.AddBuildingId(kTile, 7, maco::kCollisionMaskHidden));
  EXPECT_TRUE(filter.AddBuildingId(styled, 7, maco::kCollisionMaskHidden));
  filter.RemoveBuildingIdList(kTile, {7}, maco::kCollisionMaskHidden);
  auto entry = filter.GetTileBuildingIds(styled);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->masks.at(7).at(maco::kCollisionMaskHidden), 1);
  EXPECT_TRUE(entry->HasMask(7, maco::kCollisionMaskHidden));

  // One removal of the whole mask clears the building and its tile.
  filter.RemoveBuildingId(kTile, maco::kCollisionMaskHidden);
  EXPECT_FALSE(filter.GetTileBuildingIds(kTile).has_value());

  // Another mask keeps the building; a list lists an id twice.
  filter.AddBuildingIdList(kTile, {9, 9, 10}, maco::kCollisionMaskIndoor);
  filter.AddBuildingId(kTile, 9, maco::kCollisionMaskReplaced);
  filter.RemoveBuildingId(kTile, maco::kCollisionMaskIndoor);
  entry = filter.GetTileBuildingIds(kTile);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->ids, (std::set<uint64_t>{9}));
  EXPECT_TRUE(entry->HasMask(9, maco::kCollisionMaskReplaced));
  EXPECT_FALSE(entry->HasMask(9, maco::kCollisionMaskIndoor));

  // A mask never added is erased without touching the others.
  filter.RemoveBuildingIdList(kTile, {9}, maco::kCollisionMaskHidden);
  entry = filter.GetTileBuildingIds(kTile);
  ASSERT_TRUE(entry.has_value());
  EXPECT_TRUE(entry->HasMask(9, maco::kCollisionMaskReplaced));
}

TEST(BaseCollisionFilterTest, EmptyListsAndUnknownTilesChangeNothing) {
  TestFilter filter;
  filter.SetChanged(false);
  EXPECT_FALSE(filter.AddBuildingIdList(kTile, {}, maco::kCollisionMaskHidden));
  filter.RemoveBuildingId(kTile, maco::kCollisionMaskHidden);
  filter.RemoveBuildingIdList(kTile, {1}, maco::kCollisionMaskHidden);
  EXPECT_FALSE(filter.IsChanged());
  EXPECT_FALSE(filter.GetTileBuildingIds(kTile).has_value());
  // The map form adds every list and answers false.
  EXPECT_FALSE(filter.AddBuildingIdMap({{kTile, {1}}, {kTile + 1, {2}}}, maco::kCollisionMaskIndoor));
  EXPECT_TRUE(filter.IsChanged());
  EXPECT_TRUE(filter.GetTileBuildingIds(kTile + 1).has_value());
}

TEST(BaseCollisionFilterTest, GlobalIdsReportTheirCountedMasks) {
  TestFilter filter;
  int32_t bits = -1;
  EXPECT_FALSE(filter.GetGlobalBuildingMask(5, &bits));
  EXPECT_EQ(bits, -1);
  filter.AddGlobalBuildingId(5, maco::kCollisionMaskIndoor);
  filter.AddGlobalBuildingId(5, maco::kCollisionMaskReplaced);
  EXPECT_TRUE(filter.GetGlobalBuildingMask(5, &bits));
  EXPECT_EQ(bits, maco::kCollisionMaskIndoor | maco::kCollisionMaskReplaced);
  filter.RemoveGlobalBuildingId(5);
  EXPECT_FALSE(filter.GetGlobalBuildingMask(5, &bits));
}

TEST(BaseCollisionFilterTest, ShapesAreIndexedUnderTheTilesTheyCover) {
  TestFilter filter;
  int32_t x = 0, y = 0;
  HomeTile(&x, &y);
  const Vector3d a = TileCentreP20(x, y);
  const Vector3d b = TileCentreP20(x + 1, y + 2);
  AABBox3d box({std::min(a.x, b.x), std::min(a.y, b.y), 0}, {std::max(a.x, b.x), std::max(a.y, b.y), 10});
  uint32_t id = 0;
  ASSERT_TRUE(filter.AddCollisionBox(box, nullptr, &id, 100.0f));
  std::set<uint64_t> expected;
  for (int dx = 0; dx <= 1; ++dx) {
    for (int dy = 0; dy <= 2; ++dy) expected.insert(qtk::MakeGridKey(15, x + dx, y + dy));
  }
  EXPECT_EQ(filter.GetShapeTiles(id), expected);
  for (uint64_t tile : expected) {
    auto shapes = filter.GetTileCollisionShapes(tile | (uint64_t{19} << qtk::kGridKeyDataTypeShift));
    ASSERT_TRUE(shapes.has_value());
    EXPECT_EQ(shapes->size(), 1u);
  }

  // Moving it to one tile re-indexes it there only.
  const Vector3d c = TileCentreP20(x + 3, y);
  filter.UpdateCollisionBox(id, AABBox3d({c.x - 1, c.y - 1, 0}, {c.x + 1, c.y + 1, 10}));
  EXPECT_EQ(filter.GetShapeTiles(id), (std::set<uint64_t>{qtk::MakeGridKey(15, x + 3, y)}));
  EXPECT_FALSE(filter.GetTileCollisionShapes(qtk::MakeGridKey(15, x, y)).has_value());

  filter.RemoveCollisionBox(id);
  EXPECT_TRUE(filter.GetShapeTiles(id).empty());
  EXPECT_FALSE(filter.GetTileCollisionShapes(qtk::MakeGridKey(15, x + 3, y)).has_value());
  // Ids are never reused.
  uint32_t next = 0;
  filter.AddCollisionBox(box, nullptr, &next, 1.0f);
  EXPECT_NE(next, id);
}

TEST(BaseCollisionFilterTest, TwoPointShapesAreNeverIndexed) {
  TestFilter filter;
  uint32_t two = 0, three = 0;
  filter.AddCollisionPoints({{116.40, 39.90, 0}, {116.41, 39.91, 0}}, nullptr, &two, 200.0f);
  filter.AddCollisionPoints({{116.40, 39.90, 0}, {116.41, 39.91, 0}, {116.42, 39.90, 0}}, nullptr, &three, 200.0f);
  EXPECT_TRUE(filter.GetShapeTiles(two).empty());
  EXPECT_FALSE(filter.GetShapeTiles(three).empty());

  // A box over the whole area collects the three-point shape only.
  Vector3d lo, hi;
  veld::LonLatToP20(116.39, 39.92, 0, 20, lo.x, lo.y, lo.z);
  veld::LonLatToP20(116.43, 39.89, 0, 20, hi.x, hi.y, hi.z);
  maco::CollisionShapeSet shapes;
  EXPECT_TRUE(filter.CollectCollisionShapes(&shapes, AABBox3d({lo.x, lo.y, 0}, {hi.x, hi.y, 1})));
  EXPECT_EQ(shapes.size(), 1u);
  // An empty box collects nothing.
  maco::CollisionShapeSet none;
  EXPECT_FALSE(filter.CollectCollisionShapes(&none, AABBox3d({hi.x, hi.y, 0}, {lo.x, lo.y, 1})));
}

TEST(BaseCollisionFilterTest, LevelDecidesBetweenHitAndCallback) {
  const struct {
    float shape_level;
    bool overlaps;
    bool hit;
    int calls;
  } cases[] = {
      {150.0f, true, true, 0},  // at or above the tested level: hit, no callback
      {100.0f, true, true, 0},
      {50.0f, true, false, 1},   // below: no hit, the callback with 1
      {50.0f, false, false, 0},  // untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape_level);
    TestFilter filter;
    int calls = 0;
    int32_t value = 0;
    uint32_t id = 0;
    filter.AddCollisionBox(
        AABBox3d({0, 0, 0}, {10, 10, 10}),
        [&](int32_t v) {
          ++calls;
          value = v;
        },
        &id, c.shape_level);
    const double offset = c.overlaps ? 5 : 50;
    maco::CollisionShapeSet shapes;
    filter.CollectCollisionShapes(&shapes, AABBox3d({0, 0, 0}, {10, 10, 10}));
    ASSERT_EQ(shapes.size(), 1u);
    bool hit = true;
    filter.TestCollisionShapes(&hit, shapes, AABBox3d({offset, offset, 0}, {offset + 2, offset + 2, 1}), 100.0f);
    EXPECT_EQ(hit, c.hit);
    EXPECT_EQ(calls, c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(value, 1);
    }
  }
}

TEST(BaseCollisionFilterTest, PointsShapesTestTheirPolylineAgainstTheRectangle) {
  const std::vector<Vector3d> line = {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}};
  const struct {
    double x0, y0, x1, y1;
    bool touches;
  } cases[] = {
      {4, 4, 6, 6, true},       // the first segment crosses it
      {4, 8, 6, 9, false},      // above the first segment
      {-5, 20, 30, 30, false},  // above the apex
      {9, 9, 11, 20, true},     // holds the apex
      {-10, -1, 30, 0.5, true}  // a flat band crossing both segments, no vertex inside
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maco::PolylineTouchesRect(line, c.x0, c.y0, c.x1, c.y1), c.touches) << c.x0 << "," << c.y0;
  }
}

TEST(BaseCollisionFilterTest, CameraTestNeedsPitchZoomAndTheSwitch) {
  const struct {
    float pitch;
    float zoom;
    bool on;
  } cases[] = {{40.0f, 17.5f, true}, {0.1f, 17.5f, false}, {40.0f, 15.9f, false}, {40.0f, 16.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pitch);
    vitrel::Framework framework;
    vitrel::StateMachine* states = framework.GetStateMachine();
    ASSERT_NE(states, nullptr);
    states->SetupEntries();
    states->SetFloat(maco::kCollisionFloatStatePitch, c.pitch);
    states->SetFloat(maco::kCollisionFloatStateZoomLevel, c.zoom);
    states->SetBool(maco::kCollisionBoolStateRuntimeCollision, true);
    states->SetInt(maco::kCollisionIntStateMapMode, 1);
    TestFilter filter(&framework);
    filter.UpdateCameraState();
    EXPECT_EQ(filter.IsCameraTestOn(), c.on);
    bool hit = false;
    EXPECT_EQ(filter.TestCameraBox(&hit, AABBox3d({0, 0, 0}, {1, 1, 1000}), 1000.0f, 108.0f), c.on);
    EXPECT_FALSE(hit);
  }
  // Map mode 0 needs its own switch too.
  vitrel::Framework framework;
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetupEntries();
  states->SetFloat(maco::kCollisionFloatStatePitch, 40.0f);
  states->SetFloat(maco::kCollisionFloatStateZoomLevel, 17.0f);
  states->SetBool(maco::kCollisionBoolStateRuntimeCollision, true);
  states->SetInt(maco::kCollisionIntStateMapMode, 0);
  TestFilter filter(&framework);
  filter.UpdateCameraState();
  EXPECT_FALSE(filter.IsCameraTestOn());
  states->SetBool(maco::kCollisionBoolStateCameraTestInMode0, true);
  filter.UpdateCameraState();
  EXPECT_TRUE(filter.IsCameraTestOn());
}

// Above the switches, the camera hides a tall box on the sight line from
// the eye to the view's centre and nothing beside it; at a pitch of 0.1
// degrees or a zoom below 16 nothing is reported at all.
TEST(BaseCollisionFilterTest, CameraBoxHidesTallBuildingsOnTheSightLine) {
  const struct {
    float pitch;
    float zoom;
    bool on;
  } switches[] = {{40.0f, 17.0f, true}, {0.1f, 17.0f, false}, {40.0f, 15.9f, false}};
  const struct {
    const char* what;
    AABBox3d box;
    bool hides;
  } boxes[] = {
      {"tall, halfway", AABBox3d({-20, -520, 0}, {20, -480, 600}), true},
      {"low, halfway", AABBox3d({-20, -520, 0}, {20, -480, 400}), false},
      {"tall, beside", AABBox3d({100, -520, 0}, {140, -480, 600}), false},
  };
  for (const auto& s : switches) {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    vitrel::StateMachine* states = framework.GetStateMachine();
    states->SetupEntries();
    states->SetFloat(maco::kCollisionFloatStatePitch, s.pitch);
    states->SetFloat(maco::kCollisionFloatStateZoomLevel, s.zoom);
    states->SetBool(maco::kCollisionBoolStateRuntimeCollision, true);
    states->SetInt(maco::kCollisionIntStateMapMode, 1);
    states->SetInt(maco::kCollisionIntStateCameraMode, maco::kCameraModeSightLine);
    // Eye 1000 up and 1000 south of the view's centre at the origin.
    auto* camera = new vitrel::Camera(0);
    camera->LookAt(vitrel::Vector3f{0, -1000, 1000}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 0, 1});
    camera->UpdateMatrices();
    framework.GetRenderView()->SetCamera(camera, nullptr);
    TestFilter filter(&framework);
    filter.eye = Vector3d(0, -1000, 1000);
    filter.UpdateCameraState();
    for (const auto& b : boxes) {
      bool hit = false;
      const float height = static_cast<float>(b.box.maximum.z - b.box.minimum.z);
      // Boxes above 500 units are tested.
      EXPECT_EQ(filter.TestCameraBox(&hit, b.box, height, 500.0f), s.on);
      EXPECT_EQ(hit, s.on && b.hides) << b.what << ", pitch " << s.pitch << ", zoom " << s.zoom;
    }
    framework.GetRenderView()->SetCamera(nullptr, nullptr);
    camera->Release();
    framework.Uninit();
  }
}

// An app's hide area holds a building when its whole footprint lies inside
// the polygon; it is refused with fewer than three points, a point that is
// not finite or bounds over more tiles than a city holds.
TEST(BaseCollisionFilterTest, HideAreasHoldTheFootprintsInside) {
  // An L-shaped polygon: the square 0..100 without its upper right quarter.
  const std::vector<Vector3d> l_shape = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 100, 0}, {0, 100, 0}};
  const struct {
    const char* what;
    double x0, y0, x1, y1;
    bool inside;
  } cases[] = {
      {"lower left", 10, 10, 40, 40, true},
      {"lower right arm", 60, 10, 90, 40, true},
      {"in the cut-out", 60, 60, 90, 90, false},
      {"across the edge", 90, 10, 110, 40, false},
      {"reaching into the cut-out", 10, 10, 90, 90, false},
      {"outside", 200, 200, 210, 210, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maco::PolygonHoldsRect(l_shape, c.x0, c.y0, c.x1, c.y1), c.inside) << c.what;
  }

  int32_t x = 0, y = 0;
  HomeTile(&x, &y);
  const Vector3d centre = TileCentreP20(x, y);
  std::vector<Vector3d> square;
  for (const Vector3d& p : std::vector<Vector3d>{{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}) {
    square.push_back(Vector3d(centre.x + p.x, centre.y + p.y, 0));
  }
  TestFilter filter;
  uint32_t id = 0;
  ASSERT_TRUE(filter.AddCollisionArea(square, &id, maco::kCollisionSceneLevel));
  const uint64_t tile = qtk::MakeGridKey(maco::kCollisionShapeTileLevel, x, y);
  auto shapes = filter.GetTileCollisionShapes(tile);
  ASSERT_TRUE(shapes.has_value());
  bool hit = false;
  const AABBox3d inside({centre.x - 20, centre.y - 20, 0}, {centre.x + 20, centre.y + 20, 300});
  const AABBox3d across({centre.x + 80, centre.y - 20, 0}, {centre.x + 120, centre.y + 20, 300});
  filter.TestCollisionShapes(&hit, *shapes, inside, maco::kCollisionSceneLevel);
  EXPECT_TRUE(hit);
  filter.TestCollisionShapes(&hit, *shapes, across, maco::kCollisionSceneLevel);
  EXPECT_FALSE(hit) << "a footprint across the edge stays";
  filter.RemoveCollisionPoints(id);
  EXPECT_FALSE(filter.GetTileCollisionShapes(tile).has_value() && !filter.GetTileCollisionShapes(tile)->empty());

  std::vector<Vector3d> two(square.begin(), square.begin() + 2);
  std::vector<Vector3d> not_finite = square;
  not_finite[1].x = NAN;
  const std::vector<Vector3d> world = {{0, 0, 0}, {268435456.0, 0, 0}, {268435456.0, 268435456.0, 0}};
  EXPECT_FALSE(filter.AddCollisionArea(two, &id, maco::kCollisionSceneLevel));
  EXPECT_FALSE(filter.AddCollisionArea(not_finite, &id, maco::kCollisionSceneLevel));
  EXPECT_FALSE(filter.AddCollisionArea(world, &id, maco::kCollisionSceneLevel));
}

TEST(BaseCollisionFilterTest, RaySlabTest) {
  const AABBox3d box({0, 0, 0}, {10, 10, 10});
  const struct {
    Vector3d origin;
    Vector3d dir;
    bool hit;
  } cases[] = {
      {{-5, 5, 5}, {1, 0, 0}, true},        // along x through the box
      {{-5, 15, 5}, {1, 0, 0}, false},      // parallel to x, outside the y slab
      {{-5, 5, 15}, {1, 0, 0}, false},      // parallel to x, outside the z slab
      {{20, 5, 5}, {1, 0, 0}, false},       // the box is behind
      {{5, 5, 5}, {0, 0, 1}, true},         // starts inside
      {{-5, -5, -5}, {1, 1, 1}, true},      // diagonal
      {{-5, -5, -5}, {1, 1e-9, 1}, false},  // y barely moves: needs the start in the y slab
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maco::RayHitsBox(c.origin, c.dir, box, nullptr), c.hit)
        << c.origin.x << "," << c.origin.y << "," << c.origin.z;
  }
}

TEST(BaseCollisionFilterTest, CameraRayFindsBoxesBetweenEyeAndTargets) {
  TestFilter filter;
  // Targets in world units: two points with a building between them and
  // the eye.
  Vector3d p0, p1;
  veld::LonLatToP20(116.400, 39.900, 0, 20, p0.x, p0.y, p0.z);
  veld::LonLatToP20(116.401, 39.900, 0, 20, p1.x, p1.y, p1.z);
  filter.SetCameraRayPoints({{116.400, 39.900, 0}, {116.401, 39.900, 0}}, maco::kCameraRayToPoints);
  ASSERT_EQ(filter.GetRayTargets().size(), 2u);
  filter.eye = Vector3d(p0.x, p0.y - 1000, 1000);
  const AABBox3d between({p0.x - 10, p0.y - 600, 0}, {p0.x + 10, p0.y - 400, 1000});
  const AABBox3d beyond({p0.x - 10, p0.y + 400, 0}, {p0.x + 10, p0.y + 600, 1000});
  const AABBox3d aside({p0.x + 5000, p0.y - 600, 0}, {p0.x + 5010, p0.y - 400, 1000});

  const struct {
    int32_t mode;
    const AABBox3d* box;
    bool hit;
  } cases[] = {
      {maco::kCameraRayToPoints, &between, true},
      {maco::kCameraRayToPoints, &beyond, false},
      {maco::kCameraRayToPoints, &aside, false},
      {maco::kCameraRaySegments, &between, true},
      {maco::kCameraRaySegments, &beyond, false},
      {maco::kCameraRaySegments, &aside, false},
      {7, &between, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    filter.SetCameraRayPoints({{116.400, 39.900, 0}, {116.401, 39.900, 0}}, c.mode);
    bool hit = !c.hit;
    filter.TestCameraRay(&hit, *c.box);
    EXPECT_EQ(hit, c.hit);
  }
  // A prepared selection that keeps no target tests nothing.
  filter.SetCameraRayPoints({{116.400, 39.900, 0}}, maco::kCameraRayToPoints);
  vitrel::Rectd far_away{1, 1, 2, 2};
  filter.PrepareCameraRay(&far_away);
  bool hit = true;
  filter.TestCameraRay(&hit, between);
  EXPECT_FALSE(hit);
  filter.ClearCameraRayPoints();
  EXPECT_TRUE(filter.GetRayTargets().empty());
}

TEST(BaseCollisionFilterTest, OwnerRecordsCountTheirIds) {
  TestFilter filter;
  int owner = 0;
  EXPECT_FALSE(filter.AddOwnerTileIds(nullptr, kTile, {1}, false));
  EXPECT_FALSE(filter.AddOwnerTileIds(&owner, kTile, {}, false));
  filter.SetChanged(false);
  EXPECT_TRUE(filter.AddOwnerTileIds(&owner, kTile, {1, 2}, true));
  EXPECT_TRUE(filter.IsChanged());
  EXPECT_TRUE(filter.AddOwnerTileIds(&owner, kTile, {1}, true));
  EXPECT_FALSE(filter.RemoveOwnerTileIds(&owner, kTile + 1, {1}));
  EXPECT_TRUE(filter.RemoveOwnerTileIds(&owner, kTile, {1, 2}));
  const auto& record = filter.GetOwnerTiles().at(kTile).at(&owner);
  EXPECT_EQ(record.ids, (std::set<uint64_t>{1}));
  EXPECT_TRUE(record.reportAll);
  EXPECT_FALSE(filter.RemoveOwner(&owner));
  EXPECT_EQ(filter.GetOwnerTiles().at(kTile).count(&owner), 0u);
}

}  // namespace
