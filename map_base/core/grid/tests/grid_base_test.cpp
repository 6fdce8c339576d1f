/*
 * Exercises a grid on a single thread against a real framework, a loader that records requests and
 * a test source that joins the two. A touch stamps the grid with the frame time and creates its
 * resource; from then on the resource's state decides whether an update requests data, commits the
 * resource or leaves it alone. Tests set that state by hand instead of loading tiles. The
 * remaining checks cover the expiry arithmetic, binding of data records, waiting in a data cache,
 * and the reference counts that block expiry.
 */
#include "map_base/core/grid/grid_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map_base/core/grid/grid_data_base.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/pending_request_table.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/resource_state.h"

namespace {

using gridtest::RecordingLoader;
using gridtest::TestGrid;
using gridtest::TestResource;
using vitrel::SmartPtr;

constexpr int64_t kT = 7000000;
constexpr int32_t kDataType = 5;

class GridBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    // Touch stamps grids from this frame time, so fixing it makes the stamps predictable.
    fw_.GetFrameRecord().logic_begin_ms = kT;
    loader_ = vitrel::MakeSmart<RecordingLoader>(kDataType);
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&fw_, loader_.Get(), kDataType);
    grid_ = vitrel::MakeSmart<TestGrid>(source_.Get(), 42);
  }

  // Touches the grid so that it has a resource, and returns it.
  vitrel::GraphicsResource* Resource() {
    grid_->Touch();
    // The handle returned by GetResource ends with this statement, so the raw pointer stays valid
    // only as long as the grid keeps its own reference.
    return grid_->GetResource().Get();
  }

  // Declared first so that it is destroyed last: the source is built on a raw pointer to this
  // framework, and the handles below must be released before it goes.
  vitrel::Framework fw_;
  SmartPtr<RecordingLoader> loader_;
  SmartPtr<maco::TileSource> source_;
  SmartPtr<TestGrid> grid_;
};

// The expiry rule of nodes and resources: (now - stamp) x factor > lifetime.
TEST(ExpiryRuleTest, ExpiresStrictlyPastTheScaledLifetime) {
  struct Case {
    int64_t elapsed;
    float factor;
    bool expired;
  };
  // With the default lifetime of 1000 ms, 500 ms at factor 2 gives exactly 1000 and is still
  // alive, while 501 ms gives 1002 and has expired. The negative case is a stamp that lies ahead
  // of the current time, which must not count as expired.
  const Case cases[] = {
      {1000, 1.0f, false}, {1001, 1.0f, true}, {500, 2.0f, false}, {501, 2.0f, true}, {-5, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elapsed << " ms at factor " << c.factor);
    SmartPtr<CZvGridDataBase> node = vitrel::MakeSmart<CZvGridDataBase>();
    node->SetTime(kT);
    EXPECT_EQ(node->IsExpired(kT + c.elapsed, c.factor), c.expired);
    SmartPtr<TestResource> resource = vitrel::MakeSmart<TestResource>();
    resource->SetLastUseTime(kT);
    EXPECT_EQ(resource->IsExpired(kT + c.elapsed, c.factor), c.expired);
  }
}

TEST(ResourceNodeTest, StartsWithTheDefaults) {
  SmartPtr<CZvGridDataBase> node = vitrel::MakeSmart<CZvGridDataBase>();
  EXPECT_EQ(node->GetGuid(), vitrel::ResourceNode::kNoGuid);
  EXPECT_EQ(node->GetLifetime(), vitrel::ResourceNode::kDefaultLifetimeMs);
  EXPECT_EQ(node->GetResource(), nullptr);
  EXPECT_FALSE(node->IsReady());
  EXPECT_EQ(node->GetDataType(), CZvGridDataBase::kDataTypeUnset);
}

TEST(GridDataBaseTest, BindStoresTheCallersBytesAndRefusesBadSizes) {
  static const uint8_t kBytes[] = {1, 2, 3};
  SmartPtr<CZvGridDataBase> record = vitrel::MakeSmart<CZvGridDataBase>();
  EXPECT_TRUE(record->Bind(kBytes, 3));
  // Compares addresses, not contents: the record points at the caller's buffer, so that buffer has
  // to outlive the binding.
  EXPECT_EQ(record->GetData(), kBytes);
  EXPECT_EQ(record->GetDataSize(), 3);
  EXPECT_FALSE(record->Bind(kBytes, -1));
  EXPECT_FALSE(record->Bind(nullptr, 4));
  // The two refused calls must leave the earlier binding untouched.
  EXPECT_EQ(record->GetData(), kBytes);
  EXPECT_EQ(record->GetDataSize(), 3);
  // A null pointer is accepted only together with size 0, and this empties the record.
  EXPECT_TRUE(record->Bind(nullptr, 0));
  EXPECT_EQ(record->GetData(), nullptr);
}

