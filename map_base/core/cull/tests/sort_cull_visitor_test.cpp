/*
 * Checks the cull step that puts a tile group in loading and drawing order: coarser levels first,
 * then by distance from the point the camera looks at. The visitor takes the group from slot A and
 * the source from slot F, sorts the group in place and hands the source's loader the same keys
 * stripped to their bare form. Visit ends by updating the grids in the new order. The sort is left
 * out while the map stands still. Most tests call the visitor directly; one goes through a
 * source's Update with a filter in front of it.
 */
#include "map_base/core/cull/sort_cull_visitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/tests/screen_test_support.h"
#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/key_list.h"
#include "render/framework/scenes/scene.h"
#include "render/math/camera.h"

namespace {

using vitrel::SmartPtr;

// Level-10 world tile size in world units.
constexpr float kTile10 = 262144.0f;
// Data type and style level are both non-zero, so a full key always differs from its bare form and
// a missing strip is noticed.
constexpr uint32_t kDataType = 19;
constexpr int32_t kStyleLevel = 12;

class KeyGrid : public maco::GridBase {
 public:
  explicit KeyGrid(uint64_t key, std::vector<uint64_t>* updates = nullptr)
      : maco::GridBase(nullptr), updates_(updates) {
    SetGuid(key);
  }
  void Update(vitrel::VisitorParameter* param) override {
    (void)param;
    if (updates_) updates_->push_back(GetGuid());
  }

 private:
  // Not owned and may be null, in which case updates go unrecorded. A list that is given has to
  // outlive the last Update call.
  std::vector<uint64_t>* updates_;
};

// A loader that keeps every key list it is handed.
class KeyRecordingLoader : public maco::TileLoader {
 public:
  // One entry per call, so the number of lists tells how often the loader was asked. A null list
  // is noted as an empty one.
  void SetRequestTiles(maco::KeyList* keys) override { lists.push_back(keys ? keys->Keys() : std::vector<uint64_t>{}); }
  std::vector<std::vector<uint64_t>> lists;
};

class PlainSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

uint64_t FullKey(int32_t level, int32_t x, int32_t y) {
  return maco::MakeGridKeyEx(level, x, y, kDataType, kStyleLevel);
}

class SortCullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader_ = vitrel::MakeSmart<KeyRecordingLoader>();
    source_ = vitrel::MakeSmart<PlainSource>();
    source_->SetLoader(loader_.Get());
    group_ = vitrel::MakeSmart<maco::TileGroup>(true);
    // The slots must be filled before a visit: slot A is the group to sort, slot F the source
    // whose loader gets the keys. Slot F is untyped, hence the cast to the base type its reader
    // expects.
    param_.SetSlotA(group_.Get());
    param_.SetSlotF(static_cast<maco::TileSource*>(source_.Get()));
    param_.SetCamera(&camera_);
    LookDownAt(0, 0);
  }

  // Puts the camera straight above (x, y) in tile units of level 10.
  void LookDownAt(float x, float y) {
    // The eye is straight above the target, so the up vector has to lie in the ground plane; one
    // along z would be parallel to the view direction and give no usable orientation.
    camera_.LookAt(vitrel::Vector3f(x * kTile10, y * kTile10, 1000.0f),
                   vitrel::Vector3f(x * kTile10, y * kTile10, 0.0f), vitrel::Vector3f(0, 1, 0));
  }

  SmartPtr<KeyGrid> Add(uint64_t key) {
    SmartPtr<KeyGrid> grid = vitrel::MakeSmart<KeyGrid>(key);
    group_->Append(grid.Get());
    return grid;
  }

  std::vector<uint64_t> GroupKeys() {
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < group_->Count(); ++i) keys.push_back(group_->GetAt(i)->GetGuid());
    return keys;
  }

  screentest::TestFramework fw_;
  // Takes the framework's address, so it has to stay declared after it.
  vitrel::VisitorParameter param_{&fw_};
  vitrel::Camera camera_;
  SmartPtr<KeyRecordingLoader> loader_;
  SmartPtr<PlainSource> source_;
  SmartPtr<maco::TileGroup> group_;
  maco::SortCullVisitor sort_;
};

TEST_F(SortCullTest, OrdersByLevelThenDistanceAndHandsTheLoaderBareKeys) {
  LookDownAt(6.5f, 5.5f);
  Add(FullKey(10, 4, 5));
  Add(FullKey(10, 6, 5));
  Add(FullKey(8, 0, 0));  // far away, but coarser
  Add(FullKey(10, 5, 5));
  Add(FullKey(9, 3, 2));

  EXPECT_EQ(sort_.GetId(), maco::kCullKindSort);
  EXPECT_TRUE(sort_.Visit(&param_));
  // Level decides before distance, so level 8 and level 9 lead wherever they lie. Within level 10
  // the focus (6.5, 5.5) is the centre of tile (6, 5), at distance 0; tile (5, 5) is one tile away
  // and (4, 5) two.
  const std::vector<uint64_t> expected = {FullKey(8, 0, 0), FullKey(9, 3, 2), FullKey(10, 6, 5), FullKey(10, 5, 5),
                                          FullKey(10, 4, 5)};
  EXPECT_EQ(GroupKeys(), expected);
  ASSERT_EQ(loader_->lists.size(), 1u);
  std::vector<uint64_t> bare;
  // The mask keeps the low 53 bits and clears the bits above them, where data type and style level
  // sit. The loop below confirms both read as zero.
  for (uint64_t key : expected) bare.push_back(key & 0x001FFFFFFFFFFFFFULL);
  EXPECT_EQ(loader_->lists[0], bare);
  for (uint64_t key : loader_->lists[0]) {
    EXPECT_EQ(maco::GridKeyDataType(key), 0u);
    EXPECT_EQ(maco::GridKeyStyleLevel(key), 0);
  }
}

