/*
 * Checks a tile source through its frames. Update lends slots of the visitor parameter to the
 * filter that fills the visible group, AdjustCapacity sizes the grid table from that group,
 * OnFrame expires grids and waiting requests, and UpdateWorldTree loads and refreshes world tiles.
 * The fixture's framework supplies the frame time, which tests set by hand so that expiry can be
 * tried to the millisecond. The number list parser, the source attributes and the tile groups are
 * tested on their own, without the fixture.
 */
#include "map_base/core/grid/tile_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/pending_request_table.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/grid/world_tile_tree.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/number_list.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"

namespace {

using gridtest::TestGrid;
using gridtest::TestSource;
using vitrel::SmartPtr;

// The frame time that tests start from, in milliseconds; the tests depend only on the distance
// from it.
constexpr int64_t kT = 9000000;
// The grid lifetime the OnFrame test counts on. It is not passed to the source here, so it has to
// agree with what the source's grid table applies.
constexpr int32_t kLifetimeMs = 1000;

// A filter that notes what the parameter held while it ran and fills the
// result slot with grids.
class NotingFilter : public vitrel::Visitor {
 public:
  // Reads the slots during the visit because Update restores them before it returns, so a test
  // could not see them afterwards. The cast of slot A is unchecked: whoever runs this filter with
  // grids to add must have put a TileGroup there.
  bool DoVisit(vitrel::VisitorParameter* param) override {
    ++runs;
    seen_result = param->GetSlotA();
    seen_source = param->GetSlotF();
    seen_input = param->GetSlotD();
    seen_settings = param->GetSlotE();
    auto* group = static_cast<maco::TileGroup*>(param->GetSlotA());
    for (TestGrid* grid : to_add) group->Append(grid);
    return answer;
  }
  int runs = 0;
  void* seen_result = nullptr;
  void* seen_source = nullptr;
  int32_t seen_input = 0;
  void* seen_settings = nullptr;
  // Raw pointers: the test has to keep these grids alive until the filter appends them, when the
  // group takes its own reference.
  std::vector<TestGrid*> to_add;
  bool answer = true;
};

// A loader that records the times at which it was asked to expire requests.
class ExpiryLoader : public maco::TileLoader {
 public:
  // Does not call the base, so the time is noted and nothing expires.
  void ExpireRequests(uint64_t now_ms) override { expired_at.push_back(now_ms); }
  std::vector<uint64_t> expired_at;
};

// A source that hands its filters a data type and a settings record.
class InputSource : public TestSource {
 public:
  using TestSource::TestSource;
  // Takes effect during Update, ahead of the filter. What it writes does not stay in the caller's
  // parameter, because Update restores both slots.
  void SetFilterInputs(vitrel::VisitorParameter* param) override {
    param->SetSlotD(kInputType);
    param->SetSlotE(&settings);
  }
  // Differs from both the fixture's data type 0 and the 3 that the test puts in the slot, so the
  // filter can only have got it from SetFilterInputs.
  static constexpr int32_t kInputType = 19;
  int settings = 0;
};

class TileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    SetNow(kT);
    source_ = vitrel::MakeSmart<TestSource>(&fw_, nullptr, 0);
  }
  // Writes the time into the framework's frame record, which is where OnFrame takes it from; no
  // real clock is involved.
  void SetNow(int64_t ms) { fw_.GetFrameRecord().logic_begin_ms = ms; }

  // Fills the visible group with `n` grids.
  void ShowGrids(size_t n) {
    source_->GetVisibleGrids()->Clear();
    for (size_t i = 0; i < n; ++i) {
      // The smart pointer is a temporary, so after this statement the group is the only holder of
      // the grid. The keys from 100 upwards are distinct.
      source_->GetVisibleGrids()->Append(vitrel::MakeSmart<TestGrid>(source_.Get(), 100 + i).Get());
    }
  }

  // Declared before source_ because members are destroyed in reverse order: the source, which
  // points to the framework, goes first.
  vitrel::Framework fw_;
  SmartPtr<TestSource> source_;
};

