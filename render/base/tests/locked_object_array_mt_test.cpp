#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "render/base/class_registry.h"
#include "render/base/locked_object_array.h"

namespace {

using vitrel::MakeSmart;
using vitrel::RefCounted;
using vitrel::SmartPtr;

struct Counted : RefCounted {
  explicit Counted(std::atomic<int>* deaths) : deaths_(deaths) {}
  ~Counted() override { deaths_->fetch_add(1); }
  std::atomic<int>* deaths_;
};

// Appends, finds and removals from several threads on an array with a
// mutex lock: no entry is lost or released twice.
TEST(LockedObjectArrayMtTest, LockedArrayKeepsEveryEntryAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> deaths{0};
  {
    vitrel::LockedObjectArray array;
    array.SetLock(vitrel::MakeMutexArrayLock());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&array, &deaths]() {
        for (int i = 0; i < kPerThread; ++i) {
          SmartPtr<Counted> item = MakeSmart<Counted>(&deaths);
          array.Append(item.Get());
          // Every other round drops whatever one other entry has no holder
          // but the array.
          if (i % 2 == 1) {
            SmartPtr<RefCounted> found = array.FindFirst([](RefCounted*) { return true; });
            if (found) array.RemoveIf([&found](RefCounted* entry) { return entry == found.Get(); });
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    const int removed = deaths.load();
    EXPECT_EQ(static_cast<int>(array.Count()) + removed, kThreads * kPerThread);
  }
  EXPECT_EQ(deaths.load(), kThreads * kPerThread);
}

RefCounted* MakeA() { return new RefCounted(); }
RefCounted* MakeB() { return new RefCounted(); }

// Threads racing to register the same names: each name keeps exactly one
// creator, and exactly one registration of each name reports success.
TEST(ClassRegistryMtTest, RacingRegistrationsKeepOneCreatorPerName) {
  constexpr int kThreads = 4;
  constexpr int kNames = 200;
  vitrel::ClassRegistry registry;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("class_" + std::to_string(i));
  std::atomic<int> wins{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&registry, &names, &wins, t]() {
      for (const std::string& name : names) {
        if (registry.RegisterLayoutNodeCreator(name.c_str(), t % 2 == 0 ? &MakeA : &MakeB)) wins.fetch_add(1);
        EXPECT_NE(registry.Find(name.c_str()), nullptr);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wins.load(), kNames);
  EXPECT_EQ(registry.Count(), static_cast<size_t>(kNames));
}

}  // namespace
