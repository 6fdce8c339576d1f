// Buildings of a fixture-city tile giving way: the collision values the
// filter writes for masks, shapes and unready tiles, the owners' results;
// the building scene's state operations and the grids' version expiry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_collision_filter.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_interface.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/buildings/tests/building_scene_fixture.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_data/bmd/bmd_constants.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/engine_types.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/math/camera.h"

namespace {

using vitrel::SmartPtr;

// A filter whose tile entry is given by the test (to show entries whose
// mask counts all went to 0).
class EntryFilter : public maco::BuildingCollisionFilter {
 public:
  // The fixed clock of 42 lets a test compare a building's hidden time with an exact number,
  // whatever the moment the pass runs.
  explicit EntryFilter(vitrel::Framework* framework) : BuildingCollisionFilter(framework, [] { return int64_t{42}; }) {}
  // A forced entry answers for any tile id, so the registrations made with AddBuildingId no longer
  // count while it is set. With an empty optional the base class looks the tile up as usual.
  std::optional<maco::CollisionTileBuildings> GetTileBuildingIds(uint64_t tile_id) override {
    if (forced.has_value()) return forced;
    return BuildingCollisionFilter::GetTileBuildingIds(tile_id);
  }
  std::optional<maco::CollisionTileBuildings> forced;
};

// Adds nothing to the scene fixture but its own suite name. The framework, scene, source, plugin
// and tile attributes which the tests use come from the base class.
class BuildingCollisionTest : public building_scene_test::BuildingSceneTest {};

// Walks a table of mask sets over one building. Each case gets a new filter, so the registrations
// of one case don't add to the next, and a second building that is never registered shows that the
// pass hides by building id and not by tile.
TEST_F(BuildingCollisionTest, MasksOfTheTileGiveTheCollisionValue) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  std::vector<maco::BuildingBatchModel*> models = Models(grid.Get());
  // Stops here with fewer than two models, since models[0] and models[1] are read without a
  // further check.
  ASSERT_GE(models.size(), 2u);
  maco::BuildingBatchModel* target = models[0];
  maco::BuildingBatchModel* other = models[1];
  const uint64_t key = grid->GetKey();

  // The value follows a ranking of the masks: 16 wins over 8, whatever else is registered with it,
  // and mask 4 alone falls through to the general collision value. For masks 8 and 16 together the
  // building is thus expected to carry kBuildingHiddenByMask16.
  const struct {
    const char* name;
    std::vector<maco::CollisionBuidingIdMask> masks;
    bool hidden;
    int32_t value;
  } cases[] = {
      {"no registration", {}, false, maco::kBuildingVisible},
      {"mask 8", {maco::kCollisionMaskHidden}, true, maco::kBuildingHiddenByMask8},
      {"mask 16", {maco::kCollisionMaskReplaced}, true, maco::kBuildingHiddenByMask16},
      {"masks 8 and 16",
       {maco::kCollisionMaskHidden, maco::kCollisionMaskReplaced},
       true,
       maco::kBuildingHiddenByMask16},
      {"mask 4 only", {maco::kCollisionMaskIndoor}, true, maco::kBuildingHiddenByCollision},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFilter filter(&framework_);
    // Masks of one case are added one call at a time for the same building, so the pair of 8 and
    // 16 also shows that a second registration joins the first and does not replace it.
    for (maco::CollisionBuidingIdMask mask : c.masks) filter.AddBuildingId(key, target->id_a, mask);
    EXPECT_TRUE(Pass(&filter));
    EXPECT_EQ(target->hidden, c.hidden);
    EXPECT_EQ(target->collision_value, c.value);
    // The time is pinned in the hidden cases, where it must be the filter clock's 42. A visible
    // building has no expected time.
    EXPECT_EQ(target->hidden_time_ms, c.hidden ? 42 : target->hidden_time_ms);
    EXPECT_FALSE(other->hidden) << "only the registered building gives way";
    EXPECT_EQ(target->target_visible, !c.hidden) << "the mesh hides it in the next frame";
    // The next pass starts from a clear registration.
    EntryFilter clear(&framework_);
    // The hidden flag lives in the model and outlasts the filter that set it. A pass with an empty
    // filter turns it back, and without this step the next case would begin with a building that
    // is already hidden.
    Pass(&clear);
    EXPECT_FALSE(target->hidden);
  }