TEST_F(GridBaseTest, TouchCreatesTheResourceOnceAndReportsCompletion) {
  // Moves the stamp away from the frame time, so that the kT read below can only come from Touch.
  grid_->SetTime(0);
  EXPECT_FALSE(grid_->Touch());
  EXPECT_EQ(grid_->GetTime(), kT);
  EXPECT_EQ(grid_->created, 1);
  SmartPtr<vitrel::GraphicsResource> resource = grid_->GetResource();
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  // The resource exists by now but is not complete, so Touch still answers false; its result tells
  // completion, not existence.
  EXPECT_FALSE(grid_->Touch());
  EXPECT_EQ(grid_->GetCompleteResource(), nullptr);
  resource->SetState(vitrel::kTileComplete);
  EXPECT_TRUE(grid_->Touch());
  EXPECT_EQ(grid_->created, 1);
  EXPECT_EQ(grid_->GetCompleteResource(), resource.Get());
  EXPECT_TRUE(grid_->IsReady());
  // A grid queued for release is no longer ready.
  ASSERT_TRUE(fw_.GetReclaimList()->AddOnce(grid_.Get()));
  EXPECT_FALSE(grid_->IsReady());

  std::vector<SmartPtr<vitrel::GraphicsResource>> collected;
  // Collecting still succeeds for a queued grid: it goes by the resource's completeness, whereas
  // IsReady also looks at the queueing.
  grid_->CollectIfComplete(&collected);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].Get(), resource.Get());
}

TEST_F(GridBaseTest, UpdateRequestsInStatesZeroAndThreeAndCommitsInSeven) {
  struct Case {
    int32_t state;
    size_t requests;
    int32_t after;  // state after one update
  };
  // Only the two "needs" states send a request, and they keep their state afterwards; only the
  // expanded state moves on, to the creation queue.
  const Case cases[] = {
      {vitrel::kTileNeedsData, 1, vitrel::kTileNeedsData},
      {vitrel::kTileNeedsOnline, 1, vitrel::kTileNeedsOnline},
      {vitrel::kTileExpanded, 0, vitrel::kTileQueuedForCreation},
      {vitrel::kTileQueuedLocal, 0, vitrel::kTileQueuedLocal},
      {vitrel::kTileConsumed, 0, vitrel::kTileConsumed},
      {vitrel::kTileRequested, 0, vitrel::kTileRequested},
      {vitrel::kTileExpansionEntrusted, 0, vitrel::kTileExpansionEntrusted},
      {vitrel::kTileHeldByExpansion, 0, vitrel::kTileHeldByExpansion},
      {vitrel::kTileQueuedForCreation, 0, vitrel::kTileQueuedForCreation},
      {vitrel::kTileComplete, 0, vitrel::kTileComplete},
      {vitrel::kTileNoData, 0, vitrel::kTileNoData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    // A new grid for each case keeps the state and references of one case out of the next.
    SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source_.Get(), 1);
    grid->Touch();
    SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
    resource->SetState(c.state);
    // The loader is shared by all cases, so earlier requests would spoil the count.
    loader_->requested.clear();
    // Zeroed so that a nonzero value after the update proves a commit in this very case.
    fw_.GetFrameRecord().last_commit_ms = 0;
    // Taken while the local handle exists, so the baseline already includes it and only a commit
    // can add one.
    const int32_t refs_before = resource->GetRefCount();

    grid->Update(nullptr);
    EXPECT_EQ(loader_->requested.size(), c.requests);
    if (c.requests) {
      EXPECT_EQ(loader_->requested[0], resource.Get());
    }
    EXPECT_EQ(resource->GetState(), c.after);
    const bool committed = c.state == vitrel::kTileExpanded;
    // The queue holds one reference per commit.
    EXPECT_EQ(resource->GetRefCount(), refs_before + (committed ? 1 : 0));
    EXPECT_EQ(fw_.GetFrameRecord().last_commit_ms.load() != 0, committed);
    // A committed resource is not committed again by the next update.
    grid->Update(nullptr);
    // The first commit left the resource queued for creation, a state that Update ignores, so the
    // count stays at one above the baseline instead of rising to two.
    EXPECT_EQ(resource->GetRefCount(), refs_before + (committed ? 1 : 0));
  }
}

