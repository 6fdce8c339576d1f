#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "scene/animation/map_animations_listeners.h"

namespace {

// Holds its caller inside the callback until released.
class GateListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& /*name*/, int32_t /*state*/, void* /*userData*/) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_inside = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this]() { return m_released; });
    m_inside = false;
    ++calls;
  }
  void waitInside() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this]() { return m_inside; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::atomic<int> calls{0};

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_inside = false;
  bool m_released = false;
};

// A host thread that clears the list waits until the logic thread has left
// the callback of the removed listener.
TEST(MapAnimationsListenersMtTest, ClearWaitsForACallbackRunningOnAnotherThread) {
  veld::MapAnimationsListenerList list;
  GateListener listener;
  ASSERT_TRUE(list.add(&listener));
  std::thread logic([&]() { list.notify("step", 0, nullptr); });
  listener.waitInside();

  std::atomic<bool> cleared{false};
  std::thread host([&]() {
    list.clear();
    cleared = true;
  });
  // The host cannot return while the callback runs; it returns once the
  // callback has ended.
  EXPECT_FALSE(cleared.load());
  listener.release();
  host.join();
  logic.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_EQ(1, listener.calls.load());
  // Nothing is called after clear.
  list.notify("step", 1, nullptr);
  EXPECT_EQ(1, listener.calls.load());
}

// Calls from a host thread while the logic thread notifies.
TEST(MapAnimationsListenersMtTest, AddsAndClearsRaceWithNotifications) {
  veld::MapAnimationsListenerList list;
  GateListener unused;
  unused.release();
  std::atomic<bool> done{false};
  std::thread logic([&]() {
    for (int i = 0; i < 2000; ++i) list.notify("step", i & 1, nullptr);
    done = true;
  });
  int rounds = 0;
  while (!done.load() || rounds < 100) {
    list.add(&unused);
    list.clear();
    ++rounds;
  }
  logic.join();
  EXPECT_EQ(0u, list.size());
}

}  // namespace
