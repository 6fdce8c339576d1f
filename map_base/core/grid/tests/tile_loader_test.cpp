/*
 * Drives a tile loader with a recording local provider and a data cache whose answer the test
 * picks. RequestData moves a resource that needs data into the local or the online queue,
 * LoadRequests hands each queue to its provider, and the resource's state then tells where it
 * ended up. Reference counts are checked as closely as states, because queues and provider slots
 * hold references they must give back. The fixture wires one loader for simple cases, and tests
 * that need other wiring build their own. The last test covers the function that builds a loader
 * from a plan.
 */
#include "map_base/core/grid/tile_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/key_list.h"
#include "render/framework/resource_state.h"

namespace {

using gridtest::TestResource;
using vitrel::SmartPtr;

// The loader's own data type. Tests write kType + n for caches that must not count as the loader's
// own.
constexpr int32_t kType = 3;

// A local provider that records the arrays it is given, and can play busy.
class FakeLocalProvider : public maco::LocalDataProvider {
 public:
  explicit FakeLocalProvider(maco::TileLoader* loader) : maco::LocalDataProvider(kType, loader, nullptr) {}
  // Stores one batch per call, in queue order, so loads.size() counts the hand-overs and each
  // entry shows how resources were grouped. The pointers are raw and take no reference, so the
  // reference checks are not disturbed; the test itself has to keep the resources alive. States
  // are left alone as well.
  bool Load(vitrel::LoadParameter* parameter) override {
    std::vector<vitrel::GraphicsResource*> batch;
    parameter->GetRequests()->ForEach([&batch](vitrel::GraphicsResource* r) { batch.push_back(r); });
    loads.push_back(batch);
    return true;
  }
  // Makes the base's busy mark available to a test, so that LoadRequests can meet an occupied
  // provider although no load is running.
  void PlayBusy() { MarkBusy(); }
  std::vector<std::vector<vitrel::GraphicsResource*>> loads;
};

// A data cache whose Load answer is set by the test.
class FakeCache : public maco::HttpDataObserver {
 public:
  explicit FakeCache(int32_t type = kType) : maco::HttpDataObserver(type, nullptr, nullptr) {}
  // Counts before it answers, so a refused batch still shows up in loaded. That is how a refusal
  // can be told from a cache that was not asked at all.
  bool Load(vitrel::LoadParameter* parameter) override {
    loaded += parameter->GetRequests()->Count();
    return accept;
  }
  // The base must still run after the count; otherwise the test would see the call but not a real
  // provider shutdown.
  void Shutdown() override {
    ++shutdowns;
    maco::HttpDataObserver::Shutdown();
  }
  bool accept = true;
  size_t loaded = 0;
  int shutdowns = 0;
};

// Builds a resource directly in the given state, skipping the transitions that normally lead
// there. SetKey takes the 64-bit key as two halves, low one first: key 5 becomes (5, 0).
SmartPtr<TestResource> ResourceIn(int32_t state, uint64_t key = 0) {
  SmartPtr<TestResource> resource = vitrel::MakeSmart<TestResource>();
  resource->SetKey(static_cast<int32_t>(key & 0xFFFFFFFFu), static_cast<int32_t>(key >> 32));
  resource->SetState(state);
  return resource;
}

// The fixture keeps its own reference to the provider and the cache, so both can still be examined
// after the loader has let them go. It is also why a count of kRefCountBias + 1 means "held by the
// test and by the loader".
class TileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader comes first because the local provider is constructed with a pointer to it.
    loader_ = vitrel::MakeSmart<maco::TileLoader>(kType);
    local_ = vitrel::MakeSmart<FakeLocalProvider>(loader_.Get());
    cache_ = vitrel::MakeSmart<FakeCache>();
    loader_->AddLocalProvider(local_.Get());
    ASSERT_TRUE(loader_->AddProvider(cache_.Get()));
  }

  SmartPtr<maco::TileLoader> loader_;
  SmartPtr<FakeLocalProvider> local_;
  SmartPtr<FakeCache> cache_;
};