  // Registered, but every mask count at 0: hidden with value 1.
  EntryFilter zero(&framework_);
  maco::CollisionTileBuildings entry;
  // Being in the id set is what hides the building; the mask counts just choose the value. With
  // the counts of 8 and 16 both at 0 neither special value applies, so the general one is left.
  entry.ids.insert(target->id_a);
  entry.masks[target->id_a][maco::kCollisionMaskHidden] = 0;
  entry.masks[target->id_a][maco::kCollisionMaskReplaced] = 0;
  zero.forced = entry;
  Pass(&zero);
  EXPECT_TRUE(target->hidden);
  EXPECT_EQ(target->collision_value, maco::kBuildingHiddenByCollision);
  EXPECT_TRUE(grid->IsRelayoutMarked());
}

// Puts a collision box over the middle of a building at two levels, then a box clear above its
// roof, and looks at both possible outcomes: the building is hidden, or it stays and the shape's
// callback is told.
TEST_F(BuildingCollisionTest, AShapeOverABuildingHidesIt) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  maco::BuildingBatchModel* target = Models(grid.Get())[0];
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  double ox = 0, oy = 0;
  resource->GetTile()->meshes[0]->GetOrigin(&ox, &oy);
  // The model's box is relative to its tile mesh: entries 0 to 2 are the low corner, 3 to 5 the
  // high one. Shapes are given in world units, so the mesh origin is added. An x range of 10 to 30
  // with an origin of 1000 gives a centre of 1020.
  const double cx = (target->box[0] + target->box[3]) / 2 + ox;
  const double cy = (target->box[1] + target->box[4]) / 2 + oy;

  // At level 150 the shape wins: the building hides and the callback stays silent. At level 50 the
  // building wins, and the callback reports it to the shape's owner. The calls field is an exact
  // count when 0 and a minimum otherwise.
  const struct {
    float level;
    bool hidden;
    int calls;
  } cases[] = {{150.0f, true, 0}, {50.0f, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EntryFilter filter(&framework_);
    int calls = 0;
    uint32_t id = 0;
    // The box is two units wide about the centre and reaches from the ground to the roof, so it
    // surely meets the building. The call writes the shape's id, by which its tiles are then
    // looked up.
    filter.AddCollisionBox(
        vitrel::AABBox3d({cx - 1, cy - 1, 0}, {cx + 1, cy + 1, target->box[5]}), [&](int32_t) { ++calls; }, &id,
        c.level);
    // Shapes are found by the building tile's own key.
    ASSERT_FALSE(filter.GetShapeTiles(id).empty());
    Pass(&filter);
    EXPECT_EQ(target->hidden, c.hidden);
    EXPECT_EQ(target->collision_value, c.hidden ? maco::kBuildingHiddenByCollision : maco::kBuildingVisible);
    // Each touched model of the building (roof, walls, edges) calls back.
    if (c.calls == 0) {
      EXPECT_EQ(calls, 0);
    } else {
      EXPECT_GE(calls, c.calls);
    }
  }
  // A shape above the building's roof leaves it alone.
  EntryFilter above(&framework_);
  uint32_t id = 0;
  // Uses level 150, which hid the building above, so height is the one thing that can save it
  // here. For a roof at 30 the shape spans 61 to 90, with a clear gap below it.
  above.AddCollisionBox(
      vitrel::AABBox3d({cx - 1, cy - 1, target->box[5] * 2 + 1}, {cx + 1, cy + 1, target->box[5] * 3}), nullptr, &id,
      150.0f);
  Pass(&above);
  EXPECT_FALSE(target->hidden);
}