TEST(NumberListTest, SplitsAtCommasLikeAtoiPerPiece) {
  struct Case {
    const char* text;
    std::vector<int32_t> levels;
  };
  // Each piece is read up to its first unusable character, after leading spaces and a sign: " 7x"
  // gives 7, and "abc" or an empty piece gives 0. Values out of range stop at the int32 limits. A
  // comma at the end opens no further piece, so "15,,17," gives three numbers, whereas a comma in
  // front does, so ",15" gives 0 and 15.
  const Case cases[] = {
      {"15,17,20", {15, 17, 20}},
      {"15,,17,", {15, 0, 17}},
      {"", {}},
      {",15", {0, 15}},
      {" 7x,-3, +4 ", {7, -3, 4}},
      {"abc", {0}},
      {"99999999999,-99999999999", {INT32_MAX, INT32_MIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int32_t> levels;
    EXPECT_TRUE(maco::ParseNumberList(c.text, &levels));
    EXPECT_EQ(levels, c.levels);
  }
  std::vector<int32_t> levels;
  // A missing text is the one failing input, with or without a length, and it leaves the output
  // list untouched. An empty text succeeds with no numbers.
  EXPECT_FALSE(maco::ParseNumberList(nullptr, &levels));
  EXPECT_FALSE(maco::ParseNumberList(nullptr, 5, &levels));
  EXPECT_TRUE(levels.empty());
}

TEST(NumberListTest, ReadsOnlyTheGivenLength) {
  // No terminator after the counted bytes: the parse must stop at the length.
  const char bytes[] = {'1', '2', ',', '3', '4'};
  std::vector<int32_t> levels;
  // Four of the five bytes are "12,3", so the second number is 3; reading one byte too far would
  // make it 34.
  EXPECT_TRUE(maco::ParseNumberList(bytes, 4, &levels));
  EXPECT_EQ(levels, (std::vector<int32_t>{12, 3}));
  EXPECT_EQ(maco::ParseLeadingInt(bytes, 1), 1);
  // With no bytes to read the result is 0, the same as for text without digits.
  EXPECT_EQ(maco::ParseLeadingInt(bytes, 0), 0);
}

TEST_F(TileSourceTest, DataLevelsAppendAndRefuseAMissingText) {
  EXPECT_FALSE(source_->SetDataLevels(nullptr));
  // The answer tells whether there was a text, not whether it held any level: empty succeeds and
  // adds nothing, null fails.
  EXPECT_TRUE(source_->SetDataLevels(""));
  EXPECT_TRUE(source_->GetDataLevels().empty());
  EXPECT_TRUE(source_->SetDataLevels("15,,17,"));
  EXPECT_EQ(source_->GetDataLevels(), (std::vector<int32_t>{15, 0, 17}));
}

TEST_F(TileSourceTest, IndexInfoBuildsTheWorldTreeOnlyForAPositiveNumber) {
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // let the compiler deduce one.
  for (const char* text : {static_cast<const char*>(nullptr), "0", "abc", "-2"}) {
    SCOPED_TRACE(text ? text : "null");
    EXPECT_FALSE(source_->SetIndexInfo(text));
    EXPECT_EQ(source_->GetWorldTree(), nullptr);
  }
  EXPECT_TRUE(source_->SetIndexInfo("2"));
  ASSERT_NE(source_->GetWorldTree(), nullptr);
  maco::WorldTileNode* root = source_->GetWorldTree()->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetGuid(), maco::kWorldRootKey);
  EXPECT_EQ(root->GetBounds().maximum.x, maco::kWorldExtent);
  // The root exists as soon as the tree does, but it has no resource yet, so it is not handed out
  // as ready.
  EXPECT_EQ(source_->GetWorldTree()->GetRootIfReady(), nullptr);
}

TEST_F(TileSourceTest, CapacityFollowsTheSmoothedGridCount) {
  struct Step {
    size_t visible;
    float factor;
    uint32_t count;
    uint32_t capacity;
  };
  // The rows build on each other, as the source remembers its last count. The first visible count
  // is taken as it is; after that the new count is the mean of old and visible, rounded down: (10
  // + 20) / 2 = 15, (15 + 15) / 2 = 15, (15 + 0) / 2 = 7. The capacity is the count times the
  // factor with the fraction cut off: 15 * 2.5 = 37.5 becomes 37.
  const Step steps[] = {{10, 1.0f, 10, 10}, {20, 1.0f, 15, 15}, {15, 2.5f, 15, 37}, {0, 1.0f, 7, 7}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.visible << " visible at factor " << s.factor);
    ShowGrids(s.visible);
    source_->AdjustCapacity(s.factor);
    EXPECT_EQ(source_->GetGridCount(), s.count);
    EXPECT_EQ(source_->GetGridTable(0)->GetCapacity(), s.capacity);
  }
}

TEST_F(TileSourceTest, CapacityOfAnOutOfRangeFactorStaysInRange) {
  ShowGrids(4);
  // Negative and NaN products must end at 0 and an infinite one at UINT32_MAX. The limits have to
  // be applied before the conversion, because converting such a float to an unsigned integer is
  // undefined in C++.
  source_->AdjustCapacity(-1.0f);
  EXPECT_EQ(source_->GetGridTable(0)->GetCapacity(), 0u);
  source_->AdjustCapacity(NAN);
  EXPECT_EQ(source_->GetGridTable(0)->GetCapacity(), 0u);
  source_->AdjustCapacity(INFINITY);
  EXPECT_EQ(source_->GetGridTable(0)->GetCapacity(), UINT32_MAX);
}