TEST_F(GridBaseTest, UpdateWithoutResourceOrLoaderDoesNothing) {
  grid_->Update(nullptr);  // no resource yet
  EXPECT_TRUE(loader_->requested.empty());
  SmartPtr<maco::TileSource> bare = vitrel::MakeSmart<gridtest::TestSource>(&fw_, nullptr, kDataType);
  SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(bare.Get(), 2);
  // Gives the grid a resource in the state that would normally trigger a request, so the missing
  // loader is all that prevents one.
  grid->Touch();
  grid->Update(nullptr);
  EXPECT_EQ(grid->GetResource()->GetState(), vitrel::kTileNeedsData);
}

TEST_F(GridBaseTest, RequestFromCacheWaitsInTheDataCacheOfTheSourcesType) {
  vitrel::GraphicsResource* resource = Resource();
  // The cache files pending requests under the masked key, so the resource's full key can't be
  // used for the look-up below.
  const uint64_t key = resource->GetKey() & maco::kBareGridKeyMask;
  // No data cache of the source's type yet (only one of another type).
  SmartPtr<maco::HttpDataObserver> other =
      vitrel::MakeSmart<maco::HttpDataObserver>(kDataType + 1, loader_.Get(), &fw_);
  ASSERT_TRUE(loader_->AddProvider(kDataType + 1, other.Get()));
  // True means that no cache took the request and the resource's state is unchanged; false means
  // that it now waits in a cache.
  EXPECT_TRUE(grid_->RequestFromCache(false, resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);

  SmartPtr<maco::HttpDataObserver> cache = vitrel::MakeSmart<maco::HttpDataObserver>(kDataType, loader_.Get(), &fw_);
  ASSERT_TRUE(loader_->AddProvider(kDataType, cache.Get()));
  // With true as first argument the request bypasses even a cache of the matching type, hence no
  // entry.
  EXPECT_TRUE(grid_->RequestFromCache(true, resource));
  EXPECT_EQ(cache->GetPendingRequests()->GetEntryCount(), 0u);
  EXPECT_FALSE(grid_->RequestFromCache(false, resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsOnline);
  EXPECT_EQ(cache->GetPendingRequests()->GetEntryState(key), maco::kPendingRegistered);
  EXPECT_EQ(other->GetPendingRequests()->GetEntryCount(), 0u);

  SmartPtr<maco::TileSource> bare = vitrel::MakeSmart<gridtest::TestSource>(&fw_, nullptr, kDataType);
  SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(bare.Get(), 2);
  // The successful call above moved the state on; resetting it lets the last check show that a
  // source without a loader changes nothing.
  resource->SetState(vitrel::kTileNeedsData);
  EXPECT_TRUE(grid->RequestFromCache(false, resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

TEST_F(GridBaseTest, AGridExpiresOnlyWhileItsOwnerAloneHoldsItAndItsResource) {
  // One millisecond past the lifetime. At `expired - 1` the elapsed time equals the lifetime,
  // which is not yet enough.
  const int64_t expired = kT + vitrel::ResourceNode::kDefaultLifetimeMs + 1;
  grid_->SetTime(kT);
  EXPECT_TRUE(grid_->IsExpired(expired, 1.0f));
  EXPECT_FALSE(grid_->IsExpired(expired - 1, 1.0f));
  {
    // A second handle on the grid blocks expiry however old the stamp is.
    SmartPtr<TestGrid> second = grid_;
    EXPECT_FALSE(grid_->IsExpired(expired + 1000000, 1.0f));
  }
  // Creates the resource without adding a holder, since the returned raw pointer carries no
  // reference.
  Resource();
  grid_->SetTime(kT);
  {
    // Here the grid itself has a single holder; the extra reference to its resource alone is
    // enough to keep it. Once this handle goes, the same time and factor expire the grid.
    SmartPtr<vitrel::GraphicsResource> task_hold = grid_->GetResource();
    EXPECT_FALSE(grid_->IsExpired(expired, 1.0f));
  }
  EXPECT_TRUE(grid_->IsExpired(expired, 1.0f));
}

}  // namespace
