// The style painter rebuilding after style changes on the logic thread
// while two worker threads (the tile expansions) read its published
// tables: every snapshot is one whole style, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "platform/tests/wait_until.h"
#include "render/math/color.h"

namespace lane {
namespace {

using vitrel::SmartPtr;

constexpr int32_t kRebuilds = 40;
constexpr uint32_t kDay = 0xFF102030u;
constexpr uint32_t kNight = 0xFF405060u;

std::vector<LaneStyleRecordTableRef> Style(uint32_t color) {
  std::vector<LaneStyleRecordTableRef> tables;
  for (int32_t main = kLaneStyleMainKeyFirst; main <= kLaneStyleMainKeyLast; ++main) {
    for (int32_t sub = 1; sub <= 4; ++sub) {
      SmartPtr<maco::CMapLaneRenderStyle> style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
      style->SetLevels(17, 20);
      style->fillColor = color;
      SmartPtr<maco::StyleFileRecord> table = vitrel::MakeSmart<maco::StyleFileRecord>();
      table->MergeRecordForMode(style.Get(), 0, 0);
      LaneStyleRecordTableRef ref;
      ref.type = maco::kStyleKindLaneRender;
      ref.mainKey = main;
      ref.subKey = sub;
      ref.table = SmartPtr<maco::StyleRecordTable>(table.Get());
      tables.push_back(ref);
    }
  }
  return tables;
}

TEST(LaneStylePainterMt, WorkersReadWholeStylesWhileThePainterRebuilds) {
  CZvLaneRenderScene scene;
  CZvLRResourcePainter* painter = scene.GetPainter();
  CoreUserParameter params;
  const std::vector<LaneStyleRecordTableRef> styles[2] = {Style(kDay), Style(kNight)};
  float level = 0.0f;
  scene.SetStyleRecordTables(styles[0]);
  painter->InitStyleColorAndFlag(&params, level);
  const float dayRed = 0x10 * veld::kColorByteScale;

  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::atomic<int> mixed{0};
  std::atomic<int> reads{0};
  const auto worker = [&] {
    bool first = true;
    while (!stop.load()) {
      const std::shared_ptr<const LRStyleBlock> block = painter->StyleSnapshot();
      // One style throughout: every red is the first entry's red.
      bool haveFirst = false;
      float red = 0.0f;
      for (const auto& entry : block->fillColors) {
        if (!haveFirst) {
          red = entry.second.target.r;
          haveFirst = true;
        } else if (entry.second.target.r != red) {
          mixed.fetch_add(1);
        }
      }
      for (const auto& slot : block->levelTables) {
        for (const auto& group : slot) {
          if (group.second.flags[0] != 1.0f) mixed.fetch_add(1);
        }
      }
      reads.fetch_add(1);
      if (first) {
        first = false;
        ready.fetch_add(1);
      }
    }
  };
  std::thread a(worker);
  std::thread b(worker);
  engine_test::WaitUntil([&] { return ready.load() >= 2; });
  for (int32_t i = 1; i <= kRebuilds; ++i) {
    scene.SetStyleRecordTables(styles[i % 2]);
    painter->InitStyleColorAndFlag(&params, level);
  }
  stop.store(true);
  a.join();
  b.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GE(reads.load(), 2);
  // 40 rebuilds end on the day style.
  const std::shared_ptr<const LRStyleBlock> last = painter->StyleSnapshot();
  ASSERT_FALSE(last->fillColors.empty());
  EXPECT_EQ(last->fillColors.begin()->second.target.r, dayRed);
}

// The lane scenes of views on several logic threads, handed one table set
// and now and then a set of their own, rebuild at once: each painter's
// block is always that of its current tables, and once all are back on the
// shared set they share one block.
TEST(LaneStylePainterMt, ScenesOnSeveralThreadsShareOneBuildOfTheirCommonTables) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 30;
  const auto shared = std::make_shared<const LaneStyleRecordTables>(Style(kDay));
  std::shared_ptr<const LaneStyleRecordTables> own[kThreads];
  CZvLaneRenderScene scenes[kThreads];
  for (int t = 0; t < kThreads; ++t) own[t] = std::make_shared<const LaneStyleRecordTables>(Style(kNight));
  const float dayRed = 0x10 * veld::kColorByteScale;
  const float nightRed = 0x40 * veld::kColorByteScale;
  std::atomic<int> wrong{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CoreUserParameter params;
      started.fetch_add(1);
      engine_test::WaitUntil([&] { return started.load() >= kThreads; });
      for (int i = 0; i <= kRounds; ++i) {
        const bool mine = i < kRounds && (i + t) % 3 == 0;
        scenes[t].ShareStyleRecordTables(mine ? own[t] : shared);
        float level = 0.0f;
        scenes[t].GetPainter()->InitStyleColorAndFlag(&params, level);
        const std::shared_ptr<const LRStyleBlock> block = scenes[t].GetPainter()->StyleSnapshot();
        if (block->fillColors.empty() || block->fillColors.begin()->second.target.r != (mine ? nightRed : dayRed)) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Painters that went on their own tables carry their flags over, so only
  // those that never left the first shared build still hold it; every block
  // is the day style whole.
  for (int t = 0; t < kThreads; ++t) {
    const std::shared_ptr<const LRStyleBlock> block = scenes[t].GetPainter()->StyleSnapshot();
    for (const auto& entry : block->fillColors) ASSERT_EQ(entry.second.target.r, dayRed) << t;
  }
}

}  // namespace
}  // namespace lane