// A pass is complete when the tile has nothing more to deliver: its data is there, or it is known
// to have none. Tiles that are requested or just expanded may still bring buildings, so the pass
// answers false and has to be run again.
TEST_F(BuildingCollisionTest, UnreadyTilesMakeThePassIncomplete) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  EntryFilter filter(&framework_);
  const struct {
    int32_t state;
    bool complete;
  } cases[] = {{vitrel::kTileComplete, true},
               {vitrel::kTileNoData, true},
               {vitrel::kTileRequested, false},
               {vitrel::kTileExpanded, false}};
  for (const auto& c : cases) {
    grid->GetCurrentResource()->SetState(c.state);
    EXPECT_EQ(Pass(&filter), c.complete) << c.state;
  }
  vitrel::VisitorParameter no_group(&framework_);
  // This parameter carries the framework and nothing else, without the tile group a pass walks
  // over, and that too counts as not complete.
  EXPECT_FALSE(filter.DoCollision(&no_group));
}

TEST_F(BuildingCollisionTest, OwnersGetEveryResultOrOnlyChanges) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  std::vector<maco::BuildingBatchModel*> models = Models(grid.Get());
  const uint64_t a = models[0]->id_a;
  const uint64_t b = models[1]->id_a;
  const uint64_t key = grid->GetKey();
  EntryFilter filter(&framework_);
  // The two integers serve as owner identities through their addresses; their values are not used.
  int all_owner = 0, change_owner = 0;
  std::vector<maco::BuildingCollisionResults> all, changes;
  filter.SetOwnerCallback(&all_owner, [&](const maco::BuildingCollisionResults& r, int32_t) { all.push_back(r); });
  filter.SetOwnerCallback(&change_owner,
                          [&](const maco::BuildingCollisionResults& r, int32_t) { changes.push_back(r); });
  // The last argument picks the kind of report: true asks for the result of each listed building
  // after a pass, false for those whose state has changed.
  filter.AddOwnerTileIds(&all_owner, key, {a, b}, true);
  filter.AddOwnerTileIds(&change_owner, key, {a, b}, false);

  filter.AddBuildingId(key, a, maco::kCollisionMaskHidden);
  Pass(&filter);
  ASSERT_EQ(all.size(), 1u);
  // Building b was not registered, yet it is reported as false, because this owner asked for every
  // result.
  EXPECT_EQ(all[0].at(key), (std::map<uint64_t, bool>{{a, true}, {b, false}}));
  ASSERT_EQ(changes.size(), 1u);
  // Building b was visible before and still is, so the owner of changes gets an entry for a alone.
  EXPECT_EQ(changes[0].at(key), (std::map<uint64_t, bool>{{a, true}}));

  // Nothing changes: only the owner that wants every result hears of it.
  Pass(&filter);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(BuildingCollisionTest, HeightCurveFactors) {
  maco::BuildingHeightCurve curve;
  curve.enabled = true;
  // The curve has the points (10, 1), (20, 2), (20, 3) and (40, 5). Heights rise, and the doubled
  // 20 makes a jump in the factor.
  const float heights[4] = {10, 20, 20, 40};
  const float factors[4] = {1, 2, 3, 5};
  for (int i = 0; i < 4; ++i) {
    curve.heights[i] = heights[i];
    curve.factors[i] = factors[i];
  }
  // Outside the curve the end factors hold: 0 gives 1 and 100 gives 5. Between points the factor
  // is linear: 15 is half-way from 1 to 2, so 1.5, and 30 is half-way from 3 to 5, so 4. At the
  // jump the later point wins, so 20 gives 3, and its zero-wide step must not be divided by.
  const struct {
    float height;
    float factor;
  } cases[] = {{0, 1}, {10, 1}, {15, 1.5f}, {20, 3}, {30, 4}, {40, 5}, {100, 5}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(maco::HeightCurveFactor(curve, c.height), c.factor) << c.height;
}

TEST_F(BuildingCollisionTest, SceneStateOperations) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  auto* scene = dynamic_cast<maco::BuildingScene*>(scene_.Get());
  ASSERT_NE(scene->GetCollisionFilter(), nullptr);
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 1u);

  // Hiding empties the visible tiles at once; showing only sets the flag.
  uint8_t off = 0, on = 1;
  // The operation's argument is passed by address, as one byte holding 0 or 1. Operations without
  // an argument get a null pointer.
  scene->UpdateState(maco::kBuildingOpShow, &off);
  EXPECT_FALSE(scene->GetState()->IsEnabled());
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 0u);
  // Puts the grid back by hand, so that the count after showing tells whether that operation
  // touched the list: it must still be 1.
  source_->GetVisibleGrids()->Append(grid.Get());
  scene->UpdateState(maco::kBuildingOpShow, &on);
  EXPECT_TRUE(scene->GetState()->IsEnabled());
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 1u);

  scene->UpdateState(maco::kBuildingOpStyleChanged, nullptr);
  EXPECT_TRUE(scene->GetState()->IsStyleChanged());
  EXPECT_GT(scene->GetState()->GetStyleChangeTime(), 0);

  scene->UpdateState(maco::kBuildingOpResetVisibleGrid, nullptr);
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 0u);
}

