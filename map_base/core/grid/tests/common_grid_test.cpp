/*
 * Tests a map grid and its resources on one thread, with a fake loader that counts what it is
 * asked for. Updating a grid creates its current resource, asks the loader for data, commits an
 * expanded tile and swaps in a finished refresh; the tests set resource states by hand where
 * loading and expansion tasks would do so. The render half is played by flushing and then
 * processing the frame resource queue. Engine conditions such as high flight, style zoom and the
 * refresh permission are read from the framework's state machine, so tests set them there before
 * the update that should see them. Other tests cover links between grids, published display keys,
 * styling, key hashes, style record caches and layout tasks.
 */
#include "map_base/core/grid/common_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/layout_task.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/style/style_record_component.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"

namespace {

using commongridtest::FakeGrid;
using commongridtest::FakeLoader;
using commongridtest::FakeResource;
using vitrel::SmartPtr;

// Put into the frame record as the logic time of the frame. An updated grid takes this value as
// its time stamp.
constexpr int64_t kFrameMs = 5000000;
// Road data: at zoom 11 its data level is 10.
constexpr int32_t kDataType = 2;
constexpr int32_t kZoom = 11;
constexpr int32_t kDataLevel = 10;
constexpr int32_t kBudgetMs = 1000;

// Keys differ here only in level, position and style level; the data type is fixed. A style level
// of 0 leaves the key without one.
uint64_t KeyAt(int32_t level, int32_t x = 3, int32_t y = 4, int32_t style_level = 0) {
  return maco::MakeGridKeyEx(level, x, y, kDataType, style_level);
}

class CommonGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    // The state entries have to exist before the first value is set below.
    fw_.GetStateMachine()->SetupEntries();
    fw_.GetFrameRecord().logic_begin_ms = kFrameMs;
    states()->SetFloat(maco::kFloatStateStyleZoom, static_cast<float>(kZoom));
    // The frame's visible area at the zoom, for the grid steps that read it.
    area_.styleZoom = static_cast<float>(kZoom);
    area_.integerZoom = kZoom;
    param_.SetFrameContext(&frame_);
    loader_ = vitrel::MakeSmart<FakeLoader>();
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&fw_, loader_.Get(), kDataType);
    grid_ = MakeGrid(KeyAt(kDataLevel));
  }

  SmartPtr<FakeGrid> MakeGrid(uint64_t key) { return vitrel::MakeSmart<FakeGrid>(source_.Get(), key); }
  vitrel::StateMachine* states() { return fw_.GetStateMachine(); }
  // The casts here and below rely on FakeGrid creating FakeResource objects. Both return null when
  // the grid has no such resource.
  FakeResource* Current(FakeGrid* grid) { return static_cast<FakeResource*>(grid->GetCurrentResource()); }
  FakeResource* Pending(FakeGrid* grid) { return static_cast<FakeResource*>(grid->GetPendingResource()); }
  // The render half: publishes the committed resources and creates them.
  void RenderFrame() {
    // The flush hands the resources committed by the logic side to the render side. Without it the
    // processing step would not see what the last update committed.
    fw_.GetResourceQueue()->Flush();
    fw_.GetResourceQueue()->Process(kBudgetMs);
  }
  // Gives the grid a complete current resource.
  FakeResource* Complete(FakeGrid* grid) {
    // Touch creates the current resource without asking the loader for data, so the state can be
    // forced to complete with no request counted.
    grid->Touch();
    Current(grid)->SetState(vitrel::kTileComplete);
    return Current(grid);
  }

  vitrel::Framework fw_;
  maco::FrameContext frame_;
  // Refers into `frame_`, so it has to be declared after it. Members are destroyed in reverse
  // order, so the grid, source and loader further down go before the framework.
  maco::VisibleArea& area_ = frame_.area;
  maco::FrameVisitorParameter param_{&fw_};
  SmartPtr<FakeLoader> loader_;
  SmartPtr<maco::TileSource> source_;
  SmartPtr<FakeGrid> grid_;
};

