/*
 * Four threads look up the same 1,000 elements of one collection and count the wrong answers. The
 * parts are merged before the first thread starts, so the threads share a collection that no
 * longer grows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_base/roads/effect/line_part_collection.h"

namespace maco {
namespace {

// Line labels locate elements from several threads; the index cache is
// guarded.
TEST(LinePartCollectionMtTest, ConcurrentLocatesAgree) {
  LinePartCollection c;
  for (int p = 0; p < 20; ++p) {
    auto part = std::make_unique<LinePart>();
    part->data_.reset(new uint8_t[1]);
    for (int i = 0; i < 50; ++i) part->elements_.push_back(std::make_unique<LinePartElement>());
    ASSERT_TRUE(c.Merge(std::move(part)));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&c, &wrong, t] {
      for (int round = 0; round < 3; ++round) {
        for (uint32_t n = 0; n < 1000; ++n) {
          // 7 shares no factor with 1000, so a round asks for each element once. The thread number
          // shifts the start: n = 1 in thread 2 asks for 33, which is element 33 of part 0.
          const uint32_t m = (n * 7 + t * 13) % 1000;
          int32_t part = -1, local = -1;
          if (!c.Locate(m, &part, &local) || part != static_cast<int32_t>(m / 50) ||
              local != static_cast<int32_t>(m % 50)) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace maco
