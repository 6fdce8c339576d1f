#include "render/handoff/frame_buffers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
namespace {

TEST(FrameBuffersTest, PublishAndAcquireHandOverTheNewestBatch) {
  FrameBuffers<std::vector<int>> buffers(kFrameBuffersLocked);
  EXPECT_EQ(buffers.GetFlag(), kFrameIdle);
  EXPECT_FALSE(buffers.Acquire());
  EXPECT_TRUE(buffers.Render().empty());

  buffers.Write() = {1};
  buffers.Publish();
  EXPECT_EQ(buffers.GetFlag(), kFrameReady);
  // A second publish without an acquire: the first batch comes back into
  // the write slot, never drawn.
  buffers.Write() = {2};
  buffers.Publish();
  EXPECT_EQ(buffers.Write(), std::vector<int>{1});

  EXPECT_TRUE(buffers.Acquire());
  EXPECT_EQ(buffers.GetFlag(), kFrameIdle);
  EXPECT_EQ(buffers.Render(), std::vector<int>{2});
  // Nothing new: the render slot keeps the last batch.
  EXPECT_FALSE(buffers.Acquire());
  EXPECT_EQ(buffers.Render(), std::vector<int>{2});

  // The batch the consumer held comes back to the producer after the next
  // publish and acquire.
  buffers.Write() = {3};
  buffers.Publish();
  EXPECT_TRUE(buffers.Acquire());
  EXPECT_EQ(buffers.Render(), std::vector<int>{3});
  buffers.Write() = {4};
  buffers.Publish();
  EXPECT_EQ(buffers.Write(), std::vector<int>{2});
}

TEST(FrameBuffersTest, UnlockedModeWorksOnOneThread) {
  FrameBuffers<int> buffers(kFrameBuffersUnlocked);
  EXPECT_EQ(buffers.GetMode(), kFrameBuffersUnlocked);
  buffers.Write() = 7;
  buffers.Publish();
  EXPECT_TRUE(buffers.Acquire());
  EXPECT_EQ(buffers.Render(), 7);
}

TEST(LockFreeListTest, PushPopTakeAllAndNodeReuse) {
  LockFreeList<int> list;
  EXPECT_TRUE(list.Empty());
  int out = 0;
  EXPECT_FALSE(list.Pop(&out));
  for (int i = 1; i <= 4; ++i) list.Push(i);
  EXPECT_TRUE(list.Pop(&out));
  EXPECT_EQ(out, 4);  // newest first
  EXPECT_EQ(list.Pool().FreeCount(), 1);

  std::vector<int> seen;
  EXPECT_EQ(list.TakeAll([&](int v) { seen.push_back(v); }), 3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));  // oldest first
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Pool().FreeCount(), 4);

  // Pooled nodes are reused; a visitor may push onto the list it drains.
  for (int i = 0; i < 4; ++i) list.Push(10 + i);
  EXPECT_EQ(list.Pool().FreeCount(), 0);
  seen.clear();
  list.TakeAll([&](int v) {
    seen.push_back(v);
    list.Push(v + 100);
  });
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 13}));
  seen.clear();
  list.TakeAll([&](int v) { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<int>{110, 111, 112, 113}));
}

struct ListedObject : RefCounted {
  explicit ListedObject(int* deaths) : deaths_(deaths) {}
  ~ListedObject() override { ++*deaths_; }
  int* deaths_;
};

// A list of owning pointers moves each reference from Push to the visitor
// (or to Pop): no count changes on the way, and what is still listed when
// the list goes is released with it.
TEST(LockFreeListTest, ListOfOwnersHandsReferencesThroughAndReleasesTheRest) {
  int deaths = 0;
  SmartPtr<ListedObject> kept = MakeSmart<ListedObject>(&deaths);
  {
    LockFreeList<SmartPtr<ListedObject>> list;
    list.Push(kept);
    list.Push(MakeSmart<ListedObject>(&deaths));
    EXPECT_EQ(kept->GetRefCount(), kRefCountBias + 1);
    std::vector<SmartPtr<ListedObject>> taken;
    list.TakeAll([&](SmartPtr<ListedObject> object) {
      EXPECT_EQ(object->GetRefCount(), kRefCountBias + (object == kept ? 1 : 0));
      taken.push_back(std::move(object));
    });
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].Get(), kept.Get());  // oldest first
    EXPECT_EQ(deaths, 0);
    taken.clear();  // the visitor's references were the list's
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->GetRefCount(), kRefCountBias);

    list.Push(kept);
    SmartPtr<ListedObject> popped;
    EXPECT_TRUE(list.Pop(&popped));
    EXPECT_EQ(popped.Get(), kept.Get());
    EXPECT_EQ(kept->GetRefCount(), kRefCountBias + 1);
    popped.Reset();
    list.Push(kept);
    list.Push(MakeSmart<ListedObject>(&deaths));
  }
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(kept->GetRefCount(), kRefCountBias);
}

TEST(LockFreeListTest, PoolLimitFreesSurplusNodes) {
  LockFreeNodePool<int> pool(2);
  LockFreeNode<int>* nodes[3] = {pool.Get(), pool.Get(), pool.Get()};
  for (auto* node : nodes) pool.Put(node);
  EXPECT_EQ(pool.FreeCount(), 2);
  LockFreeNode<int>* again = pool.Get();
  EXPECT_EQ(pool.FreeCount(), 1);
  pool.Put(again);
}

TEST(LockFreeListTest, TagCounterWrapsAndKeepsTheAddress) {
  int dummy = 0;
  uint64_t word = LockFreeTag(&dummy, 0, false);
  for (int i = 0; i < 256; ++i) word = LockFreeTag(&dummy, word, true);
  EXPECT_EQ(word & kLockFreeCounterMask, 0u);
  EXPECT_EQ(LockFreeAddress<int>(word), &dummy);
  word = LockFreeTag(&dummy, word, true);
  EXPECT_EQ(word & kLockFreeCounterMask, kLockFreeCounterOne);
  EXPECT_EQ(LockFreeAddress<int>(word), &dummy);
}

}  // namespace
}  // namespace vitrel