TEST_F(BuildingCollisionTest, TheSceneRunsItsCollisionStepWhileChangedOrMoving) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  auto* scene = dynamic_cast<maco::BuildingScene*>(scene_.Get());
  maco::BuildingBatchModel* target = Models(grid.Get())[0];
  vitrel::StateMachine* states = framework_.GetStateMachine();
  // A count of 5 frames since the last change stands for a camera at rest. The check for a skipped
  // pass further down rests on it, since a moving camera would make the step run anyway.
  ASSERT_TRUE(states->SetInt(vitrel::kIntStateFramesSinceChange, 5));
  maco::BuildingCollisionFilter* filter = scene->GetCollisionFilter();
  vitrel::VisitorParameter param(&framework_);

  // The first pass always runs; afterwards a settled camera waits for a
  // change.
  filter->AddBuildingId(grid->GetKey(), target->id_a, maco::kCollisionMaskHidden);
  // The tile is complete, so this pass finishes and clears the filter's changed flag, which the
  // next check confirms.
  scene->RunCollision(&param);
  EXPECT_TRUE(target->hidden);
  EXPECT_FALSE(filter->IsChanged());
  // Used as a marker: the registration is still there, so a pass would set the flag to true again.
  // If it stays false, no pass has run.
  target->hidden = false;
  scene->RunCollision(&param);
  EXPECT_FALSE(target->hidden) << "no pass without a change";
  // Removal goes by tile and mask and names no building. The building is then registered anew
  // under mask 16, and these changes to the filter let the next step run with a settled camera.
  filter->RemoveBuildingId(grid->GetKey(), maco::kCollisionMaskHidden);
  filter->AddBuildingId(grid->GetKey(), target->id_a, maco::kCollisionMaskReplaced);
  scene->RunCollision(&param);
  EXPECT_TRUE(target->hidden);
  EXPECT_EQ(target->collision_value, maco::kBuildingHiddenByMask16);
  // An unready tile keeps the filter changed, so the pass is repeated.
  grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
  // Asks for a pass by hand. After a complete pass the flag would be down, as checked above; here
  // it must still be up.
  filter->SetChanged(true);
  scene->RunCollision(&param);
  EXPECT_TRUE(filter->IsChanged());
}

