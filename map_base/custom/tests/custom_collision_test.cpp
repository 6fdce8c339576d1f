#include "map_base/custom/custom_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/custom/tests/custom_test_support.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::CustomEntityState;
using maco::VisibleModel;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using namespace custom_test;  // NOLINT

bool Hidden(const VisibleModel& model) { return model.state->hidden_by_overlap.load(); }

TEST(CustomOverlapTest, OverlappingModelsHideByPriority) {
  struct Case {
    const char* name;
    float first_priority;
    float second_priority;
    bool first_hidden;
    bool second_hidden;
  };
  for (const Case& c : {Case{"higher first", 5, 3, false, true}, Case{"higher second", 3, 5, true, false},
                        Case{"equal: the later one", 4, 4, false, true}}) {
    SCOPED_TRACE(c.name);
    SmartPtr<BoxEntity> a = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
    SmartPtr<BoxEntity> b = MakeSmart<BoxEntity>(Box(5, 5, 5, 10));
    const std::vector<VisibleModel> models = {Visible(1, a.Get(), maco::kCollideMutual, c.first_priority),
                                              Visible(2, b.Get(), maco::kCollideMutual, c.second_priority)};
    maco::ResolveModelOverlaps({}, models);
    EXPECT_EQ(Hidden(models[0]), c.first_hidden);
    EXPECT_EQ(Hidden(models[1]), c.second_hidden);
  }
}

TEST(CustomOverlapTest, ApartOrWithoutTheMutualBitNothingHides) {
  SmartPtr<BoxEntity> a = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  SmartPtr<BoxEntity> far_away = MakeSmart<BoxEntity>(Box(100, 0, 0, 10));
  SmartPtr<BoxEntity> plain = MakeSmart<BoxEntity>(Box(2, 2, 2, 10));
  std::vector<VisibleModel> models = {Visible(1, a.Get(), maco::kCollideMutual, 1),
                                      Visible(2, far_away.Get(), maco::kCollideMutual, 9)};
  // A stale mark from the last frame is cleared first.
  models[0].state->hidden_by_overlap.store(true);
  // Without a render origin the non-mutual model is not tested.
  const std::vector<VisibleModel> skeletons = {Visible(3, plain.Get(), 0, 0)};
  maco::ResolveModelOverlaps(skeletons, models);
  EXPECT_FALSE(Hidden(models[0]));
  EXPECT_FALSE(Hidden(models[1]));
  EXPECT_FALSE(Hidden(skeletons[0]));

  // With one, the mutual model of higher priority hides it; on equal
  // priority the non-mutual one goes too.
  skeletons[0].state->PublishPlacement(maco::CustomPlacement());
  maco::ResolveModelOverlaps(skeletons, models);
  EXPECT_FALSE(Hidden(models[0]));
  EXPECT_TRUE(Hidden(skeletons[0]));
}

// Many overlapping models: the highest priority stays, and of equal ones
// the one listed first (the order must hold past the short lists a sort
// handles by insertion); a priority that is not a number neither breaks
// the order nor survives a numbered model it meets. One resolver serves
// frame after frame.
TEST(CustomOverlapTest, TheFirstOfTheHighestPriorityStaysInALongList) {
  constexpr int kModels = 40;
  std::vector<SmartPtr<BoxEntity>> entities;
  std::vector<VisibleModel> models;
  for (int i = 0; i < kModels; ++i) {
    entities.push_back(MakeSmart<BoxEntity>(Box(i * 0.1, 0, 0, 10)));
    models.push_back(Visible(i, entities.back().Get(), maco::kCollideMutual, static_cast<float>(i % 4)));
  }
  models[5].state->priority.store(std::nanf(""));
  maco::ModelOverlapResolver resolver;
  struct Frame {
    const char* name;
    bool reversed;
    uint64_t survivor;  // the first model of priority 3 in the list
  };
  for (const Frame& frame : {Frame{"listed in order", false, 3}, Frame{"listed backwards", true, kModels - 1}}) {
    SCOPED_TRACE(frame.name);
    std::vector<VisibleModel> listed = models;
    if (frame.reversed) std::reverse(listed.begin(), listed.end());
    resolver.Resolve({}, listed);
    for (const VisibleModel& model : listed) EXPECT_EQ(Hidden(model), model.id != frame.survivor) << model.id;
  }
}