TEST_F(TileLoaderTest, RequestDataQueuesOnlyStatesZeroAndThree) {
  // For each starting state: the state after RequestData and how many entries each queue gained.
  // Only the two "needs" states move; the others stay put, so a resource already on its way or
  // finished is not queued a second time.
  struct Case {
    int32_t state;
    int32_t after;
    size_t local;
    size_t online;
  };
  const Case cases[] = {
      {vitrel::kTileNeedsData, vitrel::kTileQueuedLocal, 1, 0},
      {vitrel::kTileNeedsOnline, vitrel::kTileRequested, 0, 1},
      {vitrel::kTileQueuedLocal, vitrel::kTileQueuedLocal, 0, 0},
      {vitrel::kTileConsumed, vitrel::kTileConsumed, 0, 0},
      {vitrel::kTileRequested, vitrel::kTileRequested, 0, 0},
      {vitrel::kTileExpansionEntrusted, vitrel::kTileExpansionEntrusted, 0, 0},
      {vitrel::kTileExpanded, vitrel::kTileExpanded, 0, 0},
      {vitrel::kTileComplete, vitrel::kTileComplete, 0, 0},
      {vitrel::kTileNoData, vitrel::kTileNoData, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // A new loader for each row keeps the queue counts at 0 or 1; on a shared loader they would
    // add up from row to row.
    SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kType);
    SmartPtr<TestResource> resource = ResourceIn(c.state);
    loader->RequestData(resource.Get());
    EXPECT_EQ(c.after, resource->GetState());
    EXPECT_EQ(c.local, loader->GetLocalQueuedCount());
    EXPECT_EQ(c.online, loader->GetOnlineQueuedCount());
    // A queue holds one reference to its entry. The test's own reference alone reads
    // kRefCountBias, so a queued resource shows one more and an ignored one shows no change.
    EXPECT_EQ(vitrel::kRefCountBias + static_cast<int32_t>(c.local + c.online), resource->GetRefCount());
  }
  // A null request has to be ignored; the check is simply that the call returns.
  loader_->RequestData(nullptr);
  // The base loader's request reaches RequestData.
  SmartPtr<TestResource> resource = ResourceIn(vitrel::kTileNeedsData);
  static_cast<vitrel::Loader*>(loader_.Get())->RequestResource(resource.Get());
  EXPECT_EQ(vitrel::kTileQueuedLocal, resource->GetState());
}

TEST_F(TileLoaderTest, LoadRequestsHandsTheQueuesOverAndEmptiesThem) {
  SmartPtr<TestResource> a = ResourceIn(vitrel::kTileNeedsData);
  SmartPtr<TestResource> b = ResourceIn(vitrel::kTileNeedsData);
  SmartPtr<TestResource> online = ResourceIn(vitrel::kTileNeedsOnline);
  loader_->RequestData(a.Get());
  loader_->RequestData(b.Get());
  loader_->RequestData(online.Get());

  vitrel::LoadParameter parameter;
  EXPECT_TRUE(loader_->LoadRequests(&parameter));
  ASSERT_EQ(1u, local_->loads.size());
  // Within one local load the order of the requests is kept: a was requested before b.
  EXPECT_EQ((std::vector<vitrel::GraphicsResource*>{a.Get(), b.Get()}), local_->loads[0]);
  EXPECT_EQ(1u, cache_->loaded);
  // An accepted online request keeps the state RequestData gave it; a refused one would be set
  // back.
  EXPECT_EQ(vitrel::kTileRequested, online->GetState());
  EXPECT_EQ(0u, loader_->GetLocalQueuedCount());
  EXPECT_EQ(0u, loader_->GetOnlineQueuedCount());
  // The parameter carries the requests only during the hand-over. It is empty again afterwards, so
  // the same object can serve the second call below.
  EXPECT_EQ(nullptr, parameter.GetRequests());
  // The queues let their references go.
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, online->GetRefCount());

  // Nothing queued: nothing handed over.
  EXPECT_TRUE(loader_->LoadRequests(&parameter));
  // The size staying at 1 shows that Load is not even called for an empty queue; a call with an
  // empty batch would have been recorded too.
  EXPECT_EQ(1u, local_->loads.size());
  EXPECT_EQ(1u, cache_->loaded);
}

