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
  while (ready.load() < 2) std::this_thread::yield();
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

}  // namespace
}  // namespace lane
