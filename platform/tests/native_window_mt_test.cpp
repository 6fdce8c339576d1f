#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/native_window.h"

namespace {

// Threads take and drop references while the last owner lets go; the window
// must be freed exactly once, after every thread is done with it (a free too
// early or twice shows under the sanitizers).
TEST(NativeWindowMtTest, ReferencesFromManyThreads) {
  for (int round = 0; round < 20; ++round) {
    platform::NativeWindow* window = platform::CreateNativeWindow(64, 32, platform::kWindowFormatRgba8888);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) platform::NativeWindowAcquire(window);  // one per thread
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([window, &bad] {
        for (int i = 0; i < 500; ++i) {
          platform::NativeWindowAcquire(window);
          if (platform::NativeWindowGetWidth(window) != 64) bad.store(true);
          platform::NativeWindowRelease(window);
        }
        platform::NativeWindowRelease(window);
      });
    }
    platform::NativeWindowRelease(window);  // the creator's reference
    for (auto& th : threads) th.join();
    EXPECT_FALSE(bad.load());
  }
}

// Readers on other threads see only sizes that were set (and, under
// ThreadSanitizer, no unsynchronised access).
TEST(NativeWindowMtTest, GeometryChangesWhileRead) {
  platform::NativeWindow* window = platform::CreateNativeWindow(100, 100, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<bool> bad{false};
  std::thread writer([&] {
    for (int i = 0; i < 5000; ++i) {
      if (i % 2 == 0) {
        platform::NativeWindowSetBuffersGeometry(window, 300, 200, platform::kWindowFormatRgb565);
      } else {
        platform::NativeWindowSetBuffersGeometry(window, 0, 0, 0);
      }
    }
    stop.store(true);
  });
  std::thread reader([&] {
    while (!stop.load()) {
      int32_t w = platform::NativeWindowGetWidth(window);
      int32_t h = platform::NativeWindowGetHeight(window);
      if ((w != 100 && w != 300) || (h != 100 && h != 200)) bad.store(true);
    }
  });
  writer.join();
  reader.join();
  EXPECT_FALSE(bad.load());
  platform::NativeWindowRelease(window);
}

}  // namespace
