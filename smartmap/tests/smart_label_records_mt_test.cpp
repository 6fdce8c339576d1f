// The smart map's service writes the view's highlight settings on its
// thread while the label side takes snapshots on another: every snapshot
// is one whole setting (its style key and texts agree), never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/tests/wait_until.h"
#include "smartmap/service/smart_label_records.h"

namespace smartmap {
namespace {

TEST(SmartLabelFieldStoreMtTest, SnapshotsTakenWhileTheServiceWritesAreWhole) {
  SmartLabelFieldStore store;
  constexpr int kWrites = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread writer([&] {
    for (int i = 1; i <= kWrites; ++i) {
      // Halfway the writer waits for the reader's first snapshot, so the
      // two overlap however the threads are scheduled: on a loaded machine
      // the writer could otherwise finish before the reader first runs.
      if (i == kWrites / 2) {
        engine_test::WaitUntil([&] { return taken.load() != 0; });
      }
      SmartHighlightStyle style;
      style.enabled[0] = style.enabled[1] = 1;
      style.styleKey = i;
      style.texts = {std::to_string(i), std::to_string(i)};
      SmartPropertyList clicks;
      clicks.Set("id", std::to_string(i));
      ASSERT_TRUE(store.setHighlightStyle(style));
      ASSERT_TRUE(store.setClickProperties(SmartClickMap::kClick, clicks));
    }
    done.store(true);
  });
  SmartLabelFields fields;
  uint64_t version = 0;
  int lastKey = 0;
  // The reader runs until the writer is done, then takes the last one.
  while (!done.load()) {
    if (!store.snapshot(&fields, &version)) {
      std::this_thread::yield();
      continue;
    }
    taken.fetch_add(1);
    const SmartHighlightStyle& style = fields.highlightStyle;
    if (style.styleKey == 0) continue;
    ASSERT_EQ(2u, style.texts.size());
    EXPECT_EQ(std::to_string(style.styleKey), style.texts[0]);
    EXPECT_EQ(style.texts[0], style.texts[1]);
    EXPECT_GE(style.styleKey, lastKey);
    lastKey = style.styleKey;
  }
  writer.join();
  store.snapshot(&fields, &version);
  EXPECT_EQ(kWrites, fields.highlightStyle.styleKey);
  EXPECT_EQ(std::to_string(kWrites), *fields.clickProperties.Find("id"));
  EXPECT_GT(taken.load(), 0);
}

}  // namespace
}  // namespace smartmap
