/*
 * Drives a table of resources waiting for online tiles with a clock the test sets by hand, so
 * ageing is checked without real waiting. A resource enters through Register and takes the state
 * that fits its key's entry: needs online while the entry is registered, requested once MarkSent
 * has run, needs data again after MarkAnswered. Registering and answering stamp the entry from the
 * clock, while Expire is given the time to compare with. Reference counts show whether the table
 * still holds a resource.
 */
#include "map_base/core/grid/pending_request_table.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"

namespace {

using gridtest::TestResource;
using vitrel::SmartPtr;

// Far enough above zero that a test can go back 10000 ms without wrapping the unsigned time.
constexpr uint64_t kT0 = 5000000;

class PendingRequestTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = vitrel::MakeSmart<maco::PendingRequestTable>();
    // The lambda reads now_ at every call, so a test moves the table's time by assigning now_.
    table_->SetClock([this] { return now_; });
  }

  // A resource of `key` with the style level and data type bits set: the
  // table keys it by the bare grid key.
  SmartPtr<TestResource> ResourceOf(uint64_t key) {
    SmartPtr<TestResource> resource = vitrel::MakeSmart<TestResource>();
    const uint64_t full =
        key | (uint64_t{3} << qtk::kGridKeyStyleLevelShift) | (uint64_t{9} << qtk::kGridKeyDataTypeShift);
    // The 64-bit key goes in as two halves, low 32 bits first.
    resource->SetKey(static_cast<int32_t>(full & 0xFFFFFFFFu), static_cast<int32_t>(full >> 32));
    return resource;
  }

  uint64_t now_ = kT0;
  // Declared after now_ and so destroyed before it: the clock can read now_ as long as the table
  // lives.
  SmartPtr<maco::PendingRequestTable> table_;
  const uint64_t key_ = maco::MakeGridKey(12, 100, 200);
};

