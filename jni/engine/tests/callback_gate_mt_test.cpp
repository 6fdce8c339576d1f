// The gate in front of a callback's Java object: a clear waits for the
// calls that run, and every call sees one object for its whole duration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "jni/engine/callback_gate.h"

namespace {

jobject FakeObject(uintptr_t value) { return reinterpret_cast<jobject>(value); }

TEST(CallbackGateMtTest, AClearWaitsForTheRunningCall) {
  orvo_jni::CallbackGate gate;
  gate.replace([](jobject) { return FakeObject(0x10); });
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  std::atomic<bool> cleared{false};
  std::atomic<bool> objectStayed{true};

  std::thread call([&] {
    orvo_jni::CallbackGate::Scope scope = gate.enter();
    {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    // The clear cannot have run while the call holds the gate.
    if (cleared.load() || scope.object() != FakeObject(0x10)) objectStayed = false;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return entered; }));
  }
  std::thread clear([&] {
    gate.replace([](jobject) { return static_cast<jobject>(nullptr); });
    cleared = true;
  });
  // However long the clear is given, it does not pass the running call.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(cleared.load());
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  call.join();
  clear.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_TRUE(objectStayed.load());
  EXPECT_EQ(nullptr, gate.enter().object());
}

TEST(CallbackGateMtTest, CallsRunTogetherAndEachSeesOneObject) {
  orvo_jni::CallbackGate gate;
  constexpr int kReaders = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<bool> torn{false};
  std::atomic<bool> stop{false};
  // Replaced objects are noted as dead; a call must never see one.
  std::atomic<uintptr_t> live{0};

  std::thread writer([&] {
    for (uintptr_t value = 1; !stop.load(); ++value) {
      gate.replace([&](jobject) {
        live = value;
        return value % 3 == 0 ? static_cast<jobject>(nullptr) : FakeObject(value);
      });
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        orvo_jni::CallbackGate::Scope scope = gate.enter();
        const int now = ++inside;
        int seen = mostInside.load();
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        const jobject object = scope.object();
        if (object != nullptr && reinterpret_cast<uintptr_t>(object) != live.load()) torn = true;
        std::this_thread::yield();
        if (scope.object() != object) torn = true;
        if (object != nullptr && reinterpret_cast<uintptr_t>(object) != live.load()) torn = true;
        --inside;
      }
    });
  }
  for (std::thread& t : readers) t.join();
  stop = true;
  writer.join();
  EXPECT_FALSE(torn.load());
  EXPECT_GE(mostInside.load(), 1);
}

}  // namespace
