/*
 * Stresses a screen source with one writer and several readers at once. The main thread changes
 * the view quadrilaterals and calls Update, while the reader threads fetch copies and test a key
 * against the view. A copy whose numbers differ proves that a reader got in halfway through a
 * write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/tests/screen_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "platform/tests/wait_until.h"

namespace {

using screentest::SetViewQuad;
using maco::ScreenSource;

constexpr int kUpdates = 2000;
constexpr int kReaders = 2;

// Every quadrilateral the writer stores has all eight numbers equal, so a
// reader that sees two different numbers saw a torn copy.
maco::ViewQuad Uniform(double v) { return maco::ViewQuad{{{v, v}, {v, v}, {v, v}, {v, v}}}; }

TEST(ScreenSourceMtTest, ReadersNeverSeeAHalfCopiedQuadrilateral) {
  screentest::TestFramework fw;
  // Without this state Update returns false and copies nothing, so there would be no writes to
  // race with.
  fw.GetStateMachine()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  screentest::ScreenFixture screen(&fw);
  ScreenSource* source = screen.source.Get();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      const uint64_t key = maco::MakeGridKey(10, 3, 3);
      while (!done.load(std::memory_order_acquire)) {
        for (int32_t i = 0; i < ScreenSource::kViewQuadCount; ++i) {
          const maco::ViewQuad quad = source->GetViewQuad(i);
          for (const maco::ViewPoint& p : quad.p) {
            if (p.x != quad.p[0].x || p.y != quad.p[0].x) torn.fetch_add(1);
          }
        }
        source->IsKeyInView(key, maco::kMapDataGeneric);
        reads.fetch_add(1);
      }
    });
  }

  screentest::FrameParameter param(&fw);
  for (int n = 1; n <= kUpdates; ++n) {
    // The values are unique to update and index, as in 20003 for index 3 of the last update, so a
    // mix of two writes shows up.
    for (int32_t i = 0; i < ScreenSource::kViewQuadCount; ++i) SetViewQuad(&fw, i, Uniform(n * 10.0 + i));
    ASSERT_TRUE(source->Update(&param));
  }
  // Let the readers run at least once after the last copy.
  engine_test::WaitUntil([&] { return reads.load() >= kReaders; });
  done.store(true, std::memory_order_release);
  // The threads use this function's locals by reference and must end before those go and before
  // the count is judged.
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(source->GetViewQuad(3).p[2].y, kUpdates * 10.0 + 3);
}

}  // namespace
