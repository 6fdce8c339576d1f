#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/bitmap.h"

namespace {

// Threads race to lock one bitmap. Whoever holds the lock fills the pixels
// with its own value and checks they are still all its own before unlocking:
// two holders at once, or writes not ordered by the lock, show as a mixed
// buffer (and as a race under ThreadSanitizer).
TEST(BitmapMtTest, OneHolderAtATime) {
  platform::Bitmap* bitmap = nullptr;
  ASSERT_EQ(platform::CreateBitmap(16, 16, platform::kBitmapFormatRgba8888, &bitmap), platform::kBitmapResultSuccess);
  constexpr int kThreads = 6;
  std::atomic<int> holders{0};
  std::atomic<bool> bad{false};
  std::atomic<int> wins{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        void* pixels = nullptr;
        if (platform::BitmapLockPixels(bitmap, &pixels) != platform::kBitmapResultSuccess) {
          std::this_thread::yield();
          continue;
        }
        if (holders.fetch_add(1) != 0) bad.store(true);
        auto* bytes = static_cast<uint8_t*>(pixels);
        for (int b = 0; b < 16 * 16 * 4; ++b) bytes[b] = static_cast<uint8_t>(t + 1);
        for (int b = 0; b < 16 * 16 * 4; ++b) {
          if (bytes[b] != t + 1) bad.store(true);
        }
        holders.fetch_sub(1);
        wins.fetch_add(1);
        if (platform::BitmapUnlockPixels(bitmap) != platform::kBitmapResultSuccess) bad.store(true);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad.load());
  EXPECT_GT(wins.load(), 0);
  platform::DestroyBitmap(bitmap);
}

}  // namespace
