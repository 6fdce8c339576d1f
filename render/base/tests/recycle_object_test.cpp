/*
 * Follows pooled objects on a single thread through use, release, reset, reuse and deletion.
 * MakeFromPool supplies the objects and RecycleCounters tells a reset (Destroy) from a deletion
 * (destructor). A deferred object waits in the pending queue until Reclaim, while an immediate one
 * is reset inside Release; both then go to the free list if it has room. An attached object holds
 * a reference on its pool wherever it sits, so many tests check the pool's count along with its
 * lists.
 */
#include "render/base/recycle_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vitrel::kRefCountBias;
using vitrel::RecycleObject;
using vitrel::RecycleObjectPool;
using vitrel::SmartPtr;

// One holder is stored as the bias itself, so an object without holders stands one below it:
// 16010911 - 1 = 16010910.
constexpr int32_t kUnreferenced = kRefCountBias - 1;

struct RecycleCounters {
  int destroyed = 0;  // Destroy calls
  int deleted = 0;    // destructor runs
};

// The counters are borrowed and written by the destructor, so they must outlive the object. The
// tests declare them before the pool for that reason.
class TestObject : public RecycleObject {
 public:
  TestObject(RecycleCounters* counters, int32_t mode) : counters_(counters) { SetRecycleMode(mode); }
  ~TestObject() override { ++counters_->deleted; }
  void Destroy() override { ++counters_->destroyed; }

 private:
  RecycleCounters* counters_;
};

// The factory pattern: reuse a free object, else make one for the pool.
RecycleObject* MakeFromPool(RecycleObjectPool* pool, RecycleCounters* counters, int32_t mode) {
  // A reused object keeps the counters and mode it was built with; the arguments matter only when
  // a new one is made.
  if (RecycleObject* object = pool->Acquire()) return object;
  RecycleObject* object = new TestObject(counters, mode);
  // Attaching counts the object as in use and takes a reference on the pool.
  object->SetPool(pool);
  return object;
}

// Adopt takes over the reference that came with new, so an empty pool stands at exactly the bias.
// The constructor takes the two values in the opposite order.
SmartPtr<RecycleObjectPool> MakePool(int capacity, int unlocked = 0) {
  return SmartPtr<RecycleObjectPool>::Adopt(new RecycleObjectPool(unlocked, capacity));
}

TEST(RecyclePoolTest, DeferredObjectsWaitForReclaim) {
  RecycleCounters counters;
  SmartPtr<RecycleObjectPool> pool = MakePool(32);
  RecycleObject* object = MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleDeferred);
  EXPECT_EQ(pool->InUseCount(), 1);
  EXPECT_EQ(pool->GetRefCount(), kRefCountBias + 1);  // the object's reference

  object->Release();
  EXPECT_EQ(object->GetRefCount(), kUnreferenced);
  EXPECT_EQ(pool->PendingCount(), 1);
  EXPECT_EQ(pool->InUseCount(), 0);
  EXPECT_EQ(counters.destroyed, 0);  // nothing until the render thread reclaims
  // A pending object has not been reset yet, so Acquire must not hand it out.
  EXPECT_EQ(pool->Acquire(), nullptr);

  EXPECT_EQ(pool->Reclaim(1000), 0);
  EXPECT_EQ(counters.destroyed, 1);
  EXPECT_EQ(pool->PendingCount(), 0);
  EXPECT_EQ(pool->FreeCount(), 1);

  RecycleObject* again = MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleDeferred);
  EXPECT_EQ(again, object);
  // Acquire lifts the count from one below the bias back to the bias: one reference, owned by the
  // caller.
  EXPECT_EQ(again->GetRefCount(), kRefCountBias);
  EXPECT_EQ(pool->InUseCount(), 1);
  EXPECT_EQ(pool->FreeCount(), 0);
  again->Release();
  // The object is pending again, not free, and Clear deletes it without a Reclaim. Its reference
  // on the pool goes with it.
  pool->Clear();
  EXPECT_EQ(counters.deleted, 1);
  EXPECT_EQ(pool->GetRefCount(), kRefCountBias);
}

TEST(RecyclePoolTest, ImmediateObjectsAreResetAtRelease) {
  for (int unlocked : {0, 1}) {
    RecycleCounters counters;
    SmartPtr<RecycleObjectPool> pool = MakePool(1, unlocked);
    EXPECT_EQ(pool->Acquire(), nullptr);
    RecycleObject* a = MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleImmediate);
    // The first object is still in use, so the pool has nothing to offer and a second one is made.
    RecycleObject* b = MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleImmediate);
    a->Release();
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(pool->FreeCount(), 1);
    b->Release();  // the free list is full: deleted
    EXPECT_EQ(counters.deleted, 1);
    EXPECT_EQ(pool->FreeCount(), 1);
    EXPECT_EQ(pool->Acquire(), a);
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    a->Release();
    pool->Clear();
    EXPECT_EQ(counters.deleted, 2);
  }
}