TEST_F(BuildingCollisionTest, GridsExpireOnceWhenTheDataVersionMoves) {
  // Zero on either side means that no version is known, and such a grid does not expire. With both
  // known, any difference counts and not just an older grid: 7 against 6 expires as 5 against 6
  // does.
  const struct {
    int32_t own;
    uint32_t global;
    bool expired;
  } cases[] = {{0, 9, false}, {5, 0, false}, {5, 5, false}, {5, 6, true}, {7, 6, true}};
  for (const auto& c : cases) {
    attributes_->SetDataVersion(maco::kBuildingTileDataType, c.global);
    auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(16, 3, 4, static_cast<uint32_t>(maco::kBuildingTileDataType), 0));
    grid->SetDataVersion(c.own);
    EXPECT_EQ(grid->IsDataExpired(), c.expired) << c.own << "/" << c.global;
  }

  // A change of the version expires every older grid, one line each.
  attributes_->SetDataVersion(maco::kBuildingTileDataType, 3);
  std::vector<SmartPtr<maco::BuildingGrid>> grids;
  // Three tiles with different x, each at the current version 3, so none is out of date until the
  // version moves to 4.
  for (int i = 0; i < 3; ++i) {
    grids.push_back(vitrel::MakeSmart<maco::BuildingGrid>(source_.Get()));
    grids.back()->SetGuid(maco::MakeGridKeyEx(16, i, 4, static_cast<uint32_t>(maco::kBuildingTileDataType), 0));
    grids.back()->SetDataVersion(3);
  }
  qtk_test::HostLogCapture log;
  // The capture must be in place before the grids are asked, as the line is written then. It is a
  // local object, so the logger has to be set back to null before the test ends.
  vitrel::SetLogger(&log);
  attributes_->SetDataVersion(maco::kBuildingTileDataType, 4);
  // Two rounds over three grids make six questions, all answered with true, but three lines in the
  // log: a grid reports its expiry the first time and stays quiet afterwards.
  for (int round = 0; round < 2; ++round) {
    for (const auto& grid : grids) EXPECT_TRUE(grid->IsDataExpired());
  }
  vitrel::SetLogger(nullptr);
  int lines = 0;
  for (const qtk_test::LogLine& line : log.lines()) {
    if (line.text.find("BuildingVersion Expired") != std::string::npos) ++lines;
  }
  EXPECT_EQ(lines, 3);
}

}  // namespace

namespace {

TEST_F(BuildingCollisionTest, QueriesFindTheBuildingUnderAPointAndAlongARay) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  auto* scene = dynamic_cast<maco::BuildingScene*>(scene_.Get());
  maco::BuildingInterfaceImp queries(scene);
  maco::BuildingBatchModel* target = Models(grid.Get())[0];
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  double ox = 0, oy = 0;
  resource->GetTile()->meshes[0]->GetOrigin(&ox, &oy);
  // The mesh origin has x and y only, so the height is taken from the box as it is.
  const vitrel::Vector3d centre((target->box[0] + target->box[3]) / 2 + ox, (target->box[1] + target->box[4]) / 2 + oy,
                                (target->box[2] + target->box[5]) / 2);

  // Maps a tile key to the ids of the buildings found in that tile.
  std::map<uint64_t, std::set<uint64_t>> found;
  ASSERT_TRUE(queries.QueryBuildingID(centre, &found));
  ASSERT_EQ(found.count(grid->GetKey()), 1u);
  EXPECT_EQ(found.at(grid->GetKey()).count(target->id_a), 1u);

  // Straight down through the centre: the building is picked once.
  std::vector<maco::BuildingPickResult> picked;
  ASSERT_TRUE(queries.PickBuildingsByRay({centre.x, centre.y, 100000}, {centre.x, centre.y, 0}, &picked));
  int hits = 0;
  for (const maco::BuildingPickResult& r : picked) {
    // The ray may also pass through other buildings' boxes, so the checks and the count are kept
    // to the target.
    if (r.building_id != target->id_a) continue;
    ++hits;
    EXPECT_EQ(r.tile_key, grid->GetKey());
    EXPECT_EQ(r.kind, maco::kBuildingPickKind);
    // The distance runs from the ray's start to the height of the box's centre, not to the roof.
    // With a box from 0 to 30 it is 100000 - 15 = 99985.
    EXPECT_NEAR(r.distance, 100000 - centre.z, 1.0);
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(r.description.rfind("(entityId:" + std::to_string(target->id_a) + ")(tileId:", 0), 0u);
  }
  EXPECT_EQ(hits, 1);
  // A vertical ray beside every building meets none.
  std::vector<maco::BuildingPickResult> none;
  // Meeting nothing is still an answered query: the call returns true and the list stays empty.
  // False is kept for the case in which there are no tiles to ask, as shown at the end of the
  // test.
  ASSERT_TRUE(queries.PickBuildingsByRay({ox - 1e6, oy - 1e6, 100000}, {ox - 1e6, oy - 1e6, 0}, &none));
  EXPECT_TRUE(none.empty());