TEST_F(CommonGridTest, ATileTravelsFromNeedsDataToComplete) {
  grid_->timing = true;
  // The resource is constructed during the next update, so 1000 becomes the base for the durations
  // measured below.
  commongridtest::g_now_ms = 1000;
  grid_->Update(nullptr);
  FakeResource* resource = Current(grid_.Get());
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(grid_->GetTime(), kFrameMs);
  EXPECT_EQ(resource->GetGrid(), grid_.Get());
  EXPECT_EQ(resource->GetSource(), source_.Get());
  EXPECT_EQ(resource->GetDataType(), kDataType);
  // One update both creates the resource and passes it to the loader, which moves it from state 0
  // to 1.
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);

  // The device does not hold the tile: the next update asks online.
  resource->SetState(vitrel::kTileNeedsOnline);
  grid_->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
  EXPECT_EQ(loader_->requests.load(), 2);

  // Record arrived, expansion entrusted, held and finished by the task.
  commongridtest::g_now_ms = 1040;
  resource->SetState(vitrel::kTileExpansionEntrusted);
  resource->SetState(vitrel::kTileHeldByExpansion);
  commongridtest::g_now_ms = 1070;
  resource->SetState(vitrel::kTileExpanded);
  // The first update commits the expanded tile; the second shows that a tile waiting for creation
  // is left alone and not committed or requested again.
  for (int32_t frame = 0; frame < 2; ++frame) {
    grid_->Update(nullptr);
    EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedForCreation);
  }
  EXPECT_NE(fw_.GetFrameRecord().last_commit_ms.load(), 0);
  // Touch reports whether the current resource is complete: not yet here, but true after the
  // render frame.
  EXPECT_FALSE(grid_->Touch());

  // These two durations are handed in from outside rather than measured, and show up in the result
  // only once the tile completes.
  resource->SetTimesBeforeQueues(3, 12);
  commongridtest::g_now_ms = 1100;
  RenderFrame();
  EXPECT_EQ(resource->GetState(), vitrel::kTileComplete);
  EXPECT_TRUE(grid_->Touch());
  grid_->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileComplete);
  EXPECT_EQ(Current(grid_.Get()), resource);
  EXPECT_EQ(grid_->created, 1);
  EXPECT_EQ(loader_->requests.load(), 2);

  const std::unordered_map<int32_t, int64_t> times = resource->GetStateTimes();
  // Entry 0 is the absolute construction time, while the others are durations. Measured from 1000,
  // the record came at 1040 (40), expansion ended at 1070 (70) and creation at 1100 (100). The 3
  // and 12 are the times handed in for the two queues. The state in which the task holds the tile
  // leaves no entry.
  const std::unordered_map<int32_t, int64_t> expected = {{0, 1000},
                                                         {vitrel::kTileQueuedLocal, 3},
                                                         {vitrel::kTileRequested, 12},
                                                         {vitrel::kTileExpansionEntrusted, 40},
                                                         {vitrel::kTileExpanded, 70},
                                                         {vitrel::kTileComplete, 100}};
  EXPECT_EQ(times, expected);
}

// A grid whose resources are the plain grid resource.
class PlainGrid : public CZvCommonGrid {
 public:
  PlainGrid(maco::TileSource* source, uint64_t key) : CZvCommonGrid(source) { SetGuid(key); }

 protected:
  SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    SmartPtr<CZvCommonGridResource> resource = vitrel::MakeSmart<CZvCommonGridResource>();
    // Binding gives the resource its grid and, through it, its key; an unbound resource reports
    // kNoGuid.
    resource->BindGrid(this);
    return resource;
  }
};

// Uses the plain resource class, whose creation step makes nothing, to see what the render half
// does with a tile that has no batches.
TEST_F(CommonGridTest, AnExpandedTileWithoutBatchesCompletesInsteadOfBouncing) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(testing::Message() << (empty ? "without" : "with") << " batches");
    SmartPtr<PlainGrid> grid = vitrel::MakeSmart<PlainGrid>(source_.Get(), KeyAt(kDataLevel));
    grid->Touch();
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    resource->SetEmpty(empty);
    resource->SetState(vitrel::kTileExpanded);
    grid->Update(nullptr);
    RenderFrame();
    // The plain resource has no GPU objects of its own to make.
    EXPECT_EQ(resource->GetState(), empty ? vitrel::kTileComplete : vitrel::kTileExpanded);
  }
}

TEST_F(CommonGridTest, ConsumedResourcesWaitInHighFlightAndStartOverOtherwise) {
  struct Case {
    float high_flight;
    bool held;
  };
  // The limit is 0.2 inclusive: 0.2 still holds a consumed resource back, while 0.199 lets it
  // start over.
  const Case cases[] = {{0.5f, true}, {0.2f, true}, {0.199f, false}, {0.1f, false}, {0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "high flight " << c.high_flight);
    states()->SetFloat(maco::kFloatStateHighFlight, c.high_flight);
    SmartPtr<FakeGrid> grid = MakeGrid(KeyAt(kDataLevel));
    grid->Touch();
    FakeResource* current = Current(grid.Get());
    current->SetState(vitrel::kTileConsumed);
    loader_->requests = 0;
    // A time of 0 makes the stamp of the next update visible.
    grid->SetTime(0);

    grid->Update(nullptr);
    EXPECT_EQ(grid->GetTime(), kFrameMs);  // stamped even when held
    EXPECT_EQ(current->GetState(), c.held ? vitrel::kTileConsumed : vitrel::kTileQueuedLocal);
    // Starting over takes a single update: the consumed resource is reset and requested in the
    // same step, giving exactly one request.
    EXPECT_EQ(loader_->requests.load(), c.held ? 0 : 1);

    // The same rule holds for the pending resource, after the current one
    // had its step.
    current->SetState(vitrel::kTileComplete);
    grid->RequestRefresh();
    // High flight is switched off while the refresh creates its pending resource, so that this
    // setup step runs alike in each case. The tested value is put back just before the update
    // under test.
    states()->SetFloat(maco::kFloatStateHighFlight, 0.0f);
    grid->Update(nullptr);
    FakeResource* pending = Pending(grid.Get());
    ASSERT_NE(pending, nullptr);
    pending->SetState(vitrel::kTileConsumed);
    states()->SetFloat(maco::kFloatStateHighFlight, c.high_flight);
    loader_->requests = 0;
    grid->Update(nullptr);
    EXPECT_EQ(pending->GetState(), c.held ? vitrel::kTileConsumed : vitrel::kTileQueuedLocal);
    // The complete current resource asks for nothing, so the count comes from the pending one
    // alone.
    EXPECT_EQ(loader_->requests.load(), c.held ? 0 : 1);
  }
}