// Keeps three grids for the call through the base's helper and notes the
// collector it found.
class KeepingFilter : public vitrel::Visitor {
 public:
  bool DoVisit(vitrel::VisitorParameter* param) override {
    // The pointer stays in the filter after the call while the collector does not, so source,
    // scene and count are read out here and the test later compares the pointer with null only.
    collector = maco::GetCullCollector(param);
    if (collector != nullptr) {
      source = collector->GetSource();
      scene = collector->GetScene();
    }
    auto* group = static_cast<maco::TileGroup*>(maco::GetCullTileGroup(param));
    // Keeping a grid puts it in the group for drawing and in the collector's results for the
    // loader; the test checks both.
    for (const SmartPtr<KeyGrid>& grid : grids) maco::KeepCulledGrid(param, group, grid.Get());
    kept = collector != nullptr ? collector->GetResultCount() : 0;
    return true;
  }
  std::vector<SmartPtr<KeyGrid>> grids;
  maco::CullCollector* collector = nullptr;
  maco::TileSource* source = nullptr;
  vitrel::Scene* scene = nullptr;
  size_t kept = 0;
};

// A source's update hangs a collector bound to its scene into the
// parameter; the filters fill its results and the sort cull hands the
// loader their keys in its order (two level-10 grids and one level-8 grid:
// the level-8 grid first).
TEST_F(SortCullTest, TheSourcesCollectorCarriesTheKeptGridsToTheLoader) {
  LookDownAt(6.5f, 5.5f);
  SmartPtr<vitrel::Scene> scene = vitrel::MakeSmart<vitrel::Scene>();
  source_->Initialize(scene.Get());
  SmartPtr<KeepingFilter> filter = vitrel::MakeSmart<KeepingFilter>();
  for (uint64_t key : {FullKey(10, 5, 5), FullKey(10, 6, 5), FullKey(8, 0, 0)}) {
    filter->grids.push_back(vitrel::MakeSmart<KeyGrid>(key));
  }
  // As a child, the sort runs after the filter's own DoVisit. It needs that order, since the group
  // and the results are filled there.
  filter->AddChild(vitrel::MakeSmart<maco::SortCullVisitor>().Get());
  source_->SetFilter(filter.Get());
  vitrel::VisitorParameter param(&fw_);
  param.SetCamera(&camera_);
  // This parameter starts without group, source or collector; Update fills the slots itself from
  // the source.
  EXPECT_TRUE(source_->Update(&param));

  EXPECT_NE(nullptr, filter->collector);
  EXPECT_EQ(static_cast<maco::TileSource*>(source_.Get()), filter->source);
  EXPECT_EQ(scene.Get(), filter->scene);
  EXPECT_EQ(3u, filter->kept);
  // The collector went with the call; the parameter's slot is back.
  EXPECT_EQ(nullptr, maco::GetCullCollector(&param));
  ASSERT_EQ(loader_->lists.size(), 1u);
  const std::vector<uint64_t> expected = {FullKey(8, 0, 0) & maco::kBareGridKeyMask,
                                          FullKey(10, 6, 5) & maco::kBareGridKeyMask,
                                          FullKey(10, 5, 5) & maco::kBareGridKeyMask};
  EXPECT_EQ(loader_->lists[0], expected);
  // The source's visible grids were sorted the same way for drawing.
  maco::TileGroup* visible = source_->GetVisibleGrids();
  ASSERT_EQ(3u, visible->Count());
  EXPECT_EQ(FullKey(8, 0, 0), visible->GetAt(0)->GetGuid());
  // The results held their grids only for the call.
  for (const SmartPtr<KeyGrid>& grid : filter->grids) EXPECT_EQ(vitrel::kRefCountBias + 1, grid->GetRefCount());
}