  // The collision state as the pass left it.
  scene->GetCollisionFilter()->AddBuildingId(grid->GetKey(), target->id_a, maco::kCollisionMaskHidden);
  Pass(scene->GetCollisionFilter());
  int32_t value = -1;
  EXPECT_TRUE(queries.GetBuildingCollisionState(target->id_a, &value));
  EXPECT_EQ(value, maco::kBuildingHiddenByMask8);
  EXPECT_EQ(queries.GetVisibleTileCount(), 1);
  EXPECT_TRUE(queries.AreVisibleTilesReady());

  // A tile still loading answers nothing and leaves the map alone.
  grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
  // Filled beforehand, so that a query which cleared or extended the map before giving up would be
  // noticed.
  std::map<uint64_t, std::set<uint64_t>> untouched = {{1, {2}}};
  EXPECT_FALSE(queries.QueryBuildingID(centre, &untouched));
  EXPECT_EQ(untouched, (std::map<uint64_t, std::set<uint64_t>>{{1, {2}}}));
  EXPECT_FALSE(queries.AreVisibleTilesReady());
  // Without visible tiles both queries answer false.
  source_->GetVisibleGrids()->Clear();
  EXPECT_FALSE(queries.QueryBuildingID(centre, &found));
  EXPECT_FALSE(queries.PickBuildingsByRay(centre, centre, &picked));
  // With no visible tile there is nothing to wait for, so the answer is true although the grid
  // itself is still in the requested state.
  EXPECT_TRUE(queries.AreVisibleTilesReady());
}

}  // namespace

namespace {

TEST_F(BuildingCollisionTest, TheComponentHostGivesBothInterfaces) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  int32_t id = 0;
  SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("x", &id));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(id, maco::GetBuildingComponentId());
  host->AttachScene(scene_.Get());
  // Attaching the same scene twice must not add a second pair of components: the count stays at 2,
  // one for each interface.
  host->AttachScene(scene_.Get());
  EXPECT_EQ(host->GetComponentCount(), 2u);
  auto* queries = dynamic_cast<maco::BuildingInterfaceImp*>(host->GetComponent(maco::BuildingInterfaceImp::kKey));
  auto* collision =
      dynamic_cast<maco::BuildingCollisionInterfaceImp*>(host->GetComponent(maco::BuildingCollisionInterfaceImp::kKey));
  ASSERT_NE(queries, nullptr);
  ASSERT_NE(collision, nullptr);

  // Another scene registers a building through the interface; the next
  // collision step hides it.
  maco::BuildingBatchModel* target = Models(grid.Get())[0];
  // Indoor is neither mask 8 nor mask 16, so the building is expected to show the general
  // collision value.
  EXPECT_TRUE(collision->AddBuildingIdList(grid->GetKey(), {target->id_a}, maco::kCollisionMaskIndoor));
  vitrel::VisitorParameter param(&framework_);
  collision->RunCollisionStep(&param);
  int32_t value = -1;
  EXPECT_TRUE(queries->GetBuildingCollisionState(target->id_a, &value));
  EXPECT_EQ(value, maco::kBuildingHiddenByCollision);
  collision->RemoveBuildingId(grid->GetKey(), maco::kCollisionMaskIndoor);
  collision->RunCollisionStep(&param);
  // False means that the building is not hidden, but the value is written all the same: it still
  // held the hidden value from the query before and must now read visible.
  EXPECT_FALSE(queries->GetBuildingCollisionState(target->id_a, &value));
  EXPECT_EQ(value, maco::kBuildingVisible);
}

}  // namespace

namespace {

TEST_F(BuildingCollisionTest, TheReadBacksHitTestAtABuildingsScreenPointAnswersItsPosition) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  maco::BuildingBatchModel* target = Models(grid.Get())[0];
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  double ox = 0, oy = 0;
  resource->GetTile()->meshes[0]->GetOrigin(&ox, &oy);
  // The position as the pick reports it: the centre of the building's box
  // in whole world units.
  const double box[6] = {target->box[0] + ox, target->box[1] + oy, static_cast<double>(target->box[2]),
                         target->box[3] + ox, target->box[4] + oy, static_cast<double>(target->box[5])};
  vitrel::Vector3d expected;
  // Each edge is cut to a whole number before the mean is taken: edges 10.7 and 21.2 give (10 +
  // 21) * 0.5 = 15.5, where the plain mean would be 15.95 and miss the 1e-6 tolerance. One edge is
  // widened to double first, so the sum can't overflow int32.
  expected.x = (static_cast<int32_t>(box[0]) + static_cast<double>(static_cast<int32_t>(box[3]))) * 0.5;
  expected.y = (static_cast<int32_t>(box[1]) + static_cast<double>(static_cast<int32_t>(box[4]))) * 0.5;
  expected.z = (static_cast<int32_t>(box[2]) + static_cast<double>(static_cast<int32_t>(box[5]))) * 0.5;