TEST_F(TileSourceTest, CapacityWithoutGridTableDoesNothing) {
  // The last argument leaves the source without a grid table.
  SmartPtr<TestSource> bare = vitrel::MakeSmart<TestSource>(&fw_, nullptr, 0, false);
  bare->GetVisibleGrids()->Append(vitrel::MakeSmart<TestGrid>(bare.Get(), 1).Get());
  bare->AdjustCapacity(1.0f);
  // The count stays 0 although one grid is visible, so without a table the smoothing does not
  // start either.
  EXPECT_EQ(bare->GetGridCount(), 0u);
}

TEST_F(TileSourceTest, UpdateWithoutFilterLeavesTheParameter) {
  vitrel::VisitorParameter param(&fw_);
  int marker = 0;
  param.SetSlotA(&marker);
  EXPECT_FALSE(source_->Update(&param));
  // Without a filter neither the slots nor the save stack change; slot F would otherwise hold the
  // source.
  EXPECT_EQ(param.GetSlotA(), &marker);
  EXPECT_EQ(param.GetSlotF(), nullptr);
  EXPECT_EQ(param.GetStateDepth(), 0);
}

TEST_F(TileSourceTest, UpdateRunsTheFilterOnTheVisibleGroupAndRestoresTheSlots) {
  SmartPtr<NotingFilter> filter = vitrel::MakeSmart<NotingFilter>();
  SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source_.Get(), 5);
  filter->to_add.push_back(grid.Get());
  source_->SetFilter(filter.Get());
  vitrel::VisitorParameter param(&fw_);
  // Only the addresses of these variables matter: they mark the caller's slots, so the test can
  // tell whether the same values come back.
  int result_before = 0;
  int source_before = 0;
  param.SetSlotA(&result_before);
  param.SetSlotF(&source_before);

  EXPECT_TRUE(source_->Update(&param));
  EXPECT_EQ(filter->runs, 1);
  EXPECT_EQ(filter->seen_result, source_->GetVisibleGrids());
  // The slot is an untyped pointer, so the source has to be stored as a TileSource pointer, the
  // type to which a filter casts it back. Comparing after the same cast checks exactly that.
  EXPECT_EQ(filter->seen_source, static_cast<maco::TileSource*>(source_.Get()));
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 1u);
  EXPECT_EQ(param.GetSlotA(), &result_before);
  EXPECT_EQ(param.GetSlotF(), &source_before);
  EXPECT_EQ(param.GetStateDepth(), 0);

  // The filter's answer becomes Update's answer; false here does not mean that the filter was
  // missing.
  filter->answer = false;
  filter->to_add.clear();
  EXPECT_FALSE(source_->Update(&param));
}

TEST_F(TileSourceTest, UpdateHandsTheFilterItsInputsAndRestoresThem) {
  SmartPtr<InputSource> source = vitrel::MakeSmart<InputSource>(&fw_, nullptr, 0);
  SmartPtr<NotingFilter> filter = vitrel::MakeSmart<NotingFilter>();
  source->SetFilter(filter.Get());
  vitrel::VisitorParameter param(&fw_);
  int settings_before = 0;
  param.SetSlotD(3);
  param.SetSlotE(&settings_before);
  EXPECT_TRUE(source->Update(&param));
  EXPECT_EQ(filter->seen_input, InputSource::kInputType);
  EXPECT_EQ(filter->seen_settings, &source->settings);
  EXPECT_EQ(param.GetSlotD(), 3);
  EXPECT_EQ(param.GetSlotE(), &settings_before);
}

TEST_F(TileSourceTest, ASourceWithoutInputsNeverHandsItsFilterTheCallersInputs) {
  // What a source that ran before on the same parameter left there.
  int settings_before = 0;
  struct Case {
    int32_t data_type;
    int32_t seen;
  };
  // Update fills the input slots itself when the source sets none: slot D gets the source's data
  // type, or 0 if it has none, and slot E gets null. Without that the filter would see 3 and the
  // old settings pointer, left by whoever used the parameter before.
  for (const Case& c : {Case{7, 7}, Case{maco::kSourceNoDataType, 0}}) {
    SCOPED_TRACE(c.data_type);
    SmartPtr<TestSource> source = vitrel::MakeSmart<TestSource>(&fw_, nullptr, c.data_type);
    SmartPtr<NotingFilter> filter = vitrel::MakeSmart<NotingFilter>();
    source->SetFilter(filter.Get());
    vitrel::VisitorParameter param(&fw_);
    param.SetSlotD(3);
    param.SetSlotE(&settings_before);
    EXPECT_TRUE(source->Update(&param));
    EXPECT_EQ(filter->seen_input, c.seen);
    EXPECT_EQ(filter->seen_settings, nullptr);
    EXPECT_EQ(param.GetSlotD(), 3);
    EXPECT_EQ(param.GetSlotE(), &settings_before);
  }
}