// Four tiles around the focus lie at one distance: they come out in the
// same order whatever order the group held them in.
TEST_F(SortCullTest, TilesAtOneDistanceComeOutInOneOrderWhateverTheGroupOrder) {
  LookDownAt(5.0f, 5.0f);
  // The focus (5, 5) is the corner these four tiles share, so their centres are all about 0.71
  // tiles away and distance cannot order them. The far tile's centre is about 2.55 tiles away and
  // must come last.
  const uint64_t ring[] = {FullKey(10, 4, 4), FullKey(10, 5, 4), FullKey(10, 4, 5), FullKey(10, 5, 5)};
  const uint64_t coarse = FullKey(9, 2, 2);
  const uint64_t far = FullKey(10, 7, 5);
  const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}};
  std::vector<uint64_t> first;
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(testing::Message() << "group order starting with ring tile " << order[0]);
    group_->Clear();
    Add(far);
    for (int index : order) Add(ring[index]);
    Add(coarse);
    ASSERT_TRUE(sort_.Visit(&param_));
    const std::vector<uint64_t> keys = GroupKeys();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys.front(), coarse);
    EXPECT_EQ(keys.back(), far);
    // The first result serves as the reference. Which ring tile leads is left open; what counts is
    // that the order does not depend on the group's, as otherwise tiles could swap places between
    // frames.
    if (first.empty()) first = keys;
    EXPECT_EQ(keys, first);
  }
}

TEST_F(SortCullTest, GridsOfOneKeyKeepTheirOrder) {
  LookDownAt(5.5f, 5.5f);
  SmartPtr<KeyGrid> a = Add(FullKey(10, 6, 5));
  SmartPtr<KeyGrid> b = Add(FullKey(10, 6, 5));
  SmartPtr<KeyGrid> coarse = Add(FullKey(9, 2, 2));
  SmartPtr<KeyGrid> c = Add(FullKey(10, 6, 5));
  EXPECT_TRUE(sort_.Visit(&param_));
  ASSERT_EQ(group_->Count(), 4u);
  // The three fine grids have equal keys, so the pointers are compared. Neither level, distance
  // nor key separates them, and the sort must keep them as they were appended: a, b, c.
  EXPECT_EQ(group_->GetAt(0).Get(), coarse.Get());
  EXPECT_EQ(group_->GetAt(1).Get(), a.Get());
  EXPECT_EQ(group_->GetAt(2).Get(), b.Get());
  EXPECT_EQ(group_->GetAt(3).Get(), c.Get());
}

TEST_F(SortCullTest, AStillMapChangesNothing) {
  Add(FullKey(10, 4, 5));
  Add(FullKey(8, 0, 0));
  const std::vector<uint64_t> before = GroupKeys();
  // From two frames after the last change on, the visit succeeds but neither sorts nor calls the
  // loader. The group starts with the finer grid in front, so a sort would show. One frame after a
  // change it still runs.
  for (int32_t frames : {2, 3, 1000}) {
    SCOPED_TRACE(frames);
    fw_.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, frames);
    EXPECT_TRUE(sort_.Visit(&param_));
    EXPECT_EQ(GroupKeys(), before);
    EXPECT_TRUE(loader_->lists.empty());
  }
  fw_.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, 1);
  EXPECT_TRUE(sort_.Visit(&param_));
  EXPECT_EQ(GroupKeys().front(), FullKey(8, 0, 0));
  EXPECT_EQ(loader_->lists.size(), 1u);
}

TEST_F(SortCullTest, MissingParameterOrGroupIsRefused) {
  // DoVisit is called directly to see the sort's own answer. Without a parameter or a group it
  // returns false and the loader hears nothing.
  EXPECT_FALSE(sort_.DoVisit(nullptr));
  param_.SetSlotA(nullptr);
  EXPECT_FALSE(sort_.DoVisit(&param_));
  EXPECT_TRUE(loader_->lists.empty());
}

TEST_F(SortCullTest, WithoutLoaderTheGroupIsStillSorted) {
  // No source means no loader to hand keys to, which must not stop the sorting.
  param_.SetSlotF(nullptr);
  Add(FullKey(10, 4, 5));
  Add(FullKey(8, 0, 0));
  EXPECT_TRUE(sort_.Visit(&param_));
  EXPECT_EQ(GroupKeys().front(), FullKey(8, 0, 0));
}

TEST_F(SortCullTest, TheInheritedGridUpdateRunsEveryGridInTheSortedOrder) {
  LookDownAt(6.5f, 5.5f);
  std::vector<uint64_t> updates;
  for (uint64_t key : {FullKey(10, 4, 5), FullKey(8, 0, 0), FullKey(10, 6, 5)}) {
    // The group holds its own reference, so the grid outlives the temporary pointer.
    group_->Append(vitrel::MakeSmart<KeyGrid>(key, &updates).Get());
  }
  // Visit ends with the grid update (PostVisit), after the sort.
  ASSERT_TRUE(sort_.Visit(&param_));
  EXPECT_EQ(updates, (std::vector<uint64_t>{FullKey(8, 0, 0), FullKey(10, 6, 5), FullKey(10, 4, 5)}));
  updates.clear();
  // Called on its own, the update walks the group as the sort left it and gives the same order
  // again.
  EXPECT_TRUE(sort_.UpdateGrids(&param_));
  EXPECT_EQ(updates, (std::vector<uint64_t>{FullKey(8, 0, 0), FullKey(10, 6, 5), FullKey(10, 4, 5)}));
  param_.SetSlotA(nullptr);
  // Unlike DoVisit, the grid update treats a missing group as nothing to do and reports success.
  EXPECT_TRUE(sort_.UpdateGrids(&param_));
}

}  // namespace