// The cull's kept world box is the one CustomWorldBox gives, after a new
// placement, a change of the model's own box, a placement published again
// unchanged and a move across tiles; its tiles are those of that box.
TEST(CustomFrameBoxTest, KeptBoxFollowsPlacementsAndModelBoxes) {
  SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  SmartPtr<CustomEntityState> state = MakeSmart<CustomEntityState>();
  maco::CustomPlacement turned;
  turned.position[0] = 100;
  turned.position[1] = -40;
  turned.scale = 2.5;
  turned.rotation[2] = 30;
  maco::CustomPlacement far_off;
  far_off.position[0] = 3 * maco::kCollisionAreaTileUnits;
  far_off.position[1] = 2 * maco::kCollisionAreaTileUnits;
  struct Step {
    const char* change;
    std::function<void()> apply;
  };
  const Step steps[] = {
      {"no placement yet", [] {}},
      {"the same again", [] {}},
      {"placed, scaled and turned", [&] { state->PublishPlacement(turned); }},
      {"the model's box grew", [&] { entity->SetBox(Box(-5, -5, 0, 30)); }},
      {"the same placement published again", [&] { state->PublishPlacement(turned); }},
      {"moved tiles away", [&] { state->PublishPlacement(far_off); }},
      {"the model's box moved back", [&] { entity->SetBox(Box(0, 0, 0, 10)); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    vitrel::AABBox3d expected;
    vitrel::AABBox3d kept;
    ASSERT_TRUE(maco::CustomWorldBox(entity.Get(), state.Get(), &expected));
    ASSERT_TRUE(maco::CustomFrameWorldBox(entity.Get(), state.Get(), &kept));
    EXPECT_EQ(
        std::make_tuple(kept.minimum.x, kept.minimum.y, kept.minimum.z, kept.maximum.x, kept.maximum.y, kept.maximum.z),
        std::make_tuple(expected.minimum.x, expected.minimum.y, expected.minimum.z, expected.maximum.x,
                        expected.maximum.y, expected.maximum.z));
    const maco::CustomTileRange& tiles = maco::CustomFrameTiles(state.Get());
    const maco::CustomTileRange fresh = maco::CustomCoveredTiles(expected);
    EXPECT_EQ(std::make_tuple(tiles.x0, tiles.y0, tiles.x1, tiles.y1),
              std::make_tuple(fresh.x0, fresh.y0, fresh.x1, fresh.y1));
  }
  // A model without a box has none in the frame either.
  struct NoBox : renderer::ModelEntity {
    bool GetBoundingBox(double*, double*, bool) override { return false; }
  };
  SmartPtr<NoBox> empty = MakeSmart<NoBox>();
  vitrel::AABBox3d box;
  EXPECT_FALSE(maco::CustomFrameWorldBox(empty.Get(), state.Get(), &box));
}

// The tiles worked out for a model's box are the ones the filter indexes an
// item of the same box under: inside one tile, across a column or a row
// border, across a corner and over several tiles.
TEST(CustomFrameBoxTest, CoveredTilesAreThoseOfTheFilterIndex) {
  // A corner of four level-15 tiles (columns split the longitude, rows the
  // latitude evenly) in world units of zoom 20.
  const double columns = 360.0 / 32768.0;
  const double rows = 180.0 / 32768.0;
  double x = 0, y = 0, z = 0;
  veld::LonLatToP20(std::trunc((116.4 + 180.0) / columns) * columns - 180.0,
                    std::trunc((39.9 + 90.0) / rows) * rows - 90.0, 0, 20, x, y, z);
  const double tile = maco::kCollisionAreaTileUnits;
  struct Case {
    const char* name;
    vitrel::AABBox3d box;
    size_t tiles;  // at least, for the last
  };
  maco::CustomCollisionFilter filter(nullptr);
  for (const Case& c :
       {Case{"inside one", Box(x + 10, y + 10, 0, 50), 1}, Case{"across a column border", Box(x - 5, y + 10, 0, 10), 2},
        Case{"across a row border", Box(x + 10, y - 5, 0, 10), 2}, Case{"across a corner", Box(x - 5, y - 5, 0, 10), 4},
        Case{"over several", Box(x + 10, y + 10, 0, 2.5 * tile), 9}}) {
    SCOPED_TRACE(c.name);
    const int64_t item = filter.AddItem(c.box, 1, nullptr);
    ASSERT_GE(item, 0);
    const std::set<uint64_t> indexed = filter.GetShapeTiles(static_cast<uint32_t>(item));
    const maco::CustomTileRange range = maco::CustomCoveredTiles(c.box);
    std::set<uint64_t> covered;
    for (int32_t tx = range.x0; tx <= range.x1; ++tx)
      for (int32_t ty = range.y0; ty <= range.y1; ++ty)
        covered.insert(qtk::MakeGridKey(maco::kCollisionShapeTileLevel, tx, ty));
    EXPECT_EQ(covered, indexed);
    if (c.tiles < 9) {
      EXPECT_EQ(covered.size(), c.tiles);
    } else {
      EXPECT_GE(covered.size(), c.tiles);
    }
    filter.RemoveItem(item);
  }
}

// A filter whose camera-ray and view tests answer as told, counting calls.
class ScriptedFilter : public maco::CustomCollisionFilter {
 public:
  ScriptedFilter() : CustomCollisionFilter(nullptr) {}
  bool CameraRayHit(const vitrel::AABBox3d&, float, double threshold, double distance) override {
    ++rays;
    last_threshold = threshold;
    last_distance = distance;
    return ray_hits;
  }
  bool ViewFilterHit(const vitrel::AABBox3d&) override {
    ++views;
    return view_hits;
  }

  int rays = 0;
  int views = 0;
  double last_threshold = 0;
  double last_distance = 0;
  bool ray_hits = false;
  bool view_hits = false;
};

struct FilterFixture : ::testing::Test {
  FilterFixture() : group(MakeSmart<maco::ModelGroup>()), ready(ReadyResource()) {
    entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
    entity->SetResource(ready.Get());
    state = MakeSmart<CustomEntityState>();
    state->priority.store(5);
    group->Append(1, entity.Get(), state.Get());
  }

  ScriptedFilter filter;
  SmartPtr<maco::ModelGroup> group;
  SmartPtr<vitrel::GraphicsResource> ready;
  SmartPtr<BoxEntity> entity;
  SmartPtr<CustomEntityState> state;
};

TEST_F(FilterFixture, ItemsOfEqualPriorityHideAndLowerOnesAreToldToHide) {
  std::vector<std::pair<int64_t, bool>> told;
  const int64_t lower =
      filter.AddItem(Box(5, 5, 5, 10), 3, [&](int64_t id, bool hidden) { told.emplace_back(id, hidden); });
  state->mode.store(maco::kCollideCameraRay);
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_FALSE(state->hidden_by_collision.load());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::make_pair(lower, true));
  // The ray test ran with its threshold in world units.
  EXPECT_EQ(filter.rays, 1);
  EXPECT_NEAR(filter.last_threshold, 108.0 * 6.698324, 1e-3);
  EXPECT_EQ(filter.last_distance, 108.0);

  told.clear();
  filter.AddItem(Box(8, 8, 8, 1), 5, nullptr);
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_TRUE(state->hidden_by_collision.load());
  EXPECT_EQ(state->record.state, maco::kCollisionHit);
  EXPECT_GT(state->record.last_hit_ms, 0);
  // After an item hit neither the lower item nor the camera ray is asked.
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(filter.rays, 1);
}

TEST_F(FilterFixture, ViewModeDecidesTheFilterTestAndItsState) {
  struct Case {
    int32_t view_mode;
    bool tested;
    int32_t state;
  };
  filter.view_hits = true;
  state->mode.store(maco::kCollideViewFilter);
  for (const Case& c : {Case{0, false, maco::kCollisionFree}, Case{1, true, maco::kCollisionHitInViewMode1},
                        Case{2, true, maco::kCollisionHit}}) {
    SCOPED_TRACE(c.view_mode);
    filter.views = 0;
    EXPECT_TRUE(filter.DoCollision(group.Get(), c.view_mode));
    EXPECT_EQ(filter.views, c.tested ? 1 : 0);
    EXPECT_EQ(state->record.state, c.state);
    EXPECT_EQ(state->hidden_by_collision.load(), c.tested);
  }
}

// The view filter test is the camera-ray test against the view's ray
// points: a model on the sight line from the eye to a point is hit, one
// beside it or behind the point is not, and without points nothing is.
class EyeFilter : public maco::CustomCollisionFilter {
 public:
  EyeFilter() : CustomCollisionFilter(nullptr) {}
  vitrel::Vector3d eye;

 protected:
  bool GetEyePosition(vitrel::Vector3d* out) override {
    *out = eye;
    return true;
  }
};

TEST(CustomViewFilterTest, ModelsOnASightLineToARayPointAreHit) {
  vitrel::Vector3d target;
  veld::LonLatToP20(116.4, 39.9, 0, 20, target.x, target.y, target.z);
  SmartPtr<vitrel::GraphicsResource> ready = ReadyResource();
  struct Case {
    const char* name;
    double dx;
    bool hidden;
  };
  for (const Case& c : {Case{"on the sight line", 0, true}, Case{"beside it", 4000, false}}) {
    SCOPED_TRACE(c.name);
    SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
    entity->SetResource(ready.Get());
    SmartPtr<CustomEntityState> state = MakeSmart<CustomEntityState>();
    state->mode.store(maco::kCollideViewFilter);
    vitrel::AABBox3d box;
    ASSERT_TRUE(maco::CustomWorldBox(entity.Get(), state.Get(), &box));
    const vitrel::Vector3d centre = (box.minimum + box.maximum) * 0.5;
    EyeFilter filter;
    // The eye looks from beyond the model (or beside it) at the target.
    filter.eye = centre * 2.0 - target + vitrel::Vector3d(c.dx, 0, 0);
    SmartPtr<maco::ModelGroup> group = MakeSmart<maco::ModelGroup>();
    group->Append(1, entity.Get(), state.Get());

    EXPECT_TRUE(filter.DoCollision(group.Get(), 2));
    EXPECT_FALSE(state->hidden_by_collision.load()) << "no ray points yet";
    filter.SetCameraRayPoints({{116.4, 39.9, 0}}, maco::kCameraRayToPoints);
    EXPECT_TRUE(filter.DoCollision(group.Get(), 2));
    EXPECT_EQ(state->hidden_by_collision.load(), c.hidden);
    EXPECT_EQ(state->record.state, c.hidden ? maco::kCollisionHit : maco::kCollisionFree);
    EXPECT_TRUE(filter.DoCollision(group.Get(), 1));
    EXPECT_EQ(state->record.state, c.hidden ? maco::kCollisionHitInViewMode1 : maco::kCollisionFree);
    filter.ClearCameraRayPoints();
    EXPECT_TRUE(filter.DoCollision(group.Get(), 2));
    EXPECT_FALSE(state->hidden_by_collision.load());
  }
}

// The items live in the base filter's tile index: a moved item is found
// where it went, a removed one nowhere.
TEST_F(FilterFixture, ItemsFollowTheirUpdatesThroughTheTileIndex) {
  const int64_t item = filter.AddItem(Box(0, 0, 0, 10), 9, nullptr);
  ASSERT_GE(item, 0);
  EXPECT_EQ(filter.ItemCount(), 1u);
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_TRUE(state->hidden_by_collision.load());

  // Several level-15 tiles away (a tile is 2^5 world units of level 20).
  ASSERT_TRUE(filter.UpdateItem(item, Box(5000, 5000, 0, 10)));
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_FALSE(state->hidden_by_collision.load());
  EXPECT_FALSE(filter.GetShapeTiles(static_cast<uint32_t>(item)).empty());

  ASSERT_TRUE(filter.UpdateItem(item, Box(2, 2, 2, 3)));
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_TRUE(state->hidden_by_collision.load());
  EXPECT_TRUE(filter.RemoveItem(item));
  EXPECT_FALSE(filter.RemoveItem(item));
  EXPECT_FALSE(filter.UpdateItem(item, Box(0, 0, 0, 1)));
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_FALSE(state->hidden_by_collision.load());
  EXPECT_EQ(filter.ItemCount(), 0u);
}

TEST_F(FilterFixture, LatchKeepsTheFirstHitTime) {
  filter.AddItem(Box(0, 0, 0, 10), 9, nullptr);
  state->record.latch = true;
  state->record.first_hit_ms = 7;
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
  EXPECT_EQ(state->record.first_hit_ms, 7);
  EXPECT_GT(state->record.last_hit_ms, 7);
}

TEST_F(FilterFixture, UnreadyOrEmptyListsAreNotDone) {
  SmartPtr<maco::ModelGroup> empty = MakeSmart<maco::ModelGroup>();
  EXPECT_FALSE(filter.DoCollision(empty.Get(), 0));
  EXPECT_FALSE(filter.DoCollision(nullptr, 0));
  ready->SetState(vitrel::kResourceQueued);
  EXPECT_FALSE(filter.DoCollision(group.Get(), 0));
  // A model hidden by overlap is passed over and counts as done.
  state->hidden_by_overlap.store(true);
  EXPECT_TRUE(filter.DoCollision(group.Get(), 0));
}

TEST(CustomRegistrarTest, ObstaclesFollowVisibilityReadinessAndMoves) {
  ObstacleWorld world;
  maco::CustomScene scene;
  scene.SetComponentTable(world.table.Get());
  maco::CustomCollisionRegistrar registrar(&scene);

  SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  entity->SetResource(world.ready.Get());
  VisibleModel obstacle = Visible(5, entity.Get(), maco::kCollideObstacle, 2);
  SmartPtr<BoxEntity> other = MakeSmart<BoxEntity>(Box(50, 0, 0, 10));
  other->SetResource(world.ready.Get());
  VisibleModel plain = Visible(6, other.Get(), maco::kCollideMutual, 2);

  registrar.Sync({obstacle, plain});
  ASSERT_TRUE(registrar.Contains(5));
  EXPECT_FALSE(registrar.Contains(6));
  maco::CollisionItemList items = registrar.ItemsOf(5);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, maco::kCollisionKindBuildings);
  EXPECT_EQ(items[1].kind, maco::kCollisionKind128);
  EXPECT_EQ(world.kind->boxes, 2u);

  // The item callback of the obstacle writes its hidden-by-overlap byte.
  world.kind->items.begin()->second.second.on_visibility(0, true);
  EXPECT_TRUE(obstacle.state->hidden_by_overlap.load());
  obstacle.state->hidden_by_overlap.store(false);

  // A move beyond the tolerance moves the items; a tiny one does not.
  entity->SetBox(Box(1e-9, 0, 0, 10));
  obstacle.state->moved.store(true);
  registrar.Sync({obstacle});
  EXPECT_EQ(world.kind->updates, 0u);
  entity->SetBox(Box(3, 0, 0, 10));
  obstacle.state->moved.store(true);
  registrar.Sync({obstacle});
  EXPECT_EQ(world.kind->updates, 2u);
  EXPECT_EQ(world.kind->items.begin()->second.first.min[0], 3.0);

  // Hidden, no longer ready, or out of the list: the obstacle leaves.
  obstacle.state->hidden_by_overlap.store(true);
  registrar.Sync({obstacle, plain});
  EXPECT_FALSE(registrar.Contains(5));
  EXPECT_EQ(world.kind->boxes, 0u);

  obstacle.state->hidden_by_overlap.store(false);
  registrar.Sync({obstacle});
  EXPECT_EQ(world.kind->boxes, 2u);
  world.ready->SetState(vitrel::kResourceQueued);
  registrar.Sync({obstacle});
  EXPECT_EQ(registrar.Count(), 0u);
  EXPECT_EQ(world.kind->boxes, 0u);
}