// With a resource type function, resources of different data types form
// separate local loads and wait in the data cache of their own type.
TEST_F(TileLoaderTest, ResourceTypesSplitTheQueuesWhenTheLoaderGroupsByThem) {
  constexpr int32_t kOtherType = kType + 1;
  SmartPtr<FakeCache> other_cache = vitrel::MakeSmart<FakeCache>(kOtherType);
  ASSERT_TRUE(loader_->AddProvider(kOtherType, other_cache.Get()));
  SmartPtr<TestResource> a = ResourceIn(vitrel::kTileNeedsData, 1);
  SmartPtr<TestResource> b = ResourceIn(vitrel::kTileNeedsData, 2);
  SmartPtr<TestResource> c = ResourceIn(vitrel::kTileNeedsData, 3);
  // Shares key 2 with b but is a separate resource, and its state sends it to the online queue
  // instead of the local one.
  SmartPtr<TestResource> online = ResourceIn(vitrel::kTileNeedsOnline, 2);
  // Captures the smart pointers by reference, so b and online must outlive the loader's use of
  // this function. Both are assigned to the other type, while a and c stay with the loader's own.
  loader_->SetResourceTypeFunction([&b, &online](vitrel::GraphicsResource* resource) {
    return resource == b.Get() || resource == online.Get() ? kOtherType : kType;
  });
  EXPECT_TRUE(loader_->GroupsByResourceType());
  for (TestResource* resource : {a.Get(), b.Get(), c.Get(), online.Get()}) loader_->RequestData(resource);
  vitrel::LoadParameter parameter;
  EXPECT_TRUE(loader_->LoadRequests(&parameter));
  ASSERT_EQ(2u, local_->loads.size());
  std::vector<std::vector<vitrel::GraphicsResource*>> loads = local_->loads;
  // The test does not rely on the order in which the groups are loaded, so it sorts a copy by
  // size, larger first: {a, c} has two entries, {b} one. This works only because the sizes differ.
  // Inside a group the request order still counts, so a stands before c although b was requested
  // between them.
  std::sort(loads.begin(), loads.end(), [](const auto& x, const auto& y) { return x.size() > y.size(); });
  EXPECT_EQ((std::vector<vitrel::GraphicsResource*>{a.Get(), c.Get()}), loads[0]);
  EXPECT_EQ((std::vector<vitrel::GraphicsResource*>{b.Get()}), loads[1]);
  // The online resource has the other type, so the loader's own cache gets nothing and the other
  // cache gets one request.
  EXPECT_EQ(0u, cache_->loaded);
  EXPECT_EQ(1u, other_cache->loaded);
}

TEST_F(TileLoaderTest, OnlineWaitsBounceToThreeWhenBusyRefusedOrWithoutDataCache) {
  // Three ways in which an online wait fails to be taken: the local provider is busy, the cache
  // answers false, or there is no cache of the loader's own type.
  enum Setup { kBusy, kRefused, kNoCache };
  for (Setup setup : {kBusy, kRefused, kNoCache}) {
    SCOPED_TRACE(setup);
    SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kType);
    SmartPtr<FakeLocalProvider> local = vitrel::MakeSmart<FakeLocalProvider>(loader.Get());
    SmartPtr<FakeCache> cache = vitrel::MakeSmart<FakeCache>();
    loader->AddLocalProvider(local.Get());
    if (setup == kBusy) local->PlayBusy();
    if (setup == kRefused) cache->accept = false;
    if (setup != kNoCache) {
      ASSERT_TRUE(loader->AddProvider(cache.Get()));
    } else {
      // A cache of another data type is not the loader's own.
      ASSERT_TRUE(loader->AddProvider(kType + 1, cache.Get()));
    }
    SmartPtr<TestResource> first = ResourceIn(vitrel::kTileNeedsOnline);
    SmartPtr<TestResource> second = ResourceIn(vitrel::kTileNeedsOnline);
    loader->RequestData(first.Get());
    loader->RequestData(second.Get());
    // RequestData marks the resource as requested before any cache has been asked. LoadRequests
    // therefore has to set the state back when no cache takes it, or the resource would look
    // requested with nobody fetching it.
    ASSERT_EQ(vitrel::kTileRequested, first->GetState());

    vitrel::LoadParameter parameter;
    // The answer is true although nothing was taken; the failure shows only in the states of the
    // resources.
    EXPECT_TRUE(loader->LoadRequests(&parameter));
    EXPECT_EQ(vitrel::kTileNeedsOnline, first->GetState());
    EXPECT_EQ(vitrel::kTileNeedsOnline, second->GetState());
    EXPECT_EQ(0u, loader->GetOnlineQueuedCount());
    // Only the refusing cache was offered the batch, with both resources in it. With a busy
    // provider the cache is not asked, and a cache of another type is passed over, so both leave
    // 0.
    EXPECT_EQ(setup == kRefused ? 2u : 0u, cache->loaded);

    // The grid's next update queues it again.
    loader->RequestData(first.Get());
    EXPECT_EQ(vitrel::kTileRequested, first->GetState());
  }
}