TEST_F(CommonGridTest, FullHighFlightSkipsOnlyGridsAtTheCurrentDataLevel) {
  // The cases depend on this: at zoom 11 the data type loads level 10, so the grids at levels 12
  // and 8 are the ones off the current level.
  ASSERT_EQ(maco::GetDataLevel(kDataType, kZoom), kDataLevel);
  struct Case {
    float high_flight;
    int32_t level;
    bool requested;
  };
  // The skip needs both a value of exactly 1 and a grid at level 10. At 0.999 the grid loads as
  // usual, and at 1 the grids of levels 12 and 8 still load.
  const Case cases[] = {
      {1.0f, kDataLevel, false},  {1.0f, 12, true},         {1.0f, 8, true},
      {0.999f, kDataLevel, true}, {0.5f, kDataLevel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "high flight " << c.high_flight << " level " << c.level);
    states()->SetFloat(maco::kFloatStateHighFlight, c.high_flight);
    SmartPtr<FakeGrid> grid = MakeGrid(KeyAt(c.level));
    loader_->requests = 0;
    // The frame parameter carries the visible area set to zoom 11; the other updates in these
    // tests pass null.
    grid->Update(&param_);
    EXPECT_EQ(loader_->requests.load(), c.requested ? 1 : 0);
    // A skipped grid still gets its resource, which simply stays in state 0 and can be requested
    // by a later update.
    EXPECT_EQ(Current(grid.Get())->GetState(), c.requested ? vitrel::kTileQueuedLocal : vitrel::kTileNeedsData);
  }
}

TEST_F(CommonGridTest, ThePendingResourceSwapsInOnlyWhenTheGridAloneHoldsTheCurrentOne) {
  // A refresh that ends without data replaces the current resource just like a complete one.
  for (int32_t finished : {vitrel::kTileComplete, vitrel::kTileNoData}) {
    SCOPED_TRACE(testing::Message() << "pending finishes in state " << finished);
    SmartPtr<FakeGrid> grid = MakeGrid(KeyAt(kDataLevel));
    // This pointer dangles after the swap, since the grid held the last reference. It is compared
    // only before that.
    FakeResource* old_current = Complete(grid.Get());
    // Taken while one resource exists for this grid. The refresh adds a second, so getting back to
    // this number proves that the swap released the old one.
    const int32_t live_before = commongridtest::g_live_resources.load();
    loader_->waits = 0;
    // The request only sets a flag. The next update creates the pending resource and clears the
    // flag.
    grid->RequestRefresh();
    grid->Update(nullptr);
    FakeResource* pending = Pending(grid.Get());
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(pending->IsPending());
    EXPECT_FALSE(grid->IsRefreshRequested());
    // Registered with the request tracker (3), then requested online (4).
    EXPECT_EQ(loader_->waits.load(), 1);
    EXPECT_EQ(pending->GetState(), vitrel::kTileRequested);
    EXPECT_EQ(Current(grid.Get()), old_current);

    pending->SetState(finished);
    // Any value other than 0 will do; the swap has to reset it, because the new resource has not
    // been styled yet.
    grid->SetAppliedStyleLevel(12);
    {
      // Stands for a layer still drawing the tile. While this second reference exists the finished
      // refresh waits, however many updates run.
      SmartPtr<vitrel::GraphicsResource> layer_hold = grid->GetResource();
      for (int32_t frame = 0; frame < 3; ++frame) grid->Update(nullptr);
      EXPECT_EQ(Current(grid.Get()), old_current);
      EXPECT_EQ(Pending(grid.Get()), pending);
      EXPECT_FALSE(grid->Swapped());
    }
    // The hold ended with the scope above, so the grid is the sole owner again and this update
    // swaps.
    grid->Update(nullptr);
    EXPECT_EQ(Current(grid.Get()), pending);
    EXPECT_EQ(Pending(grid.Get()), nullptr);
    EXPECT_FALSE(pending->IsPending());
    EXPECT_TRUE(grid->Swapped());
    EXPECT_EQ(commongridtest::g_live_resources.load(), live_before);  // the old one is gone
    EXPECT_EQ(grid->GetAppliedStyleLevel(), 0);
    const int object = 0;
    grid->SetLayoutObject(&object);
    // Passing the same object normally reports no change, as the last check of this loop shows.
    // Right after a swap it reports one, until the next update clears the swap mark.
    EXPECT_TRUE(grid->SetLayoutObject(&object));  // the swap forces a new preparation
    grid->Update(nullptr);
    EXPECT_FALSE(grid->Swapped());
    EXPECT_FALSE(grid->SetLayoutObject(&object));
    EXPECT_EQ(grid->created, 2);
  }
}

// Three conditions must meet before expired data starts a refresh: the data is expired, the engine
// state permits it and the current resource has finished.
TEST_F(CommonGridTest, ExpiredDataIsRefreshedOnlyWhileTheEngineAllowsIt) {
  grid_->data_expired = true;
  FakeResource* current = Complete(grid_.Get());
  grid_->Update(nullptr);
  EXPECT_EQ(Pending(grid_.Get()), nullptr);

  states()->SetBool(maco::kBoolStateRefreshExpiredData, true);
  current->SetState(vitrel::kTileRequested);  // not finished: no refresh
  grid_->Update(nullptr);
  EXPECT_EQ(Pending(grid_.Get()), nullptr);

  // Having no data counts as finished, so even an empty tile is looked up again once its data
  // expires.
  current->SetState(vitrel::kTileNoData);
  loader_->waits = 0;
  grid_->Update(nullptr);
  FakeResource* pending = Pending(grid_.Get());
  ASSERT_NE(pending, nullptr);
  // Not registered with the tracker: it starts from the local provider.
  EXPECT_EQ(loader_->waits.load(), 0);
  // The same update creates the pending resource and requests it. A refresh asked for by
  // RequestRefresh would be in the requested state instead, because it skips the local lookup.
  EXPECT_EQ(pending->GetState(), vitrel::kTileQueuedLocal);
  EXPECT_EQ(Current(grid_.Get()), current);
}