TEST_F(TileSourceTest, UpdateAtAFullSaveStackStillRestoresTheCallersSlots) {
  SmartPtr<NotingFilter> filter = vitrel::MakeSmart<NotingFilter>();
  source_->SetFilter(filter.Get());
  vitrel::VisitorParameter param(&fw_);
  int outer = 0;
  int inner = 0;
  param.SetSlotA(&outer);
  // Fills the save stack, so that Update finds no room for a save of its own.
  for (int i = 0; i < vitrel::VisitorParameter::kMaxStateDepth; ++i)
    param.PushState(vitrel::VisitorParameter::kSaveAll);
  // Must differ from the value in the saved states. If Update popped a state it had been unable to
  // push, slot A would read &outer afterwards instead of &inner.
  param.SetSlotA(&inner);

  EXPECT_TRUE(source_->Update(&param));
  EXPECT_EQ(filter->seen_result, source_->GetVisibleGrids());
  EXPECT_EQ(param.GetSlotA(), &inner);
  EXPECT_EQ(param.GetStateDepth(), vitrel::VisitorParameter::kMaxStateDepth);
  // The stack still works as before: one pop takes away exactly one of the states pushed above.
  param.PopState();
  EXPECT_EQ(param.GetStateDepth(), vitrel::VisitorParameter::kMaxStateDepth - 1);
}

TEST_F(TileSourceTest, OnFrameDropsExpiredGridsAtTheFrameTime) {
  maco::GridTable* table = source_->GetGridTable(0);
  {
    // Lives in its own block so that the table becomes its only holder; held stays referenced by
    // the test. Both carry the same time, so only the outside reference sets them apart.
    SmartPtr<TestGrid> old_grid = vitrel::MakeSmart<TestGrid>(source_.Get(), 1);
    old_grid->SetTime(kT);
    ASSERT_TRUE(table->Add(old_grid.Get()));
  }
  SmartPtr<TestGrid> held = vitrel::MakeSmart<TestGrid>(source_.Get(), 2);
  held->SetTime(kT);
  ASSERT_TRUE(table->Add(held.Get()));
  vitrel::VisitorParameter param(&fw_);

  // At an age of exactly the lifetime a grid still stays; it is dropped one millisecond later.
  SetNow(kT + kLifetimeMs);
  EXPECT_TRUE(source_->OnFrame(&param));
  EXPECT_EQ(table->Count(), 2u);

  SetNow(kT + kLifetimeMs + 1);
  EXPECT_TRUE(source_->OnFrame(&param));
  EXPECT_EQ(table->Find(1), nullptr);
  // A grid someone else still holds never expires.
  EXPECT_NE(table->Find(2), nullptr);
}

TEST_F(TileSourceTest, OnFrameHandsTheLoaderTheFrameTime) {
  SmartPtr<ExpiryLoader> loader = vitrel::MakeSmart<ExpiryLoader>();
  source_->SetLoader(loader.Get());
  vitrel::VisitorParameter param(&fw_);
  SetNow(kT + 501);
  EXPECT_TRUE(source_->OnFrame(&param));
  // A null parameter makes no difference, because the time comes from the source's framework and
  // not from the parameter.
  EXPECT_TRUE(source_->OnFrame(nullptr));
  EXPECT_EQ(loader->expired_at, (std::vector<uint64_t>{kT + 501, kT + 501}));
}