  // The view: its component table with the building plugin's host, and a
  // map camera looking straight down at the building.
  auto params = std::make_unique<CoreUserParameter>(&framework_);
  ASSERT_TRUE(params->InstallCullServices());
  auto table = vitrel::MakeSmart<vitrel::ComponentTable>(true);
  table->Attach(&framework_);
  params->GetPointLights().SetComponentTable(1, table.Get());
  int32_t id = 0;
  SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("x", &id));
  ASSERT_NE(host, nullptr);
  host->AttachScene(scene_.Get());
  ASSERT_TRUE(table->Add(id, host.Get()));
  SmartPtr<maco::MapCoreCamera> camera = vitrel::MakeSmart<maco::MapCoreCamera>();
  vitrel::CameraViewport viewport;
  // In a view of 64 by 64 the screen point (32, 32) is the middle, so the ray of the hit test runs
  // through the camera's target point.
  viewport.width = 64;
  viewport.height = 64;
  camera->SetViewport(viewport);
  camera->SetTargetPoint(vitrel::Vector3d((box[0] + box[3]) / 2, (box[1] + box[4]) / 2, 0.0));
  camera->SetOrbit(0.0f, 0.0f, 0.0f, 100000.0f);
  camera->UpdateMatrices();
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);

  // The component is given the framework and no more, so the component table and the camera have
  // to be in place there before the first hit test.
  maco::DepthReadbackComponent depth(&framework_, nullptr);
  std::vector<vitrel::Vector3d> hits;
  depth.HitTest(vitrel::Vector2f{32.0f, 32.0f}, &hits);
  ASSERT_FALSE(hits.empty());
  EXPECT_NEAR(hits[0].x, expected.x, 1e-6);
  EXPECT_NEAR(hits[0].y, expected.y, 1e-6);
  EXPECT_NEAR(hits[0].z, expected.z, 1e-6);
  // A point far off the building meets nothing; a filled list is left as
  // it was.
  std::vector<vitrel::Vector3d> beside;
  camera->SetTargetPoint(vitrel::Vector3d(ox - 1e6, oy - 1e6, 0.0));
  // The new target takes effect through the matrices; without this call the hit test would go on
  // looking at the building.
  camera->UpdateMatrices();
  depth.HitTest(vitrel::Vector2f{32.0f, 32.0f}, &beside);
  EXPECT_TRUE(beside.empty());
  std::vector<vitrel::Vector3d> given = {vitrel::Vector3d(1.0, 2.0, 3.0)};
  depth.HitTest(vitrel::Vector2f{32.0f, 32.0f}, &given);
  EXPECT_EQ(given.size(), 1u);

  // The framework belongs to the fixture and outlives this test's locals, so the camera and the
  // parameter object are taken off it before they go.
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  params->DetachFramework();
}