TEST_F(CommonGridTest, LinkedGridsAndHeldPendingResourcesDoNotExpire) {
  // Ten lifetimes after the stamp, so age alone would expire either grid.
  const int64_t late = kFrameMs + 10 * vitrel::ResourceNode::kDefaultLifetimeMs;
  SmartPtr<FakeGrid> linking = MakeGrid(KeyAt(12));
  linking->SetTime(kFrameMs);
  grid_->SetTime(kFrameMs);
  ASSERT_TRUE(linking->SetLinkedGrid(grid_.Get()));
  EXPECT_TRUE(linking->SetLinkedGrid(grid_.Get()));  // the same again changes nothing
  // Linking to the same grid twice must not count twice, or one unlink would leave the target in
  // use for good.
  EXPECT_EQ(grid_->GetUseCount(), 1);
  EXPECT_FALSE(grid_->IsExpired(late, 1.0f));

  // This check has a side effect: a grid found expired gives up its link. The order matters, since
  // the linked grid can expire only after its use count has dropped to 0.
  EXPECT_TRUE(linking->IsExpired(late, 1.0f));
  EXPECT_EQ(linking->GetLinkedGrid(), nullptr);
  EXPECT_EQ(grid_->GetUseCount(), 0);
  EXPECT_TRUE(grid_->IsExpired(late, 1.0f));
  // At exactly one lifetime the grid is still kept; the age has to exceed it.
  EXPECT_FALSE(grid_->IsExpired(kFrameMs + vitrel::ResourceNode::kDefaultLifetimeMs, 1.0f));

  // A pending resource that a task still holds keeps the grid.
  Complete(grid_.Get());
  grid_->RequestRefresh();
  grid_->Update(nullptr);
  grid_->SetTime(kFrameMs);
  {
    // Plays a task that works on the pending resource. The grid must stay until this reference
    // ends, and then expires at the same time value.
    SmartPtr<CZvCommonGridResource> task_hold(grid_->GetPendingResource());
    EXPECT_FALSE(grid_->IsExpired(late, 1.0f));
  }
  EXPECT_TRUE(grid_->IsExpired(late, 1.0f));
}

TEST_F(CommonGridTest, LinksThatWouldCloseACycleAreRefused) {
  SmartPtr<FakeGrid> a = MakeGrid(KeyAt(12, 1));
  SmartPtr<FakeGrid> b = MakeGrid(KeyAt(12, 2));
  SmartPtr<FakeGrid> c = MakeGrid(KeyAt(12, 3));
  EXPECT_FALSE(a->SetLinkedGrid(a.Get()));
  ASSERT_TRUE(a->SetLinkedGrid(b.Get()));
  ASSERT_TRUE(b->SetLinkedGrid(c.Get()));
  // The chain runs from the first grid over the second to the third, so a link back to the first
  // would close it. Finding this takes a walk along the chain, as the third grid has no direct tie
  // to the first.
  EXPECT_FALSE(c->SetLinkedGrid(a.Get()));
  // A refused link leaves no trace in the use count or in the link itself.
  EXPECT_EQ(a->GetUseCount(), 0);
  EXPECT_EQ(c->GetLinkedGrid(), nullptr);
  // Re-linking moves the use count; a destroyed grid gives its link back.
  ASSERT_TRUE(a->SetLinkedGrid(c.Get()));
  EXPECT_EQ(b->GetUseCount(), 0);
  // Two grids now point at the third: the second through its earlier link and the first through
  // the new one.
  EXPECT_EQ(c->GetUseCount(), 2);
  a = nullptr;
  EXPECT_EQ(c->GetUseCount(), 1);
}

TEST_F(CommonGridTest, DisplayKeysArePublishedForTheLayoutAndLaidOutPerCopy) {
  const uint64_t own = grid_->GetGuid();
  // A level has 1 << 10 = 1024 tiles across, so x becomes 3 - 1024 = -1021: the same tile one
  // world width to the west, under a key of its own.
  const uint64_t west = KeyAt(kDataLevel, 3 - (1 << kDataLevel));
  EXPECT_EQ(grid_->DisplayKeys().Published(), nullptr);
  EXPECT_TRUE(grid_->DisplayKeys().Add(own));
  EXPECT_FALSE(grid_->DisplayKeys().Add(own));
  EXPECT_TRUE(grid_->DisplayKeys().Add(west));
  EXPECT_EQ(grid_->DisplayKeys().Published(), nullptr);  // not published yet

  // Cleared so that the check below shows the mark set by the update and not by the additions
  // above.
  grid_->DisplayKeys().SetChanged(false);
  grid_->Update(nullptr);
  EXPECT_TRUE(grid_->DisplayKeys().Changed());
  SmartPtr<const maco::DisplayKeyList> published = grid_->DisplayKeys().Published();
  ASSERT_NE(published, nullptr);
  // The update publishes the collected keys itself, in the order they were added.
  EXPECT_EQ(published->Keys(), (std::vector<uint64_t>{own, west}));
  // Two keys mean that the tile is drawn more than once. With a single key, as at the end of this
  // test, no copy layout is needed.
  EXPECT_TRUE(grid_->NeedsCopyLayout());

  // Only a complete resource is laid out, once per key, in order.
  FakeResource* resource = Current(grid_.Get());
  grid_->LayoutCopies(&fw_, nullptr);
  // The resource has only been requested so far, so there is nothing to lay out.
  EXPECT_TRUE(resource->laid_out.empty());
  resource->SetState(vitrel::kTileComplete);
  grid_->LayoutCopies(&fw_, nullptr);
  EXPECT_EQ(resource->laid_out, (std::vector<uint64_t>{own, west}));
  // The copy index is the position of the key in the published list.
  EXPECT_EQ(resource->copies, (std::vector<int32_t>{0, 1}));

  grid_->DisplayKeys().Clear();
  // Clearing withdraws the published list at once, without waiting for the next publication.
  EXPECT_EQ(grid_->DisplayKeys().Published(), nullptr);
  EXPECT_EQ(published->Keys().size(), 2u);  // a reader's copy stays intact
  ASSERT_TRUE(grid_->DisplayKeys().Add(own));
  grid_->DisplayKeys().Publish();
  grid_->DisplayKeys().SetChanged(false);
  grid_->Update(nullptr);  // 2 -> 1 keys
  EXPECT_TRUE(grid_->DisplayKeys().Changed());
  grid_->DisplayKeys().SetChanged(false);
  // The number of keys is the same as at the previous update, so the mark stays clear.
  grid_->Update(nullptr);
  EXPECT_FALSE(grid_->DisplayKeys().Changed());
  EXPECT_FALSE(grid_->NeedsCopyLayout());
}