TEST(CustomCollisionPassTest, AnEmptyLayerRerunsThePassWhileTheViewIsSettled) {
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  SmartPtr<maco::CustomScene> scene = MakeSmart<maco::CustomScene>();
  scene->SetOwner(&framework);
  auto made = std::make_unique<ScriptedFilter>();
  ScriptedFilter* filter = made.get();
  scene->SetCollisionFilter(std::move(made));
  SmartPtr<maco::CustomLayerBase> models = scene->EnsureLayer(maco::kCustomModelLayerKind);
  framework.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, 5);

  // The first pass runs (the flag starts set); the empty list leaves the
  // flag set, so the settled view still runs the next one.
  filter->SetPassFlag(true);
  maco::RunCustomCollisionPass(scene.Get());
  EXPECT_TRUE(filter->GetPassFlag());

  // A filled, ready list finishes the pass; then the settled view skips it.
  SmartPtr<vitrel::GraphicsResource> ready = ReadyResource();
  SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  entity->SetResource(ready.Get());
  SmartPtr<CustomEntityState> state = MakeSmart<CustomEntityState>();
  state->mode.store(maco::kCollideViewFilter);
  models->GetGroup()->Append(1, entity.Get(), state.Get());
  maco::RunCustomCollisionPass(scene.Get());
  EXPECT_FALSE(filter->GetPassFlag());

  filter->AddItem(Box(0, 0, 0, 10), 9, nullptr);
  maco::RunCustomCollisionPass(scene.Get());
  EXPECT_FALSE(state->hidden_by_collision.load());
  // A camera change runs it again.
  framework.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, 0);
  maco::RunCustomCollisionPass(scene.Get());
  EXPECT_TRUE(state->hidden_by_collision.load());
  scene->ClearLayers();
  framework.Uninit();
}

}  // namespace
