/*
 * Exercises the array's reference counting, its use of the lock and the moment at which it
 * releases entries. Items report their destruction through a counter owned by the test, and a
 * counting lock reports its calls the same way, so results are read from plain local integers.
 * Reference counts are compared with kRefCountBias, which is the count of an object that has a
 * single holder.
 */
#include "render/base/locked_object_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vitrel::kRefCountBias;
using vitrel::LockedObjectArray;
using vitrel::MakeSmart;
using vitrel::RefCounted;
using vitrel::SmartPtr;
using vitrel::TypedObjectArray;

class Item : public RefCounted {
 public:
  // The counter is borrowed and must outlive the item; null turns the counting off.
  explicit Item(int value, int* destroyed = nullptr) : value_(value), destroyed_(destroyed) {}
  ~Item() override {
    if (destroyed_) ++*destroyed_;
  }
  int value() const { return value_; }

 private:
  int value_;
  int* destroyed_;
};

// Lock that counts its calls and checks that they pair up.
class CountingLock : public vitrel::ArrayLock {
 public:
  explicit CountingLock(int* locks, int* depth) : locks_(locks), depth_(depth) {}
  void Lock() override {
    ++*locks_;
    ++*depth_;
  }
  void Unlock() override { --*depth_; }

 private:
  int* locks_;
  int* depth_;
};

TEST(LockedObjectArrayTest, HoldsOneReferencePerEntryAndReleasesOnClearAndDestruction) {
  int destroyed = 0;
  SmartPtr<Item> a = MakeSmart<Item>(1, &destroyed);
  SmartPtr<Item> b = MakeSmart<Item>(2, &destroyed);
  {
    SmartPtr<TypedObjectArray<Item>> array = MakeSmart<TypedObjectArray<Item>>();
    EXPECT_FALSE(array->Append(nullptr));
    EXPECT_TRUE(array->Append(a.Get()));
    EXPECT_TRUE(array->Append(b.Get()));
    EXPECT_TRUE(array->Append(a.Get()));  // the same object twice: two references
    EXPECT_EQ(array->Count(), 3u);
    // The variable `a` accounts for the bias and its two entries for the 2 on top, so a count per
    // distinct object would fail here.
    EXPECT_EQ(a->GetRefCount(), kRefCountBias + 2);
    EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);
    EXPECT_EQ(array->At(1), b.Get());
    EXPECT_EQ(array->At(3), nullptr);  // no reference taken by At
    EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);

    array->Clear();
    EXPECT_TRUE(array->IsEmpty());
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    EXPECT_EQ(b->GetRefCount(), kRefCountBias);

    // Leaves one entry behind, so that the end of the scope has to release it rather than Clear.
    array->Append(b.Get());
  }
  // The array's destruction released its last entry.
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
  EXPECT_EQ(destroyed, 0);
  a = nullptr;
  b = nullptr;
  EXPECT_EQ(destroyed, 2);
}

TEST(LockedObjectArrayTest, FindGivesANewReferenceToTheFirstMatchAndRemoveIfReleases) {
  int destroyed = 0;
  TypedObjectArray<Item> array;
  for (int value : {5, 7, 5, 9}) {
    // This holder ends with the round, which leaves the array's entry as the item's only
    // reference.
    SmartPtr<Item> item = MakeSmart<Item>(value, &destroyed);
    array.Append(item.Get());
  }
  SmartPtr<Item> found = array.FindFirst([](Item* item) { return item->value() == 5; });
  ASSERT_TRUE(found);
  EXPECT_EQ(found.Get(), array.At(0));
  // One reference belongs to the array's entry and one to `found`.
  EXPECT_EQ(found->GetRefCount(), kRefCountBias + 1);
  EXPECT_FALSE(array.FindFirst([](Item* item) { return item->value() == 4; }));

  std::vector<int> seen;
  array.ForEach([&seen](Item* item) { seen.push_back(item->value()); });
  EXPECT_EQ(seen, (std::vector<int>{5, 7, 5, 9}));

  EXPECT_EQ(array.RemoveIf([](Item* item) { return item->value() == 5; }), 2u);
  // The second 5 had no other holder; the first lives on in `found`.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(found->GetRefCount(), kRefCountBias);
  seen.clear();
  array.ForEach([&seen](Item* item) { seen.push_back(item->value()); });
  EXPECT_EQ(seen, (std::vector<int>{7, 9}));
}

TEST(LockedObjectArrayTest, EveryOperationBracketsItselfWithTheLock) {
  int locks = 0;
  int depth = 0;
  LockedObjectArray array;
  array.SetLock(std::make_unique<CountingLock>(&locks, &depth));
  SmartPtr<Item> item = MakeSmart<Item>(1);
  array.Append(item.Get());
  array.At(0);
  array.Count();
  // The visitor runs while the lock is held, hence a depth of 1.
  array.ForEach([&depth](RefCounted*) { EXPECT_EQ(depth, 1); });
  array.FindFirst([](RefCounted*) { return false; });
  array.RemoveIf([](RefCounted*) { return false; });
  array.Clear();
  // Seven calls follow SetLock, and each takes the lock once.
  EXPECT_EQ(locks, 7);
  EXPECT_EQ(depth, 0);
}

// A released entry whose destructor uses the array: the release runs after
// the lock is dropped, so the mutex lock does not deadlock.
class Reentrant : public RefCounted {
 public:
  explicit Reentrant(LockedObjectArray* array) : array_(array) {}
  ~Reentrant() override { count_seen_ = array_->Count(); }
  static size_t count_seen_;

 private:
  LockedObjectArray* array_;
};
// The array never holds more than one entry here, so 99 cannot come from Count; reading 0 later
// proves that the destructor ran.
size_t Reentrant::count_seen_ = 99;

TEST(LockedObjectArrayTest, ReleasesOutsideTheLock) {
  LockedObjectArray array;
  array.SetLock(vitrel::MakeMutexArrayLock());
  {
    SmartPtr<Reentrant> item = MakeSmart<Reentrant>(&array);
    array.Append(item.Get());
  }
  // The array is the last holder by now, so this runs the destructor, which must find the entry
  // already taken out.
  array.Clear();
  EXPECT_EQ(Reentrant::count_seen_, 0u);
}

}  // namespace
