// The lane style painter's rebuild after a style change: a style of lane
// render records for every lane main key (71012-71022) with 24 sub keys
// each at the lane levels 17-20, alternating between two colourings (a
// day and a night style), rebuilt by the lane scene's painter with the
// colour slot layout of the lane style groups. Prints the rebuild time
// against its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_render_scene.h"

namespace {

constexpr int32_t kSubKeysPerMain = 24;
constexpr int32_t kRepetitions = 5;
constexpr double kMicrosPerMilli = 1000.0;

std::vector<lane::LaneStyleRecordTableRef> MakeStyle(uint32_t tint) {
  std::vector<lane::LaneStyleRecordTableRef> tables;
  for (int32_t main = lane::kLaneStyleMainKeyFirst; main <= lane::kLaneStyleMainKeyLast; ++main) {
    for (int32_t sub = 1; sub <= kSubKeysPerMain; ++sub) {
      vitrel::SmartPtr<maco::CMapLaneRenderStyle> style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
      style->SetLevels(17, 20);
      style->fillColor = tint ^ static_cast<uint32_t>(main * 31 + sub);
      style->strokeColor = tint ^ static_cast<uint32_t>(sub);
      style->grade = static_cast<uint8_t>(sub % 3);
      style->texture.name = "lane_texture";
      vitrel::SmartPtr<maco::StyleFileRecord> table = vitrel::MakeSmart<maco::StyleFileRecord>();
      table->SetType(maco::kStyleKindLaneRender);
      table->MergeRecordForMode(style.Get(), 0, 0);
      lane::LaneStyleRecordTableRef ref;
      ref.type = maco::kStyleKindLaneRender;
      ref.mainKey = main;
      ref.subKey = sub;
      ref.table = vitrel::SmartPtr<maco::StyleRecordTable>(table.Get());
      tables.push_back(ref);
    }
  }
  return tables;
}

void BM_LanePainterRebuild(benchmark::State& state) {
  lane::CZvLaneRenderScene scene;
  const std::vector<lane::LaneStyleRecordTableRef> styles[2] = {MakeStyle(0xFF000000u), MakeStyle(0xFF203040u)};
  vitrel::SmartPtr<lane::CZvLRResourcePainter> painter = vitrel::MakeSmart<lane::CZvLRResourcePainter>(&scene);
  CoreUserParameter params;
  float level = 0.0f;
  size_t which = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.SetStyleRecordTables(styles[which]);
    which ^= 1u;
    state.ResumeTiming();
    painter->InitStyleColorAndFlag(&params, level);
    benchmark::DoNotOptimize(painter->GetStyleBlock().fillColors.size());
  }
  state.counters["keys"] = static_cast<double>(styles[0].size());
  state.counters["entries"] = static_cast<double>(painter->GetStyleBlock().fillColors.size());
}
BENCHMARK(BM_LanePainterRebuild)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class LanePainterReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find("BM_LanePainterRebuild");
    if (run == nullptr) return;
    // Times are in the benchmark's unit (microseconds).
    out << "lane painter rebuild after a style change: " << run->real_time / kMicrosPerMilli << " ms (goal <= 1 ms)\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  LanePainterReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