TEST_F(TileLoaderTest, WithoutLocalProviderTheLocalQueueIsDroppedSafely) {
  SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kType);
  SmartPtr<TestResource> resource = ResourceIn(vitrel::kTileNeedsData);
  loader->RequestData(resource.Get());
  // The parameter is null as well: with no provider to hand anything to, the loader manages
  // without one.
  EXPECT_TRUE(loader->LoadRequests(nullptr));
  // The local queue gives up its reference but leaves the state alone, unlike online waits, which
  // go back to needing online data.
  EXPECT_EQ(vitrel::kTileQueuedLocal, resource->GetState());
  EXPECT_EQ(0u, loader->GetLocalQueuedCount());
  EXPECT_EQ(vitrel::kRefCountBias, resource->GetRefCount());
}

TEST_F(TileLoaderTest, FirstDataCacheOfATypeWinsAndLookUpsTakeNoReference) {
  SmartPtr<FakeCache> second = vitrel::MakeSmart<FakeCache>();
  EXPECT_FALSE(loader_->AddProvider(second.Get()));
  EXPECT_FALSE(loader_->AddProvider(kType, second.Get()));
  EXPECT_FALSE(loader_->AddProvider(nullptr));
  // A refused cache gains no reference, so the caller remains its only holder.
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
  EXPECT_EQ(cache_.Get(), loader_->GetDataCache());
  EXPECT_EQ(cache_.Get(), loader_->GetDataCache(kType));
  EXPECT_EQ(nullptr, loader_->GetDataCache(kType + 1));
  // One reference is the test's and one the loader's; the look-ups above returned plain pointers
  // and added none.
  EXPECT_EQ(vitrel::kRefCountBias + 1, cache_->GetRefCount());

  // A local provider replaced lets the previous one go.
  SmartPtr<FakeLocalProvider> other = vitrel::MakeSmart<FakeLocalProvider>(loader_.Get());
  // The rule differs from that for data caches: there the first one of a type stays, here the
  // latest local provider replaces the earlier one.
  loader_->AddLocalProvider(other.Get());
  EXPECT_EQ(vitrel::kRefCountBias, local_->GetRefCount());
  EXPECT_EQ(other.Get(), loader_->GetLocalProvider());
}

TEST_F(TileLoaderTest, ReleaseProvidersShutsEveryProviderDownAndLetsItGo) {
  SmartPtr<FakeCache> extra = vitrel::MakeSmart<FakeCache>(kType + 4);
  ASSERT_TRUE(loader_->AddProvider(kType + 4, extra.Get()));
  loader_->ReleaseProviders();
  EXPECT_EQ(1, cache_->shutdowns);
  EXPECT_EQ(1, extra->shutdowns);
  EXPECT_EQ(maco::kProviderEnded, cache_->GetState());
  EXPECT_EQ(maco::kProviderEnded, local_->GetState());
  EXPECT_EQ(vitrel::kRefCountBias, cache_->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, extra->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, local_->GetRefCount());
  EXPECT_EQ(nullptr, loader_->GetDataCache());
  EXPECT_EQ(nullptr, loader_->GetLocalProvider());
  // Again: nothing left to shut down.
  loader_->ReleaseProviders();
  // Still 1: the first release made the loader forget its providers, so calling it twice does not
  // shut a cache down twice.
  EXPECT_EQ(1, cache_->shutdowns);

  // The destructor releases the providers of a loader that still has them.
  SmartPtr<FakeCache> kept = vitrel::MakeSmart<FakeCache>();
  {
    SmartPtr<maco::TileLoader> loader = vitrel::MakeSmart<maco::TileLoader>(kType);
    ASSERT_TRUE(loader->AddProvider(kept.Get()));
  }
  EXPECT_EQ(1, kept->shutdowns);
  EXPECT_EQ(vitrel::kRefCountBias, kept->GetRefCount());
}