TEST(RecyclePoolTest, ReclaimHonoursCapacityAndBudget) {
  RecycleCounters counters;
  SmartPtr<RecycleObjectPool> pool = MakePool(1);
  std::vector<RecycleObject*> objects;
  for (int i = 0; i < 4; ++i) objects.push_back(MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleDeferred));
  for (RecycleObject* o : objects) o->Release();
  EXPECT_EQ(pool->PendingCount(), 4);

  // A spent budget still handles one object.
  pool->Reclaim(-1);
  // Of four pending objects one is handled, although the budget was negative. This guarantees
  // progress on every call.
  EXPECT_EQ(pool->PendingCount(), 3);
  EXPECT_EQ(pool->FreeCount(), 1);
  EXPECT_EQ(counters.destroyed, 1);
  // Taking the free object also reopens the single free slot, so a later reclaim can keep one
  // more.
  EXPECT_EQ(pool->Acquire(), objects[0]);  // the first pending one was reset

  pool->Reclaim(0);
  EXPECT_GE(counters.destroyed + counters.deleted, 3);
  pool->Reclaim(1000);
  EXPECT_EQ(pool->PendingCount(), 0);
  // Capacity 1: the first reclaimed goes to the free list, the rest are
  // deleted.
  EXPECT_EQ(pool->FreeCount(), 1);
  // Objects 0 and 1 were reset, each finding the free slot open. Objects 2 and 3 found it taken
  // and were deleted without a Destroy call.
  EXPECT_EQ(counters.destroyed, 2);
  EXPECT_EQ(counters.deleted, 2);
  EXPECT_EQ(pool->Reclaim(1000), 0);  // nothing pending
  // This object was still in use. Releasing it first makes it pending, so Clear deletes it instead
  // of merely detaching it.
  objects[0]->Release();
  pool->Clear();
}

TEST(RecyclePoolTest, SetPoolMovesOrDetaches) {
  RecycleCounters counters;
  SmartPtr<RecycleObjectPool> first = MakePool(8);
  SmartPtr<RecycleObjectPool> second = MakePool(8);
  RecycleObject* object = MakeFromPool(first.Get(), &counters, RecycleObject::kRecycleImmediate);
  // Setting the same pool again must not count the object or its pool reference twice.
  object->SetPool(first.Get());
  EXPECT_EQ(first->InUseCount(), 1);
  EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);

  // A move shifts both the in-use count and the pool reference from the first pool to the second.
  object->SetPool(second.Get());
  EXPECT_EQ(object->GetPool(), second.Get());
  EXPECT_EQ(first->InUseCount(), 0);
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);
  EXPECT_EQ(second->InUseCount(), 1);

  object->SetPool(nullptr);
  EXPECT_EQ(second->InUseCount(), 0);
  EXPECT_EQ(second->GetRefCount(), kRefCountBias);
  object->Release();  // no pool: deleted
  EXPECT_EQ(counters.deleted, 1);
  // Destroy prepares an object for reuse, so deletion without a pool skips it.
  EXPECT_EQ(counters.destroyed, 0);
}

TEST(RecyclePoolTest, ClearDetachesObjectsInUseAndDeletesTheRest) {
  RecycleCounters counters;
  RecycleObjectPool* pool = new RecycleObjectPool(0, 8);
  RecycleObject* in_use = MakeFromPool(pool, &counters, RecycleObject::kRecycleDeferred);
  RecycleObject* pending = MakeFromPool(pool, &counters, RecycleObject::kRecycleDeferred);
  RecycleObject* reusable = MakeFromPool(pool, &counters, RecycleObject::kRecycleImmediate);
  pending->Release();
  reusable->Release();
  EXPECT_EQ(counters.destroyed, 1);
  // Objects in use, pending and free hold one pool reference each, on top of the creator's.
  EXPECT_EQ(pool->GetRefCount(), kRefCountBias + 3);

  pool->Clear();
  // One reset came from the immediate release and one from Clear; the pending object was deleted
  // without being reset.
  EXPECT_EQ(counters.destroyed, 2);  // the object in use was reset
  EXPECT_EQ(counters.deleted, 2);    // pending and free objects
  EXPECT_EQ(in_use->GetPool(), nullptr);
  EXPECT_EQ(pool->GetRefCount(), kRefCountBias);
  // This deletes the pool, which is possible because Clear took away the reference held through
  // the object in use.
  pool->Release();  // the pool goes first

  in_use->Release();  // deleted without touching the pool
  EXPECT_EQ(counters.deleted, 3);
}

TEST(RecyclePoolTest, ClearCanDropTheLastReferenceOnThePool) {
  RecycleCounters counters;
  RecycleObjectPool* pool = new RecycleObjectPool(0, 8);
  RecycleObject* object = MakeFromPool(pool, &counters, RecycleObject::kRecycleDeferred);
  object->Release();
  // Only the pending object keeps the pool alive now.
  pool->Release();
  EXPECT_EQ(pool->GetRefCount(), kRefCountBias);
  // The pool is gone after this call, so only the counters may be read below.
  pool->Clear();  // deletes the object, whose reference was the last one
  EXPECT_EQ(counters.deleted, 1);
}

TEST(RecycleObjectDeathTest, ReleaseBelowTheBiasStops) {
  RecycleCounters counters;
  SmartPtr<RecycleObjectPool> pool = MakePool(8);
  RecycleObject* object = MakeFromPool(pool.Get(), &counters, RecycleObject::kRecycleDeferred);
  object->Release();  // pending, no reference left
  // EXPECT_DEATH runs the statement in a child process, so here the object stays pending and Clear
  // can still delete it.
  EXPECT_DEATH(object->Release(), "ref=16010910");
  EXPECT_DEATH(object->AddRef(), "ref=16010910");
  pool->Clear();
}

TEST(RecycleObjectTest, ReleaseAndClear) {
  RecycleCounters counters;
  RecycleObject* object = new TestObject(&counters, RecycleObject::kRecycleImmediate);
  RecycleObject* slot = object;
  RecycleObject::ReleaseAndClear(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(counters.deleted, 1);
  // The slot is null by now. An empty slot and a null slot address are both accepted and do
  // nothing.
  RecycleObject::ReleaseAndClear(&slot);
  RecycleObject::ReleaseAndClear(nullptr);
}

}  // namespace