TEST_F(TileSourceTest, OnFrameDropsRequestsThatWaitedPastTheirTimeOut) {
  constexpr int32_t kType = 1;
  SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kType);
  SmartPtr<maco::HttpDataObserver> cache = vitrel::MakeSmart<maco::HttpDataObserver>(kType, loader.Get(), &fw_);
  ASSERT_TRUE(loader->AddProvider(cache.Get()));
  // The table stamps the request by its own clock, while OnFrame compares with the frame time.
  // Both must run on the same scale, so the clock is pinned to the fixture's starting time.
  cache->GetPendingRequests()->SetClock([] { return static_cast<uint64_t>(kT); });
  source_->SetLoader(loader.Get());
  SmartPtr<gridtest::TestResource> resource = vitrel::MakeSmart<gridtest::TestResource>();
  const uint64_t key = maco::MakeGridKey(12, 5, 6);
  // The key is passed as two 32-bit halves, the low half first.
  resource->SetKey(static_cast<int32_t>(key & 0xFFFFFFFFu), static_cast<int32_t>(key >> 32));
  cache->WaitForData(resource.Get());
  ASSERT_EQ(resource->GetState(), vitrel::kTileNeedsOnline);
  vitrel::VisitorParameter param(&fw_);

  // A wait of 500 ms is still within the time-out, and 501 ms is past it.
  SetNow(kT + 500);
  source_->OnFrame(&param);
  EXPECT_EQ(cache->GetPendingRequests()->GetEntryCount(), 1u);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsOnline);

  SetNow(kT + 501);
  source_->OnFrame(&param);
  EXPECT_EQ(cache->GetPendingRequests()->GetEntryCount(), 0u);
  // The resource is not stuck after the time-out: it needs data again, so a later request can
  // start over.
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  loader->ReleaseProviders();
}

TEST_F(TileSourceTest, ResetGridsEmptiesTheTableAndRenewsTheWorldRoot) {
  ASSERT_TRUE(source_->SetIndexInfo("1"));
  maco::WorldTileNode* first_root = source_->GetWorldTree()->GetRoot();
  // Keeps the old root alive through the reset. If it were freed, the new root could be allocated
  // at the same address, and the comparison below would fail by chance.
  SmartPtr<maco::WorldTileNode> keep(first_root);
  {
    SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source_.Get(), 3);
    ASSERT_TRUE(source_->GetGridTable(0)->Add(grid.Get()));
  }
  source_->ResetGrids();
  EXPECT_EQ(source_->GetGridTable(0)->Count(), 0u);
  EXPECT_NE(source_->GetWorldTree()->GetRoot(), first_root);
}

TEST_F(TileSourceTest, WorldNodesHandOutChildrenOnlyOnceReady) {
  SmartPtr<gridtest::RecordingLoader> loader = vitrel::MakeSmart<gridtest::RecordingLoader>();
  source_->SetLoader(loader.Get());
  ASSERT_TRUE(source_->SetIndexInfo("1"));
  maco::WorldTileTree* tree = source_->GetWorldTree();
  maco::WorldTileNode* root = tree->GetRoot();
  const vitrel::AABBox3d box(vitrel::Vector3d(0, 0, 0), vitrel::Vector3d(1, 1, 1));
  const uint64_t child_key = maco::MakeGridKey(2, 1, 1);

  // Created on the first ask, handed out only once its resource is past 6.
  EXPECT_EQ(root->FindOrCreateChild(child_key, box), nullptr);
  EXPECT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(root->FindOrCreateChild(child_key, box), nullptr);
  EXPECT_EQ(root->GetChildCount(), 1u);

  SmartPtr<gridtest::TestResource> resource = vitrel::MakeSmart<gridtest::TestResource>();
  // Expanded is already enough for the root to count as ready, before it is complete.
  resource->SetState(vitrel::kTileExpanded);
  root->AttachResource(resource.Get());
  EXPECT_EQ(tree->GetRootIfReady(), root);
  // An update moves an expanded resource straight to complete.
  EXPECT_TRUE(source_->UpdateWorldTree(nullptr));
  EXPECT_EQ(resource->GetState(), vitrel::kTileComplete);

  // A resource that needs data goes to the loader.
  SmartPtr<gridtest::TestResource> fresh = vitrel::MakeSmart<gridtest::TestResource>();
  // Takes the place of the expanded resource. Readiness follows the attached resource, so the root
  // is withheld again at once.
  root->AttachResource(fresh.Get());
  EXPECT_EQ(tree->GetRootIfReady(), nullptr);
  EXPECT_TRUE(source_->UpdateWorldTree(nullptr));
  ASSERT_EQ(loader->requested.size(), 1u);
  EXPECT_EQ(loader->requested[0], fresh.Get());
}