TEST_F(PendingRequestTableTest, RegistrationsOfOneKeyShareAnEntryThatExpiresFiveHundredMsAfterTheLast) {
  SmartPtr<TestResource> first = ResourceOf(key_);
  SmartPtr<TestResource> second = ResourceOf(key_);
  table_->Register(first.Get());
  EXPECT_EQ(vitrel::kTileNeedsOnline, first->GetState());
  EXPECT_EQ(maco::kPendingRegistered, table_->GetEntryState(key_));
  now_ = kT0 + 300;
  table_->Register(second.Get());
  EXPECT_EQ(vitrel::kTileNeedsOnline, second->GetState());
  EXPECT_EQ(1u, table_->GetEntryCount());
  EXPECT_EQ(2u, table_->GetWaitingCount(key_));
  // One reference beyond the test's own pointer: the table keeps a waiting resource alive.
  EXPECT_EQ(vitrel::kRefCountBias + 1, first->GetRefCount());

  // The stamp moved to the second registration.
  table_->Expire(kT0 + 300 + 400);
  table_->Expire(kT0 + 300 + maco::kPendingRequestTimeoutMs);  // exactly the time-out: kept
  EXPECT_EQ(1u, table_->GetEntryCount());
  // One millisecond more than the time-out drops the entry. Both resources return to needs data,
  // so they can ask again, and the table gives up its references.
  table_->Expire(kT0 + 300 + maco::kPendingRequestTimeoutMs + 1);
  EXPECT_EQ(0u, table_->GetEntryCount());
  EXPECT_EQ(vitrel::kTileNeedsData, first->GetState());
  EXPECT_EQ(vitrel::kTileNeedsData, second->GetState());
  EXPECT_EQ(vitrel::kRefCountBias, first->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
  EXPECT_EQ(1, table_->GetRecycledCount());

  // The recycled entry serves the next key.
  SmartPtr<TestResource> next = ResourceOf(key_ + 1);
  table_->Register(next.Get());
  EXPECT_EQ(0, table_->GetRecycledCount());
  EXPECT_EQ(1u, table_->GetWaitingCount(key_ + 1));
  EXPECT_EQ(maco::kPendingRegistered, table_->GetEntryState(key_ + 1));
}

TEST_F(PendingRequestTableTest, AnEntryStampedInTheFutureIsKept) {
  SmartPtr<TestResource> resource = ResourceOf(key_);
  table_->Register(resource.Get());
  // This time lies 10000 ms before the stamp. A plain unsigned subtraction would wrap to a huge
  // age and drop an entry that was just made.
  table_->Expire(kT0 - 10000);
  table_->Expire(kT0);
  EXPECT_EQ(1u, table_->GetEntryCount());
  EXPECT_EQ(vitrel::kTileNeedsOnline, resource->GetState());
}

TEST_F(PendingRequestTableTest, SentKeysWaitInStateFourAndNeverExpireByAge) {
  SmartPtr<TestResource> first = ResourceOf(key_);
  table_->Register(first.Get());
  EXPECT_FALSE(table_->MarkSent(key_ + 7));
  now_ = kT0 + 20;
  EXPECT_TRUE(table_->MarkSent(key_));
  // Marking works once per entry: a second call, like one for an unknown key, returns false.
  EXPECT_FALSE(table_->MarkSent(key_));
  EXPECT_EQ(kT0 + 20, table_->GetLastSentTime());
  EXPECT_EQ(vitrel::kTileRequested, first->GetState());
  EXPECT_EQ(maco::kPendingSent, table_->GetEntryState(key_));

  SmartPtr<TestResource> late = ResourceOf(key_);
  // Joining an entry already sent gives the requested state at once, not needs online.
  table_->Register(late.Get());
  EXPECT_EQ(vitrel::kTileRequested, late->GetState());
  table_->Expire(kT0 + 1000000);
  EXPECT_EQ(1u, table_->GetEntryCount());
  EXPECT_EQ(vitrel::kTileRequested, late->GetState());
}

TEST_F(PendingRequestTableTest, AnsweredKeysSendResourcesBackToLocalLoading) {
  SmartPtr<TestResource> waiting = ResourceOf(key_);
  table_->Register(waiting.Get());
  ASSERT_TRUE(table_->MarkSent(key_));
  table_->MarkAnswered(key_ + 7);  // unknown: nothing
  now_ = kT0 + 50;
  table_->MarkAnswered(key_);
  EXPECT_EQ(maco::kPendingAnswered, table_->GetEntryState(key_));
  EXPECT_EQ(vitrel::kTileNeedsData, waiting->GetState());

  // A later registration goes straight to state 0 and does not wait.
  SmartPtr<TestResource> later = ResourceOf(key_);
  // Moved away from state 0 first, so the check below proves that Register set it.
  later->SetState(vitrel::kTileComplete);
  table_->Register(later.Get());
  EXPECT_EQ(vitrel::kTileNeedsData, later->GetState());
  EXPECT_EQ(1u, table_->GetWaitingCount(key_));
  EXPECT_EQ(vitrel::kRefCountBias, later->GetRefCount());

  // Expiry of an answered entry releases its resources without touching
  // their state again.
  waiting->SetState(vitrel::kTileExpansionEntrusted);
  // The age counts from the answer at kT0 + 50, not from the registration at kT0.
  table_->Expire(kT0 + 50 + maco::kPendingRequestTimeoutMs + 1);
  EXPECT_EQ(0u, table_->GetEntryCount());
  EXPECT_EQ(vitrel::kTileExpansionEntrusted, waiting->GetState());
  EXPECT_EQ(vitrel::kRefCountBias, waiting->GetRefCount());
}

TEST_F(PendingRequestTableTest, NullIsIgnoredAndTheTableReleasesWhatWaits) {
  table_->Register(nullptr);
  EXPECT_EQ(0u, table_->GetEntryCount());
  SmartPtr<TestResource> resource = ResourceOf(key_);
  table_->Register(resource.Get());
  // Drops the only reference to the table while a resource still waits in it.
  table_ = nullptr;
  EXPECT_EQ(vitrel::kRefCountBias, resource->GetRefCount());
}

TEST_F(PendingRequestTableTest, AGridResourceWaitsUnderItsGridsBareKey) {
  // Other style and type bits than in ResourceOf, this time coming from the grid's key; the lookup
  // by key_ works only if they are masked off.
  const uint64_t full =
      key_ | (uint64_t{2} << qtk::kGridKeyStyleLevelShift) | (uint64_t{5} << qtk::kGridKeyDataTypeShift);
  SmartPtr<maco::TileSource> source = vitrel::MakeSmart<gridtest::TestSource>(nullptr, nullptr, 5);
  SmartPtr<commongridtest::FakeGrid> grid = vitrel::MakeSmart<commongridtest::FakeGrid>(source.Get(), full);
  SmartPtr<commongridtest::FakeResource> resource = vitrel::MakeSmart<commongridtest::FakeResource>();
  resource->BindGrid(grid.Get());
  table_->Register(resource.Get());
  EXPECT_EQ(maco::kPendingRegistered, table_->GetEntryState(key_));
  EXPECT_EQ(1u, table_->GetWaitingCount(key_));
  // The table outlives this test body and still holds the resource, so the binding is cut before
  // the local grid goes.
  resource->BindGrid(nullptr);
}

}  // namespace