// A cull clears a grid's keys and adds them again every frame: the same
// keys go out as the list already published (no new list), other keys as a
// new one; a clear that is not followed by a publication leaves none.
TEST_F(CommonGridTest, RepublishedKeysKeepTheirListAndOtherKeysGetANewOne) {
  maco::GridDisplayKeys& keys = grid_->DisplayKeys();
  const uint64_t own = grid_->GetGuid();
  const uint64_t west = KeyAt(kDataLevel, 3 - (1 << kDataLevel));
  ASSERT_TRUE(keys.Add(own));
  keys.Publish();
  const SmartPtr<const maco::DisplayKeyList> first = keys.Published();
  ASSERT_NE(first, nullptr);
  struct Frame {
    std::vector<uint64_t> added;
    bool publish;
    bool sameList;                    // the list published before this frame's
    std::vector<uint64_t> published;  // empty: none published
  };
  // The second to last change of interest is the row that adds a key without publishing it: the
  // clear has already withdrawn the old list, so none is left. The row after it publishes the same
  // key and gets a list again, compared there against null.
  const Frame frames[] = {
      {{own}, true, true, {own}},
      {{own}, true, true, {own}},
      {{own, west}, true, false, {own, west}},
      {{own, west}, true, true, {own, west}},
      {{west}, true, false, {west}},
      {{west}, false, false, {}},
      {{west}, true, false, {west}},
  };
  SmartPtr<const maco::DisplayKeyList> before = first;
  for (size_t i = 0; i < sizeof frames / sizeof frames[0]; ++i) {
    SCOPED_TRACE(i);
    const Frame& f = frames[i];
    keys.Clear();
    // Adding a key twice is refused, so a success here also shows that the clear forgot the keys
    // of the frame before.
    for (const uint64_t key : f.added) ASSERT_TRUE(keys.Add(key));
    if (f.publish) keys.Publish();
    const SmartPtr<const maco::DisplayKeyList> now = keys.Published();
    if (f.published.empty()) {
      EXPECT_EQ(now, nullptr);
    } else {
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->Keys(), f.published);
      // Comparing pointers is sound because `before` still holds the old list: its memory cannot
      // be reused for a new one.
      EXPECT_EQ(now.Get() == before.Get(), f.sameList);
    }
    before = now;
  }
  // A reader's list never changes under it.
  EXPECT_EQ(first->Keys(), (std::vector<uint64_t>{own}));
}