// A world node whose complete tile is to be fetched anew loads the tile
// into a pending resource and swaps it in once complete (committing its
// state 7 once); the children built on the old tile go.
TEST_F(TileSourceTest, AWorldTileRefreshesThroughAPendingResource) {
  SmartPtr<gridtest::RecordingLoader> loader = vitrel::MakeSmart<gridtest::RecordingLoader>();
  SmartPtr<maco::HttpDataObserver> cache = vitrel::MakeSmart<maco::HttpDataObserver>(0, loader.Get(), &fw_);
  // Captured by reference, so the test controls the cache's time. It is later than the version 100
  // of the current tile, and this makes the cache's report count as newer.
  uint64_t clock = 200;
  cache->SetClock([&clock] { return clock; });
  ASSERT_TRUE(loader->AddProvider(0, cache.Get()));
  source_->SetLoader(loader.Get());
  ASSERT_TRUE(source_->SetIndexInfo("1"));
  maco::WorldTileNode* root = source_->GetWorldTree()->GetRoot();

  struct Made {
    uint64_t key;
    int32_t type;
    vitrel::AABBox3d bounds;
  };
  std::vector<Made> made;
  // Holds a reference to each resource the factory makes, so the test can still look at them after
  // the node has swapped them.
  std::vector<SmartPtr<maco::WorldTileResource>> resources;
  source_->SetWorldResourceFactory(
      [&](uint64_t key, int32_t type, const vitrel::AABBox3d& bounds) -> SmartPtr<vitrel::GraphicsResource> {
        made.push_back(Made{key, type, bounds});
        resources.push_back(vitrel::MakeSmart<maco::WorldTileResource>());
        return resources.back();
      });
  SmartPtr<maco::WorldTileResource> current = vitrel::MakeSmart<maco::WorldTileResource>();
  current->SetState(vitrel::kTileComplete);
  current->SetVersion(100);
  root->AttachResource(current.Get());
  const vitrel::AABBox3d box(vitrel::Vector3d(0, 0, 0), vitrel::Vector3d(1, 1, 1));
  // Creates a child on the old tile, so that its removal can be seen after the swap.
  EXPECT_EQ(root->FindOrCreateChild(maco::MakeGridKey(2, 1, 1), box), nullptr);

  // A complete tile that asks for nothing stays as it is.
  source_->UpdateWorldTree(nullptr);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(nullptr, root->GetPendingResource());

  // Its refresh flag: a pending resource of the same key, type and bounds
  // starts from its version in state 4; the cache has newer data (its last
  // report came later), so it needs data and goes to the loader.
  cache->NotifyOnlineTileFailed(0, {root->GetGuid()}, maco::kReportCodeFailureA, "");
  current->SetRefreshFlag(true);
  source_->UpdateWorldTree(nullptr);
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(root->GetGuid(), made[0].key);
  EXPECT_EQ(source_->GetDataType(), made[0].type);
  EXPECT_EQ(root->GetBounds().maximum.x, made[0].bounds.maximum.x);
  maco::WorldTileResource* pending = resources[0].Get();
  EXPECT_EQ(pending, root->GetPendingResource());
  EXPECT_TRUE(pending->IsPending());
  EXPECT_EQ(100u, pending->GetVersion());
  EXPECT_EQ(vitrel::kTileNeedsData, pending->GetState());
  ASSERT_EQ(1u, loader->requested.size());
  EXPECT_EQ(pending, loader->requested[0]);
  // The old tile stays in place while the new one loads, so the node keeps a complete resource
  // throughout.
  EXPECT_EQ(current.Get(), root->GetResource().Get());

  // Loaded and expanded: the next update commits state 7 (to 9) and swaps.
  pending->SetState(vitrel::kTileExpanded);
  source_->UpdateWorldTree(nullptr);
  EXPECT_EQ(vitrel::kTileComplete, pending->GetState());
  EXPECT_FALSE(pending->IsPending());
  EXPECT_EQ(pending, root->GetResource().Get());
  EXPECT_EQ(nullptr, root->GetPendingResource());
  EXPECT_EQ(0u, root->GetChildCount());
  // The node has given up its reference to the old tile, and the test is its last holder.
  EXPECT_EQ(vitrel::kRefCountBias, current->GetRefCount());
  // Nothing further happens: one commit, no new refresh.
  source_->UpdateWorldTree(nullptr);
  EXPECT_EQ(1u, made.size());
  EXPECT_EQ(1u, loader->requested.size());

  // A pending resource whose cache has nothing newer waits in state 4.
  pending->SetVersion(clock + 1);
  pending->SetRefreshFlag(true);
  source_->UpdateWorldTree(nullptr);
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ(vitrel::kTileRequested, resources[1]->GetState());
  EXPECT_EQ(1u, loader->requested.size());
  cache->Shutdown();
  loader->ReleaseProviders();
}

// A resource whose own refresh test asks for new data: the pending one
// starts from no data (state 0) and goes to the loader at once.
class StaleWorldResource : public maco::WorldTileResource {
 public:
  // True at any time, so a refresh starts without the flag being set. That is the difference from
  // the refresh in the test above, which keeps the old version.
  bool NeedsRefresh() const override { return true; }
};

