/*
 * Checks the registry that finds style objects by id or by key, on a single thread. An id gets a
 * slot number on its first registration and keeps that number through a clear, while a look-up
 * tries the key first and falls back to the id. The tests compare raw pointers with smart pointers
 * they hold themselves, so the objects stay alive during the checks. The last test swaps in a
 * counting lock to see when the registry holds it.
 */
#include "map_base/core/style/light_style_controler.h"

#include <gtest/gtest.h>

#include <vector>

#include "qtk/lock.h"

namespace {

// A style object whose sub-style for index i is the i-th of its children.
class FakeStyle : public maco::StyleObject {
 public:
  explicit FakeStyle(int32_t tag) : tag(tag) {}
  maco::StyleObject* LookupSubStyle(int32_t sub_index) override {
    // The negative case is tested before the cast to size_t. A child that is null gives the same
    // answer as an index out of range.
    return sub_index >= 0 && static_cast<size_t>(sub_index) < children.size() ? children[sub_index].Get() : nullptr;
  }
  int32_t tag;
  std::vector<vitrel::SmartPtr<maco::StyleObject>> children;
};

vitrel::SmartPtr<FakeStyle> Style(int32_t tag) { return vitrel::MakeSmart<FakeStyle>(tag); }

TEST(LightStyleControlerTest, ClearInvalidatesSlotsThatASetReusesByNumber) {
  auto registry = vitrel::MakeSmart<maco::LightStyleControler>();
  auto a = Style(1);
  auto b = Style(2);
  EXPECT_EQ(0, registry->SetById(700, a.Get()));
  EXPECT_EQ(1, registry->SetById(800, b.Get()));
  EXPECT_EQ(1, registry->FindId(800));
  EXPECT_EQ(maco::kNoStyleSlot, registry->FindId(900));

  // The key entry is there so that the null look-up after the clear covers both tables, not just
  // the ids.
  registry->SetByKeys({42}, a.Get());
  registry->Clear();
  EXPECT_EQ(2147483647, registry->FindId(700));
  EXPECT_EQ(2147483647, registry->FindId(800));
  EXPECT_EQ(nullptr, registry->Lookup(42, 700, 0));

  // The old slot numbers come back, no new slot is added.
  EXPECT_EQ(1, registry->SetById(800, a.Get()));
  // The ids return in the opposite order and still get 1 and 0: the number belongs to the id, not
  // to the order of the calls.
  EXPECT_EQ(0, registry->SetById(700, b.Get()));
  EXPECT_EQ(2u, registry->GetIdTable().SlotCount());
  EXPECT_EQ(b.Get(), registry->Lookup(0, 700, 0));
}

TEST(LightStyleControlerTest, ReplacingAValidSlotCallsItsCallbackOnlyForAnotherObject) {
  maco::LightStyleControler registry;
  auto a = Style(1);
  auto b = Style(2);
  int32_t calls = 0;
  // An id without a slot cannot take a callback, so this call returns false and the callback has
  // to be given again after the first set.
  EXPECT_FALSE(registry.GetIdTable().SetCallback(5, [&] { ++calls; }));
  EXPECT_EQ(0, registry.SetById(5, a.Get()));
  EXPECT_TRUE(registry.GetIdTable().SetCallback(5, [&] { ++calls; }));
  // Setting the same object again keeps the slot and does not count as a replacement.
  EXPECT_EQ(0, registry.SetById(5, a.Get()));
  EXPECT_EQ(0, calls);
  EXPECT_EQ(0, registry.SetById(5, b.Get()));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(b.Get(), registry.Lookup(0, 5, 0));
  // Filling an invalidated slot is no replacement.
  registry.Clear();
  EXPECT_EQ(0, registry.SetById(5, a.Get()));
  EXPECT_EQ(1, calls);
}

TEST(LightStyleControlerTest, AKeyOverridesTheIdForThatKeyOnly) {
  maco::LightStyleControler registry;
  auto by_id = Style(1);
  auto by_key = Style(2);
  auto sub = Style(3);
  // Child 0 is null on purpose: sub index 1 must give the sub-style, and sub index 0 must give
  // null although it is in range.
  by_key->children = {nullptr, vitrel::SmartPtr<maco::StyleObject>(sub.Get())};
  registry.SetById(20, by_id.Get());
  registry.SetByKeys({0x100000001ull, 0x100000002ull}, by_key.Get());
  // A key registered with null does not hide the id: the look-up of this key goes on to id 20, and
  // gives null only for id 21, which was not registered.
  registry.SetByKeys({0x100000003ull}, nullptr);

  EXPECT_EQ(by_key.Get(), registry.Lookup(0x100000001ull, 20, 0));
  EXPECT_EQ(by_key.Get(), registry.Lookup(0x100000002ull, 20, 0));
  EXPECT_EQ(by_id.Get(), registry.Lookup(0x100000003ull, 20, 0));
  EXPECT_EQ(nullptr, registry.Lookup(0x100000003ull, 21, 0));

  EXPECT_EQ(sub.Get(), registry.LookupSubStyle(0x100000001ull, 20, 1));
  EXPECT_EQ(nullptr, registry.LookupSubStyle(0x100000001ull, 20, 0));
  // This key falls back to the object of id 20, which has no children, so sub index 1 finds
  // nothing.
  EXPECT_EQ(nullptr, registry.LookupSubStyle(0x100000003ull, 20, 1));
  EXPECT_EQ(nullptr, registry.LookupById(20, 1));
  EXPECT_EQ(nullptr, registry.LookupById(99, 0));
}

// A lock that counts its use, to show every operation runs under it.
class CountingLock : public qtk::ISynchronizable {
 public:
  int Lock() override {
    ++locks;
    // The depth goes up here and down in Unlock, so 0 means that nobody holds the lock.
    ++depth;
    return 0;
  }
  int Unlock() override {
    --depth;
    return 0;
  }
  int Wait() override { return 0; }
  int TimedWait(uint32_t) override { return 0; }
  int Signal() override { return 0; }
  int Broadcast() override { return 0; }
  int32_t locks = 0;
  int32_t depth = 0;
};

TEST(LightStyleControlerTest, AGivenLockGuardsBothTablesAndIsNotHeldDuringTheCallback) {
  CountingLock lock;
  maco::LightStyleControler registry(&lock);
  auto a = Style(1);
  auto b = Style(2);
  registry.SetById(1, a.Get());
  registry.SetByKeys({7}, a.Get());
  // Starts at -1 so that the expected 0 proves two things: the callback ran, and the lock was free
  // while it did.
  int32_t depth_in_callback = -1;
  registry.GetIdTable().SetCallback(1, [&] { depth_in_callback = lock.depth; });
  registry.SetById(1, b.Get());
  EXPECT_EQ(0, depth_in_callback);
  registry.Lookup(7, 1, 0);
  registry.Clear();
  // Six operations ran on the registry, so one lock for each of them is the least this accepts.
  // The depth of 0 below shows that each lock was given back.
  EXPECT_GT(lock.locks, 5);
  EXPECT_EQ(0, lock.depth);
}

}  // namespace