TEST_F(BuildingCollisionTest, AMissingBlobIsAskedForAgainOnlyPastTheRetryInterval) {
  SmartPtr<maco::TileLoader> loader =
      SmartPtr<maco::TileLoader>::Adopt(plugin_->CreateLoader("loader", "14", source_.Get()));
  ASSERT_NE(loader, nullptr);
  source_->SetLoader(loader.Get());
  EXPECT_NE(loader->GetDataCache(maco::kBuildingIndexDataType), nullptr) << "the index data's provider";
  // The grid's own cache version is 1000 and the interval is 500, with its end left out: 1500 -
  // 1000 = 500 is not yet past it, 1501 - 1000 = 501 is.
  const struct {
    uint64_t cache_version;
    bool asked_again;
  } cases[] = {{1400, false}, {1500, false}, {1501, true}, {1600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cache_version);
    auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(16, 5, 6, static_cast<uint32_t>(maco::kBuildingTileDataType), 0));
    grid->Touch();
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    // The tile is waiting for its data. If it has left this state after Update, it was asked for
    // again.
    resource->SetState(vitrel::kTileRequested);
    grid->SetCacheVersion(1000);
    maco::HttpDataObserver* cache = loader->GetDataCache(maco::kBuildingTileDataType);
    // The cache is shared by all the cases, so its clock is replaced each round. The failure
    // reported next moves the cache's version to this clock's time, which the assertion makes sure
    // of before the grid is updated.
    cache->SetClock([&c] { return c.cache_version; });
    cache->NotifyOnlineTileFailed(maco::kBuildingTileDataType, {12345}, 1, "");
    ASSERT_EQ(cache->GetVersion(), c.cache_version);
    grid->Update(nullptr);
    EXPECT_EQ(resource->GetState() != vitrel::kTileRequested, c.asked_again) << resource->GetState();
  }
  loader->ReleaseProviders();
}

// The camera box test over the framework's camera: a box on the sight line
// from the eye to the ground point the camera looks at hides; boxes beside
// it, beyond the ground point or behind the eye do not.
class CameraBoxFilter : public maco::BuildingCollisionFilter {
 public:
  using BuildingCollisionFilter::BuildingCollisionFilter;
  // Opens the base class's box test to the test body, so it can be asked about single boxes
  // without a collision pass.
  bool Hides(int32_t mode, const vitrel::AABBox3d& box) { return CameraHidesBox(mode, box); }
};

TEST(BuildingCameraBoxTest, BoxesOnTheSightLineHide) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  CameraBoxFilter filter(&framework);
  const vitrel::AABBox3d on_line({-20, 380, 0}, {20, 420, 300});
  // Has to come before SetCamera below: without a camera there is no sight line, and no box hides.
  EXPECT_FALSE(filter.Hides(1, on_line)) << "no camera";
  // Eye 1000 up and 1000 south of the origin, looking at the origin.
  auto* camera = new vitrel::Camera(0);
  camera->LookAt(vitrel::Vector3f{0, -1000, 1000}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 0, 1});
  camera->UpdateMatrices();
  framework.GetRenderView()->SetCamera(camera, nullptr);
  struct Case {
    const char* what;
    vitrel::AABBox3d box;
    bool hides;
  };
  // On the sight line the height equals -y, so over the halfway boxes it runs from 520 down to
  // 480: a top of 600 reaches it, one of 400 does not. Drawn on past its ends the line would be
  // under the ground at y = 100, and at height 1200 at y = -1200, inside the last box; that box is
  // spared because the line starts at the eye.
  const Case cases[] = {
      {"tall box halfway", vitrel::AABBox3d({-20, -520, 0}, {20, -480, 600}), true},
      {"low box halfway", vitrel::AABBox3d({-20, -520, 0}, {20, -480, 400}), false},
      {"beside the line", vitrel::AABBox3d({100, -520, 0}, {140, -480, 600}), false},
      {"beyond the ground point", vitrel::AABBox3d({-20, 100, 0}, {20, 140, 900}), false},
      {"around the eye", vitrel::AABBox3d({-10, -1010, 990}, {10, -990, 1010}), true},
      {"behind the eye", vitrel::AABBox3d({-20, -1220, 0}, {20, -1180, 1500}), false},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 1, 2}) EXPECT_EQ(filter.Hides(mode, c.box), c.hides) << c.what << ", mode " << mode;
  }
  // A camera looking up at the sky sees no ground point.
  camera->LookAt(vitrel::Vector3f{0, -1000, 1000}, vitrel::Vector3f{0, 0, 2000}, vitrel::Vector3f{0, 0, 1});
  camera->UpdateMatrices();
  EXPECT_FALSE(filter.Hides(1, cases[0].box));
  // The view lets go of the camera first, then the test gives up its own reference, and the
  // framework is shut down last.
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  camera->Release();
  framework.Uninit();
}

}  // namespace