TEST_F(TileSourceTest, AWorldTilesOwnRefreshTestStartsItsPendingResourceFromNoData) {
  SmartPtr<gridtest::RecordingLoader> loader = vitrel::MakeSmart<gridtest::RecordingLoader>();
  source_->SetLoader(loader.Get());
  ASSERT_TRUE(source_->SetIndexInfo("1"));
  maco::WorldTileNode* root = source_->GetWorldTree()->GetRoot();
  SmartPtr<StaleWorldResource> current = vitrel::MakeSmart<StaleWorldResource>();
  current->SetState(vitrel::kTileComplete);
  current->SetVersion(7);
  root->AttachResource(current.Get());
  // Without a factory nothing refreshes.
  source_->UpdateWorldTree(nullptr);
  // The wish to refresh alone is not enough: the node depends on the factory for the new resource
  // and leaves the current one in place without it.
  EXPECT_EQ(nullptr, root->GetPendingResource());
  SmartPtr<maco::WorldTileResource> fresh = vitrel::MakeSmart<maco::WorldTileResource>();
  // Hands out the same resource on every call, which suffices because this test goes through a
  // single refresh.
  source_->SetWorldResourceFactory([&](uint64_t, int32_t, const vitrel::AABBox3d&) { return fresh; });
  source_->UpdateWorldTree(nullptr);
  EXPECT_EQ(fresh.Get(), root->GetPendingResource());
  // Version 0 rather than the 7 of the current tile: a start from no data does not carry the old
  // version over, and the loader is asked without comparing versions with a cache.
  EXPECT_EQ(0u, fresh->GetVersion());
  ASSERT_EQ(1u, loader->requested.size());
  EXPECT_EQ(fresh.Get(), loader->requested[0]);
}

TEST_F(TileSourceTest, FactoriesAnswerNullUntilSet) {
  EXPECT_EQ(source_->CreateGrid(1), nullptr);
  EXPECT_EQ(source_->CreateParser(1), nullptr);
  EXPECT_EQ(source_->CreateLoadTask(1), nullptr);
  uint32_t asked_type = 0;
  source_->SetGridFactory([&](maco::TileSource* source, uint32_t type) -> SmartPtr<maco::GridBase> {
    asked_type = type;
    return vitrel::MakeSmart<TestGrid>(source, 77);
  });
  SmartPtr<maco::GridBase> grid = source_->CreateGrid(4);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetSource(), source_.Get());
  EXPECT_EQ(asked_type, 4u);
  vitrel::Framework* task_framework = nullptr;
  // Answers null, so no task has to be built; the test only looks at the framework the source
  // passes in, which is its own.
  source_->SetTaskFactory([&](vitrel::Framework* framework, uint32_t) -> zrc::AsyncTask* {
    task_framework = framework;
    return nullptr;
  });
  source_->CreateLoadTask(1);
  EXPECT_EQ(task_framework, &fw_);
}

TEST_F(TileSourceTest, StartsWithItsDefaults) {
  // Neither a framework nor a grid table is needed to construct a source, and the visible group
  // exists even then.
  SmartPtr<TestSource> fresh = vitrel::MakeSmart<TestSource>(nullptr, nullptr, 0, false);
  EXPECT_EQ(fresh->GetFramework(), nullptr);
  EXPECT_EQ(fresh->GetTraceId(), maco::kSourceNoTraceId);
  EXPECT_EQ(fresh->GetGridCount(), 0u);
  EXPECT_FALSE(fresh->GetFlag());
  EXPECT_NE(fresh->GetVisibleGrids(), nullptr);
  EXPECT_EQ(fresh->GetGridTable(0), nullptr);
  EXPECT_EQ(fresh->GetLoader(), nullptr);
  // By default a source wants everything, even when asked with null.
  EXPECT_TRUE(fresh->IsWanted(nullptr));
  fresh->SetTraceInfo(12, "mapcore.common");
  EXPECT_EQ(fresh->GetTraceId(), 12u);
}

TEST(TileSourceAttrTest, DefaultsAndVersions) {
  SmartPtr<maco::TileSourceAttr> attr = vitrel::MakeSmart<maco::TileSourceAttr>();
  // The plain numbers pin the defaults, so a change to one of them has to be made here as well.
  EXPECT_EQ(attr->GetBatch(), 9999);
  EXPECT_EQ(attr->GetGroupId(), 0);
  EXPECT_EQ(attr->GetBusinessId(), 0);
  EXPECT_EQ(attr->GetRequestMode(), 1);
  EXPECT_EQ(attr->GetRequestValue(), 21600);
  EXPECT_EQ(attr->GetLevels().lowest, 3);
  EXPECT_EQ(attr->GetLevels().highest, 20);
  EXPECT_TRUE(attr->IsEnabled());
  EXPECT_EQ(attr->GetDataVersion(5), maco::kNoDataVersion);
  attr->SetDataVersion(5, 42);
  // A second version for the same number replaces the first, and others such as 6 stay without
  // one.
  attr->SetDataVersion(5, 43);
  EXPECT_EQ(attr->GetDataVersion(5), 43u);
  EXPECT_EQ(attr->GetDataVersion(6), maco::kNoDataVersion);
}