// The result of UpdateStyleData tells whether the grid is done with styling. It is false while
// there is no resource or its batches are unfinished, and true when styles were applied or there
// is nothing to style.
TEST_F(CommonGridTest, StylesApplyAtTheDataLevelOnChangeAndAtTheMaximumLevelElsewhere) {
  maco::MapStyleParameter style;
  EXPECT_FALSE(grid_->UpdateStyleData(style));  // no resource
  // A resource without batches has nothing to style.
  grid_->Update(nullptr);
  EXPECT_TRUE(grid_->UpdateStyleData(style));
  // With batches: not finished yet, then finished without data.
  Current(grid_.Get())->SetEmpty(false);
  // The update has only queued the resource, so its batches cannot be styled yet and the caller
  // has to come back.
  EXPECT_FALSE(grid_->UpdateStyleData(style));
  Current(grid_.Get())->SetState(vitrel::kTileNoData);
  EXPECT_TRUE(grid_->UpdateStyleData(style));
  EXPECT_TRUE(grid_->applied.empty());

  Current(grid_.Get())->SetState(vitrel::kTileComplete);
  Current(grid_.Get())->SetCopyFlag(true);
  EXPECT_TRUE(grid_->UpdateStyleData(style));
  ASSERT_EQ(grid_->applied.size(), 1u);
  // Zoom 11 loads level 10, which is the level of this grid, so the style level is the zoom
  // itself.
  EXPECT_EQ(grid_->applied[0].style_level, kZoom);
  EXPECT_EQ(grid_->applied[0].data_type, kDataType);
  EXPECT_TRUE(grid_->applied[0].supported_level);
  EXPECT_TRUE(grid_->applied[0].copy_flag);
  EXPECT_EQ(grid_->applied[0].key, grid_->GetGuid());
  EXPECT_EQ(grid_->GetAppliedStyleLevel(), kZoom);
  EXPECT_TRUE(grid_->UpdateStyleData(style));
  // The level already applied equals the wanted one and no state changed, so the second call
  // succeeds without applying anything.
  EXPECT_EQ(grid_->applied.size(), 1u);  // nothing changed
  // A changed style state forces another pass even though the level is the same.
  style.state_changed = true;
  EXPECT_TRUE(grid_->UpdateStyleData(style));
  EXPECT_EQ(grid_->applied.size(), 2u);

  // A grid of another level is styled at its level's highest zoom, every
  // time, and no longer counts as styled at its own level.
  const int32_t other_level = 12;
  // The current zoom of 11 calls for level 10, so a grid of level 12 is off level and takes its
  // style level from this table value instead.
  const int32_t max_style_level = maco::GetDataLevelMaxZoom(kDataType, other_level);
  ASSERT_GT(max_style_level, 0);
  SmartPtr<FakeGrid> other = MakeGrid(KeyAt(other_level));
  Complete(other.Get())->SetEmpty(false);
  maco::MapStyleParameter quiet;
  EXPECT_TRUE(other->UpdateStyleData(quiet));
  EXPECT_TRUE(other->UpdateStyleData(quiet));
  // Unlike the grid at its own level, this one applies styles on both calls, although nothing
  // changed between them.
  ASSERT_EQ(other->applied.size(), 2u);
  EXPECT_EQ(other->applied[1].style_level, max_style_level);
  EXPECT_FALSE(other->applied[1].supported_level);
  EXPECT_FALSE(other->IsStyleInSupportedLevel());
  EXPECT_EQ(other->GetAppliedStyleLevel(), max_style_level);
  EXPECT_EQ(other->GetStyleLevel(), max_style_level);

  // A key that carries a style level is drawn at that level's style.
  SmartPtr<FakeGrid> styled = MakeGrid(KeyAt(kDataLevel, 3, 4, 13));
  // The 13 in the key decides the style level here, not the current zoom of 11.
  EXPECT_EQ(styled->GetStyleLevel(), maco::GetDataLevelRange(kDataType, 13));
}

TEST_F(CommonGridTest, SetGuidStoresTheTileBoundsAndTouchDoesNotStamp) {
  maco::GridRect expected;
  ASSERT_TRUE(maco::GetGridKeyBounds(expected, KeyAt(kDataLevel), false));
  const maco::GridRect& bounds = grid_->GetBounds();
  EXPECT_EQ(bounds.left, expected.left);
  EXPECT_EQ(bounds.top, expected.top);
  EXPECT_EQ(bounds.right, expected.right);
  EXPECT_EQ(bounds.bottom, expected.bottom);
  EXPECT_EQ(grid_->GetKey(), grid_->GetGuid());
  // A value that no frame would stamp, so a write by Touch would show.
  grid_->SetTime(7);
  // Touch creates the missing resource and returns false because it is not complete.
  EXPECT_FALSE(grid_->Touch());
  EXPECT_EQ(grid_->GetTime(), 7);
  EXPECT_EQ(grid_->created, 1);
  // The fraction is dropped, not rounded: 11.7 lies within 11 to 11 and outside 12 to 20.
  grid_->SetLevelValue(11.7f);
  EXPECT_TRUE(grid_->IsLevelInRange(11, 11));
  EXPECT_FALSE(grid_->IsLevelInRange(12, 20));
}

TEST_F(CommonGridTest, ResourcesOutliveTheirGridWithoutALinkBack) {
  grid_->Touch();
  SmartPtr<CZvCommonGridResource> task_hold(grid_->GetCurrentResource());
  EXPECT_EQ(task_hold->GetGrid(), grid_.Get());
  // Destroys the grid while a task still holds its resource. The resource must have its link
  // cleared, or the task would follow a dangling pointer.
  grid_ = nullptr;
  EXPECT_EQ(task_hold->GetGrid(), nullptr);
}

