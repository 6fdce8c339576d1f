#include "render/scene/render_obj_pool.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::RefCounted;
using vitrel::RenderObjPool;
using vitrel::SmartPtr;

// Something a pooled object holds a reference to.
class PoolProbe : public RefCounted {};

// A pooled object holding a probe and a value its constructor sets.
class PoolTestObj : public vitrel::PooledRenderObj {
 public:
  PoolTestObj(PoolProbe* probe, int32_t value) : probe_(probe), value_(value) {}
  ~PoolTestObj() override { ++destroyed; }

  int32_t value() const { return value_; }
  void set_value(int32_t value) { value_ = value; }
  PoolProbe* probe() const { return probe_.Get(); }

  static int destroyed;

 protected:
  void DropHeld() override { probe_.Reset(); }

 private:
  SmartPtr<PoolProbe> probe_;
  int32_t value_;
};
int PoolTestObj::destroyed = 0;

TEST(RenderObjPoolTest, AnObjectIsMadeAgainOnlyOnceEveryOtherHolderLetItGo) {
  SmartPtr<PoolProbe> probe = MakeSmart<PoolProbe>();
  RenderObjPool<PoolTestObj> pool;
  SmartPtr<PoolTestObj> a = pool.Make(probe.Get(), 1);
  SmartPtr<PoolTestObj> queued = a;  // a render queue's reference
  a.Reset();
  // Still queued: the next object is a new one.
  SmartPtr<PoolTestObj> b = pool.Make(probe.Get(), 2);
  EXPECT_NE(b.Get(), queued.Get());
  EXPECT_EQ(pool.Size(), 2u);
  EXPECT_EQ(probe->GetRefCount(), kRefCountBias + 2);

  // The queue's release is the last but the pool's: the object lets go of
  // what it holds at once.
  PoolTestObj* first = queued.Get();
  first->set_value(7);
  queued.Reset();
  EXPECT_EQ(probe->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);

  // Made again in place, fresh: the constructor's values, not the old ones.
  SmartPtr<PoolTestObj> again = pool.Make(probe.Get(), 3);
  EXPECT_EQ(again.Get(), first);
  EXPECT_EQ(again->value(), 3);
  EXPECT_EQ(again->probe(), probe.Get());
  EXPECT_EQ(again->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(pool.Size(), 2u);
  again.Reset();
  b.Reset();
}

TEST(RenderObjPoolTest, ClearingLeavesObjectsStillHeldToTheirLastHolder) {
  SmartPtr<PoolProbe> probe = MakeSmart<PoolProbe>();
  PoolTestObj::destroyed = 0;
  SmartPtr<PoolTestObj> held;
  {
    RenderObjPool<PoolTestObj> pool;
    held = pool.Make(probe.Get(), 1);
    SmartPtr<PoolTestObj> idle = pool.Make(probe.Get(), 2);
    idle.Reset();
    SmartPtr<PoolTestObj> second = held;  // two holders besides the pool
    pool.Clear();
    EXPECT_EQ(PoolTestObj::destroyed, 1);  // the idle one
    EXPECT_EQ(pool.Size(), 0u);
  }
  // Out of the pool: two holders left, and the first release keeps the
  // probe for the other.
  SmartPtr<PoolTestObj> other = held;
  held.Reset();
  EXPECT_EQ(other->probe(), probe.Get());
  EXPECT_EQ(PoolTestObj::destroyed, 1);
  other.Reset();
  EXPECT_EQ(PoolTestObj::destroyed, 2);
  EXPECT_EQ(probe->GetRefCount(), kRefCountBias);
}

// A per-frame parameter record (no render object): held by the frame's
// pooled draws, made again in place once they have let it go, and left to
// a holder that outlives the pool.
class PoolTestRecord : public RefCounted {
 public:
  explicit PoolTestRecord(int32_t value) : value_(value) {}
  int32_t value() const { return value_; }
  void set_value(int32_t value) { value_ = value; }

 private:
  int32_t value_;
};

TEST(RenderObjPoolTest, APlainRecordIsMadeAgainInPlaceOnceItsHoldersLetItGo) {
  SmartPtr<PoolTestRecord> outliving;
  {
    RenderObjPool<PoolTestRecord> pool;
    SmartPtr<PoolTestRecord> record = pool.Make(1);
    SmartPtr<PoolTestRecord> draw = record;  // a queued draw's reference
    record.Reset();
    SmartPtr<PoolTestRecord> other = pool.Make(2);
    EXPECT_NE(other.Get(), draw.Get());
    PoolTestRecord* first = draw.Get();
    first->set_value(9);
    draw.Reset();
    EXPECT_EQ(first->GetRefCount(), kRefCountBias);
    SmartPtr<PoolTestRecord> again = pool.Make(3);
    EXPECT_EQ(again.Get(), first);
    EXPECT_EQ(again->value(), 3);
    EXPECT_EQ(again->GetRefCount(), kRefCountBias + 1);
    outliving = again;
    other.Reset();
  }
  EXPECT_EQ(outliving->value(), 3);
  EXPECT_EQ(outliving->GetRefCount(), kRefCountBias);
}

// The render thread drops one frame's queue while the logic thread makes
// the next frame's objects: every object made is fresh and holds its probe
// until its queue lets it go.
TEST(RenderObjPoolTest, ObjectsReleasedOnAnotherThreadAreMadeAgainFresh) {
  constexpr int kFrames = 200;
  constexpr int kObjectsPerFrame = 16;
  SmartPtr<PoolProbe> probe = MakeSmart<PoolProbe>();
  RenderObjPool<PoolTestObj> pool;
  std::vector<SmartPtr<PoolTestObj>> queues[2];
  std::thread render;
  for (int frame = 0; frame < kFrames; ++frame) {
    std::vector<SmartPtr<PoolTestObj>>& queue = queues[frame & 1];
    for (int i = 0; i < kObjectsPerFrame; ++i) {
      SmartPtr<PoolTestObj> made = pool.Make(probe.Get(), frame);
      EXPECT_EQ(made->value(), frame);
      EXPECT_EQ(made->probe(), probe.Get());
      queue.push_back(std::move(made));
    }
    if (render.joinable()) render.join();
    render = std::thread([&queue] { queue.clear(); });
  }
  render.join();
  EXPECT_LE(pool.Size(), static_cast<size_t>(2 * kObjectsPerFrame));
  // The idle pooled objects hold nothing.
  EXPECT_EQ(probe->GetRefCount(), kRefCountBias);
}

}  // namespace