TEST(TileGroupTest, AppendsFindsAndRemovesInOrder) {
  // The lock must not change any result, so both kinds of group go through the same steps.
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    SmartPtr<maco::TileGroup> group = vitrel::MakeSmart<maco::TileGroup>(locked);
    EXPECT_EQ(group->HasLock(), locked);
    SmartPtr<TestGrid> grids[4];
    for (int i = 0; i < 4; ++i) {
      grids[i] = vitrel::MakeSmart<TestGrid>(nullptr, i);
      group->Append(grids[i].Get());
      EXPECT_EQ(grids[i]->GetRefCount(), vitrel::kRefCountBias + 1);
    }
    // Null is ignored: the count stays at 4 and no empty entry appears.
    group->Append(nullptr);
    EXPECT_EQ(group->Count(), 4u);
    EXPECT_EQ(group->GetAt(2).Get(), grids[2].Get());
    // One past the last index gives null instead of reading outside the group.
    EXPECT_EQ(group->GetAt(4), nullptr);
    // Returns how many grids went: 0 and 2 match, so 2. The remaining grids close up in their old
    // order, 1 before 3, and the removed ones lose the group's reference at once.
    EXPECT_EQ(group->RemoveIf([](maco::GridBase* g) { return g->GetGuid() % 2 == 0; }), 2u);
    EXPECT_EQ(grids[0]->GetRefCount(), vitrel::kRefCountBias);
    ASSERT_EQ(group->Count(), 2u);
    EXPECT_EQ(group->GetAt(0)->GetGuid(), 1u);
    EXPECT_EQ(group->GetAt(1)->GetGuid(), 3u);
    group->Clear();
    EXPECT_EQ(group->Count(), 0u);
    EXPECT_EQ(grids[1]->GetRefCount(), vitrel::kRefCountBias);
  }
}

// A copy of a group holds its grids until it goes; a second copy of the same
// slot made while the first is alive has its own grids; a group emptied and
// filled again holds exactly the new grids.
TEST(TileGroupTest, CopiesHoldTheirGridsUntilTheyGoAndNest) {
  SmartPtr<maco::TileGroup> group = vitrel::MakeSmart<maco::TileGroup>();
  SmartPtr<maco::TileGroup> other = vitrel::MakeSmart<maco::TileGroup>();
  SmartPtr<TestGrid> grids[3];
  for (int i = 0; i < 3; ++i) grids[i] = vitrel::MakeSmart<TestGrid>(nullptr, i);
  group->Append(grids[0].Get());
  group->Append(grids[1].Get());
  other->Append(grids[2].Get());
  {
    const maco::ScopedGroupCopy outer(*group, maco::GroupCopySlot::kSourceStyles);
    {
      // Uses the same slot as the outer copy while that one is alive. The inner copy must neither
      // contain nor disturb the outer's grids.
      const maco::ScopedGroupCopy inner(*other, maco::GroupCopySlot::kSourceStyles);
      ASSERT_EQ(inner.Grids().size(), 1u);
      EXPECT_EQ(inner.Grids()[0].Get(), grids[2].Get());
      // Three holders: the test, the group named other, and this inner copy.
      EXPECT_EQ(grids[2]->GetRefCount(), vitrel::kRefCountBias + 2);
    }
    EXPECT_EQ(grids[2]->GetRefCount(), vitrel::kRefCountBias + 1);
    ASSERT_EQ(outer.Grids().size(), 2u);
    EXPECT_EQ(outer.Grids()[1].Get(), grids[1].Get());
    // Empties the group under a living copy. This is what the copy is for: the grids stay valid
    // although the group has dropped them.
    group->Clear();
    EXPECT_EQ(grids[0]->GetRefCount(), vitrel::kRefCountBias + 1);  // the copy's
  }
  EXPECT_EQ(grids[0]->GetRefCount(), vitrel::kRefCountBias);
  // This grid is now in both groups, each with a reference of its own.
  group->Append(grids[2].Get());
  ASSERT_EQ(group->Count(), 1u);
  EXPECT_EQ(group->GetAt(0).Get(), grids[2].Get());
  group->Clear();
  // Clearing an empty group must do nothing; in particular it must not release a grid twice, which
  // the final count would show.
  group->Clear();
  EXPECT_EQ(group->Count(), 0u);
  EXPECT_EQ(grids[2]->GetRefCount(), vitrel::kRefCountBias + 1);  // other's
}

}  // namespace