TEST_F(TileLoaderTest, RequestTilesReachEveryCacheAndExpiryTheOwnCachesTable) {
  SmartPtr<FakeCache> extra = vitrel::MakeSmart<FakeCache>(kType + 1);
  ASSERT_TRUE(loader_->AddProvider(kType + 1, extra.Get()));
  SmartPtr<maco::KeyList> keys = vitrel::MakeSmart<maco::KeyList>();
  keys->Keys() = {1, 2, 3};
  loader_->SetRequestTiles(keys.Get());
  // Each cache answers the data service's key check from them.
  for (maco::HttpDataObserver* cache :
       {static_cast<maco::HttpDataObserver*>(cache_.Get()), static_cast<maco::HttpDataObserver*>(extra.Get())}) {
    // The key check depends on this flag. A cache without it leaves handled false, as the plan
    // test below shows.
    cache->SetCheckRequestTiles(true);
    std::vector<uint64_t> real;
    bool handled = false;
    // The result is the part of the asked keys found in the request tiles: {2, 9} against {1, 2,
    // 3} leaves {2}. The handled flag tells the caller that the list is an answer, even if it were
    // empty.
    cache->CheckDataRequestTiles(cache->GetDataType(), {2, 9}, real, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(real, std::vector<uint64_t>{2});
  }

  constexpr uint64_t kNow = 1000000;
  // Pins the time at which both tables stamp their entries, so the expiry call below is exactly
  // one millisecond past the time-out for both.
  cache_->GetPendingRequests()->SetClock([] { return kNow; });
  extra->GetPendingRequests()->SetClock([] { return kNow; });
  SmartPtr<TestResource> own = ResourceIn(vitrel::kTileNeedsData, 5);
  SmartPtr<TestResource> other = ResourceIn(vitrel::kTileNeedsData, 6);
  cache_->WaitForData(own.Get());
  extra->WaitForData(other.Get());
  loader_->ExpireRequests(kNow + maco::kPendingRequestTimeoutMs + 1);
  EXPECT_EQ(0u, cache_->GetPendingRequests()->GetEntryCount());
  EXPECT_EQ(1u, extra->GetPendingRequests()->GetEntryCount());
  // An expired wait sends the resource back to needing data, so it can be requested again. The
  // other cache's entry is just as old but stays, because ExpireRequests deals with the loader's
  // own cache only.
  EXPECT_EQ(vitrel::kTileNeedsData, own->GetState());
  EXPECT_EQ(vitrel::kTileNeedsOnline, other->GetState());

  // A loader without own cache expires nothing.
  SmartPtr<maco::TileLoader> bare = vitrel::MakeSmart<maco::TileLoader>(kType);
  bare->ExpireRequests(kNow);
  bare->SetRequestTiles(keys.Get());
}

// A plugin's loader from its plan: the key, the main cache with the local
// provider of its type, the further caches under their own types, and the
// flags of every cache as the plan gives them.
TEST(MakeTileLoaderTest, ThePlanGivesTheKeyTheCachesAndTheirFlags) {
  // Each cache entry gives the data type, whether it checks request tiles, and whether it makes
  // grid data; the last two default to false and true. So {kType + 1} neither checks keys nor
  // gives up grid data, and {kType + 2, true, false} is the reverse. The 7 is the loader's key,
  // which is separate from its data type.
  SmartPtr<maco::TileLoader> loader = SmartPtr<maco::TileLoader>::Adopt(
      maco::MakeTileLoader(nullptr, 7, {kType, true}, {{kType + 1}, {kType + 2, true, false}}));
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->GetType(), 7);
  EXPECT_EQ(loader->GetDataType(), kType);
  ASSERT_NE(loader->GetLocalProvider(), nullptr);
  EXPECT_EQ(loader->GetLocalProvider()->GetDataType(), kType);
  SmartPtr<maco::KeyList> keys = vitrel::MakeSmart<maco::KeyList>();
  keys->Keys() = {1, 2};
  loader->SetRequestTiles(keys.Get());
  struct Case {
    int32_t type;
    bool checks;
    bool makes_grid_data;
  };
  const Case cases[] = {{kType, true, true}, {kType + 1, false, true}, {kType + 2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    maco::HttpDataObserver* cache = loader->GetDataCache(c.type);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetDataType(), c.type);
    EXPECT_EQ(cache->MakesGridData(), c.makes_grid_data);
    std::vector<uint64_t> real;
    bool handled = false;
    cache->CheckDataRequestTiles(c.type, {2, 9}, real, handled);
    // Only the flag is compared here: handled turns true exactly for the caches whose plan entry
    // asks for the check.
    EXPECT_EQ(handled, c.checks);
  }
  EXPECT_EQ(loader->GetDataCache(kType + 3), nullptr);
  // Without a key the loader keeps the base's "no type".
  SmartPtr<maco::TileLoader> plain =
      SmartPtr<maco::TileLoader>::Adopt(maco::MakeTileLoader(nullptr, vitrel::Loader::kNoType, {kType}));
  EXPECT_EQ(plain->GetType(), vitrel::Loader::kNoType);
  EXPECT_EQ(plain->GetDataCache(kType + 1), nullptr);
  loader->ReleaseProviders();
  plain->ReleaseProviders();
}

}  // namespace
