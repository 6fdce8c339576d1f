#include "render/base/ref_counted.h"

#include <gtest/gtest.h>
#include <string.h>

#include "render/base/memory.h"

namespace {

struct Tracked : vitrel::RefCounted {
  explicit Tracked(int* deaths) : deaths_(deaths) {}
  ~Tracked() override { ++*deaths_; }
  int* deaths_;
};

TEST(RefCountedTest, CountStartsAtBiasAndLastReleaseDeletes) {
  int deaths = 0;
  Tracked* obj = new Tracked(&deaths);
  EXPECT_EQ(obj->GetRefCount(), 16010911);
  obj->AddRef();
  EXPECT_EQ(obj->GetRefCount(), 16010912);
  obj->Release();
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(obj->GetRefCount(), 16010911);
  obj->Release();  // finds the bias: the last reference
  EXPECT_EQ(deaths, 1);
}

TEST(RefCountedTest, CopyStartsWithItsOwnReference) {
  int deaths = 0;
  Tracked a(&deaths);
  a.AddRef();
  Tracked b(a);
  EXPECT_EQ(b.GetRefCount(), vitrel::kRefCountBias);
  b = a;
  EXPECT_EQ(b.GetRefCount(), vitrel::kRefCountBias);
  a.Release();
}

using RefCountedDeathTest = ::testing::Test;

// Puts `count` into the object's count field (found by its current value,
// the bias), as a use after the last release would find it.
void ForceCount(vitrel::RefCounted* obj, int32_t count) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(obj);
  const int32_t bias = vitrel::kRefCountBias;
  for (size_t off = 0; off + sizeof bias <= sizeof(Tracked); off += alignof(int32_t)) {
    if (memcmp(bytes + off, &bias, sizeof bias) == 0) {
      memcpy(bytes + off, &count, sizeof count);
      return;
    }
  }
  FAIL() << "count field not found";
}

TEST_F(RefCountedDeathTest, UseBelowBiasStopsTheProcess) {
  int deaths = 0;
  Tracked obj(&deaths);
  ForceCount(&obj, 16010910);
  ASSERT_EQ(obj.GetRefCount(), 16010910);
  EXPECT_DEATH(obj.Release(), "Release on a released object .* \\(count 16010910\\)");
  EXPECT_DEATH(obj.AddRef(), "AddRef on a released object");
  EXPECT_EQ(deaths, 0);
}

TEST(SmartPtrTest, OwnershipRules) {
  int deaths = 0;
  {
    // Adopting takes over the creator's reference.
    vitrel::SmartPtr<Tracked> a = vitrel::MakeSmart<Tracked>(&deaths);
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias);
    // A raw pointer gains a reference of its own.
    vitrel::SmartPtr<Tracked> b(a.Get());
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias + 1);
    // Assigning the pointer already held changes nothing.
    b = a.Get();
    b = a;
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias + 1);
    vitrel::SmartPtr<vitrel::RefCounted> base(a);
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias + 2);
    vitrel::SmartPtr<Tracked> moved(std::move(b));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias + 2);
    // Moving into a pointer to a base class hands the reference over and
    // releases what that pointer held.
    vitrel::SmartPtr<vitrel::RefCounted> other = vitrel::MakeSmart<Tracked>(&deaths);
    other = std::move(moved);
    EXPECT_EQ(moved, nullptr);
    EXPECT_EQ(other.Get(), a.Get());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias + 2);
    base.Reset();
    other = nullptr;
    EXPECT_EQ(a->GetRefCount(), vitrel::kRefCountBias);
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 2);
}

// The old object may own the only other reference to the new one: the new
// pointer must gain its reference before the old one is released.
struct Chain : vitrel::RefCounted {
  vitrel::SmartPtr<Chain> next;
};

TEST(SmartPtrTest, AssignmentReferencesNewBeforeReleasingOld) {
  vitrel::SmartPtr<Chain> head = vitrel::MakeSmart<Chain>();
  head->next = vitrel::MakeSmart<Chain>();
  Chain* second = head->next.Get();
  head = second;  // releases the first node, which held `second`
  ASSERT_EQ(head.Get(), second);
  EXPECT_EQ(second->GetRefCount(), vitrel::kRefCountBias);
}

TEST(MemoryTest, GuardedHelpers) {
  EXPECT_EQ(vitrel::MemAlloc(0), nullptr);
  char dst[4] = {1, 2, 3, 4};
  const char src[4] = {9, 9, 9, 9};
  EXPECT_EQ(vitrel::MemCopy(dst, nullptr, 4), dst);
  EXPECT_EQ(vitrel::MemCopy(dst, src, 0), dst);
  EXPECT_EQ(dst[0], 1);
  vitrel::MemCopy(dst, src, 2);
  EXPECT_EQ(dst[1], 9);
  EXPECT_EQ(dst[2], 3);
  void* block = vitrel::MemCalloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
  vitrel::FreeAndClear(&block);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