TEST(CommonGridResourceTest, GuidKeyHashAndStateTimes) {
  SmartPtr<FakeResource> resource = vitrel::MakeSmart<FakeResource>();
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  EXPECT_TRUE(resource->IsEmpty());
  EXPECT_FALSE(resource->IsPending());
  EXPECT_EQ(resource->GetGuid(), CZvCommonGridResource::kNoGuid);

  SmartPtr<maco::TileSource> source = vitrel::MakeSmart<gridtest::TestSource>(nullptr, nullptr, kDataType);
  // Data type and style level are 0, so the mask that forms the guid takes nothing away and guid
  // and key are equal.
  SmartPtr<FakeGrid> a = vitrel::MakeSmart<FakeGrid>(source.Get(), maco::MakeGridKeyEx(1, 0, 0, 0, 0));
  resource->BindGrid(a.Get());
  EXPECT_EQ(resource->GetGuid(), maco::MakeGridKeyEx(1, 0, 0, 0, 0));
  // djb2 of "1000000000000" (level 1 at bit 48).
  uint32_t hash = 5381;
  // The hash runs over the key written as hexadecimal text, here a 1 followed by twelve zeros.
  // Unsigned arithmetic lets it wrap without undefined behaviour; the resource returns the same
  // bits as a signed number.
  for (const char* c = "1000000000000"; *c; ++c) hash = hash * 33 + static_cast<uint8_t>(*c);
  EXPECT_EQ(resource->GetKeyHash(), static_cast<int32_t>(hash));

  // Keys that differ only in style level share the hash; the data type
  // stays in the key (and in the hash) but not in the guid.
  auto hash_of = [&](uint64_t key) {
    SmartPtr<FakeGrid> grid = vitrel::MakeSmart<FakeGrid>(source.Get(), key);
    SmartPtr<FakeResource> r = vitrel::MakeSmart<FakeResource>();
    r->BindGrid(grid.Get());
    // The guid is the key with the bits outside the mask removed, so both the style level and the
    // data type are gone.
    EXPECT_EQ(r->GetGuid(), key & qtk::kBareGridKeyMask);
    return r->GetKeyHash();
  };
  EXPECT_EQ(hash_of(KeyAt(10, 5, 6, 0)), hash_of(KeyAt(10, 5, 6, 14)));
  EXPECT_NE(hash_of(KeyAt(10, 5, 6, 0)), hash_of(KeyAt(10, 6, 6, 0)));

  // State times: none without timing; with timing 5, 7 and 9 (which adds
  // the two queue times).
  commongridtest::g_now_ms = 500;
  // Constructed at 500. That time is noted even though timing is off, which is why the next size
  // check finds one entry.
  SmartPtr<FakeResource> timed = vitrel::MakeSmart<FakeResource>();
  commongridtest::g_now_ms = 650;
  timed->SetState(vitrel::kTileComplete);
  EXPECT_EQ(timed->GetStateTimes().size(), 1u);
  // Switching timing on does not add the completion that already happened at 650.
  timed->SetTimingEnabled(true);
  timed->SetTimesBeforeQueues(7, 9);
  // These states leave no entry, even with timing on. The queue times are not written at states 1
  // and 4 either, but only at completion.
  for (int32_t state : {1, 2, 3, 4, 6, 8, 10}) timed->SetState(state);
  EXPECT_EQ(timed->GetStateTimes().size(), 1u);
  timed->SetState(vitrel::kTileComplete);
  // The clock still reads 650, so completion took 650 - 500 = 150. The queue times 7 and 9 are
  // filed under states 1 and 4.
  const std::unordered_map<int32_t, int64_t> expected = {{0, 500}, {1, 7}, {4, 9}, {9, 150}};
  EXPECT_EQ(timed->GetStateTimes(), expected);
  EXPECT_EQ(timed->GetState(), vitrel::kTileComplete);
  // Without a construction time nothing is noted.
  timed->ClearStateTimes();
  // Clearing removed entry 0, so there is no base to measure from. The state itself must change
  // all the same.
  timed->SetState(vitrel::kTileExpanded);
  EXPECT_TRUE(timed->GetStateTimes().empty());
  EXPECT_EQ(timed->GetState(), vitrel::kTileExpanded);
}

// A style source that knows a single style and counts the lookups, so a test can tell a cached
// answer from a new one.
class CountingStyleComponent : public maco::StyleRecordComponent {
 public:
  vitrel::SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t style_id) override {
    // Counted before the style is checked, so that misses count as well.
    ++asked;
    if (style_id != kKnownStyle) return nullptr;
    return record;
  }
  static constexpr int32_t kKnownStyle = 30101;
  // One shared object, which lets tests recognise the answer by its pointer.
  vitrel::SmartPtr<maco::StyleRecord> record = vitrel::MakeSmart<maco::StyleRecord>();
  int32_t asked = 0;
};

TEST(CommonGridResourceTest, StyleRecordsAreFetchedOnceAndCachedPerCopy) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<FakeResource> resource = vitrel::MakeSmart<FakeResource>();
  const int32_t known = CountingStyleComponent::kKnownStyle;
  // No component: nothing.
  EXPECT_EQ(resource->GetStyleRecord(&fw, 0, known), nullptr);
  SmartPtr<CountingStyleComponent> component = vitrel::MakeSmart<CountingStyleComponent>();
  ASSERT_TRUE(vitrel::ServiceTable(&fw).Add(maco::kStyleRecordComponentKey, component.Get()));

  EXPECT_EQ(resource->GetStyleRecord(&fw, -1, known), nullptr);
  EXPECT_EQ(resource->GetStyleRecord(&fw, CZvCommonGridResource::kMaxCopies, known), nullptr);
  // A copy index of -1 or kMaxCopies is out of range and turned down before the component is
  // asked.
  EXPECT_EQ(component->asked, 0);
  EXPECT_EQ(resource->GetStyleRecord(&fw, 2, known), component->record);
  // The caches are indexed by copy, so using copy 2 first makes room for the copies 0, 1 and 2.
  EXPECT_EQ(resource->GetCopyStyleCacheCount(), 3u);
  EXPECT_EQ(resource->GetStyleRecord(&fw, 2, known), component->record);
  EXPECT_EQ(component->asked, 1);
  EXPECT_EQ(resource->GetStyleRecord(&fw, 0, known), component->record);  // each copy has its cache
  EXPECT_EQ(component->asked, 2);
  EXPECT_EQ(resource->GetStyleRecord(&fw, 0, known + 1), nullptr);
  EXPECT_EQ(resource->GetStyleRecord(&fw, 0, known + 1), nullptr);  // misses are asked again
  // Two lookups for the hits on copies 2 and 0, plus two for the same unknown style.
  EXPECT_EQ(component->asked, 4);
  // The misses left no entry behind, so a style that appears later can still be found.
  EXPECT_EQ(resource->GetCopyStyleCache(0).size(), 1u);
}

TEST_F(CommonGridTest, GridPredicates) {
  // Data-update predicate: grids of the key whose tiles are under way or empty.
  const uint64_t plain_key = KeyAt(kDataLevel) & qtk::kGridKeyStyleFreeMask;
  const struct {
    int32_t state;
    // The states listed from 2 to 7 are selected, as is 10. A tile in state 0 or 1 is left out,
    // and so is a complete one in state 9.
    bool selected;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {7, true}, {9, false}, {10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    // The grid's key carries style level 12 while the key it is compared with has none, so a match
    // shows that the style level is ignored.
    SmartPtr<FakeGrid> grid = MakeGrid(KeyAt(kDataLevel, 3, 4, 12));
    EXPECT_FALSE(CommonFunc::IsEqualNoStyleKey(grid.Get(), plain_key));  // no resource
    grid->Touch();
    grid->GetCurrentResource()->SetState(c.state);
    EXPECT_EQ(CommonFunc::IsEqualNoStyleKey(grid.Get(), plain_key), c.selected);
    EXPECT_FALSE(CommonFunc::IsEqualNoStyleKey(grid.Get(), KeyAt(kDataLevel, 4, 4)));
    // The comparison is strict: state 4 is not above 4.
    EXPECT_EQ(CommonFunc::IsStateAbove(grid.Get(), 4), c.state > 4);
  }
  // Any state number would be above -1, so the false comes from the absence of a resource.
  EXPECT_FALSE(CommonFunc::IsStateAbove(grid_.Get(), -1));  // no resource yet

  SmartPtr<FakeGrid> styled = MakeGrid(KeyAt(kDataLevel, 3, 4, 12));
  // Both ends of the range belong to it.
  EXPECT_TRUE(CommonFunc::IsStyleLevelInRange(styled.Get(), {12, 12}));
  EXPECT_TRUE(CommonFunc::IsStyleLevelInRange(styled.Get(), {3, 20}));
  EXPECT_FALSE(CommonFunc::IsStyleLevelInRange(styled.Get(), {13, 20}));

  // The local-store test asks for the wrapped tile of the given type.
  datafake::FakeLinks links;
  // The fake store answers the one read with status 0, which the predicate takes as data being
  // present.
  links.map.statuses = {0};
  DataAccessMgr data(&links);
  SmartPtr<FakeGrid> west = MakeGrid(KeyAt(kDataLevel, -1, 4, 12));
  EXPECT_TRUE(CommonFunc::HasLocalData(west.Get(), {&data, 41}));
  ASSERT_EQ(links.map.reads.size(), 1u);
  // The x of -1 wraps to 1024 - 1 = 1023 at level 10, and the style level of 12 is gone from the
  // key that is asked for.
  EXPECT_EQ(links.map.reads[0].datakeys,
            std::vector<uint64_t>{maco::MakeGridKey(kDataLevel, (1 << kDataLevel) - 1, 4)});
  // The type asked for is the 41 given to the predicate, translated for the store, and not the
  // grid's own type of 2.
  EXPECT_EQ(links.map.reads[0].dataType, DataAccessMgr::ToSDDataType(41));
  // Without a data access manager the answer is no, and no read is made.
  EXPECT_FALSE(CommonFunc::HasLocalData(west.Get(), {nullptr, 41}));

  EXPECT_TRUE(CommonFunc::MarkGridStale(grid_.Get(), false));
  EXPECT_EQ(grid_->GetDataTime(), CZvCommonGrid::kStaleDataTime);
}

// Keeps the arguments of both update calls, so a test can see which of them ran, how often and
// with what zoom.
class RecordingTask : public maco::LayoutTask {
 public:
  void UpdateLayout(bool flag, float zoom) override {
    layout_flags.push_back(flag);
    zooms.push_back(zoom);
  }
  void UpdateIdle(float zoom) override { idle_zooms.push_back(zoom); }
  std::vector<bool> layout_flags;
  std::vector<float> zooms;
  std::vector<float> idle_zooms;
};

TEST_F(CommonGridTest, LayoutTasksRunUpToTheFirstNullEntry) {
  // The zoom and the flag handed to the tasks come from the state machine, not from the caller of
  // the update.
  states()->SetFloat(maco::kFloatStateLayoutTaskZoom, 14.5f);
  states()->SetBool(maco::kBoolStateLayoutTaskFlag, true);
  RecordingTask idle;
  RecordingTask busy;
  RecordingTask after_end;
  idle.SetFlag(true);
  busy.SetFlag(true);
  busy.SetBusy(1);
  // The null entry ends the list, so the task behind it must not be touched even though it is
  // valid.
  maco::UpdateLayoutTasks({&idle, &busy, nullptr, &after_end}, &fw_);
  EXPECT_EQ(idle.layout_flags, std::vector<bool>{true});
  EXPECT_EQ(idle.zooms, std::vector<float>{14.5f});
  // A task that is not busy gets the idle update in addition to the layout update, with the same
  // zoom.
  EXPECT_EQ(idle.idle_zooms, std::vector<float>{14.5f});
  EXPECT_FALSE(idle.GetFlag());
  EXPECT_EQ(busy.zooms.size(), 1u);
  // A busy task still gets its layout update but no idle one. Its own flag is cleared all the
  // same.
  EXPECT_TRUE(busy.idle_zooms.empty());
  EXPECT_FALSE(busy.GetFlag());
  EXPECT_TRUE(after_end.zooms.empty());
}

}  // namespace
