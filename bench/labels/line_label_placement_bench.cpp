// Road names placed along their roads: 300 names of 8 glyphs on polylines
// of 200 points (gentle curves, 2,000 world units long) in a 512 x 512 view
// pitched 60 degrees, laid out again every frame (the glyphs walked along
// the projected line, turned back into world offsets, checked for spacing,
// their angles and boxes built), with
//   BM_ProjectGlyphPoints   projecting the same glyph world points through
//                           the camera alone: the reference
//   BM_LineLabelRelayout    the whole relayout of every name at its anchor
//   BM_LineLabelCollisionCopies
//                           the copies of every name that a collision pass
//                           posted with all of them registered takes (the
//                           collision thread boxes the copies, never the
//                           names the logic thread lays out)
// After the runs the program prints the relayout's time per frame next to
// its goal and as a multiple of the reference.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "labels/line/line_anchor_set.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "map_base/core/camera/map_core_camera.h"

namespace {

constexpr int32_t kNames = 300;
constexpr int32_t kGlyphs = 8;
constexpr int32_t kPoints = 200;
constexpr float kPitch = 60.0f;
using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;
constexpr float kFont = 16.0f;
constexpr double kGoalMs = 0.5;
constexpr float kLineLength = 2000.0f;
constexpr float kWiggle = 40.0f;
constexpr float kWiggleTurns = 6.0f;

constexpr char kReferenceName[] = "BM_ProjectGlyphPoints";
constexpr char kRelayoutName[] = "BM_LineLabelRelayout";
constexpr char kCopiesName[] = "BM_LineLabelCollisionCopies";

struct Scene {
  maco::MapCoreCamera camera;
  std::vector<std::unique_ptr<veld::RoadLabelAnchorGroup>> groups;
  std::vector<veld::RoadLabelAnchor> anchors;
  std::vector<vitrel::SmartPtr<veld::LineLabelItem>> names;
  std::vector<vitrel::Vector3d> glyphPoints;
};

bool BuildScene(Scene* s) {
  {
    line_label_test::SetUpCamera(s->camera, kPitch);
    const float pixelToWorld = s->camera.GetPixelUnit();
    // 15 rows of 20 gentle curves, each 2,000 units long (a point every 10
    // units, 6 pixels near the target), across the near half of the view.
    s->anchors.resize(kNames);
    for (int32_t k = 0; k < kNames; ++k) {
      const float cx = -500.0f + 50.0f * static_cast<float>(k % 20);
      const float cy = -150.0f + 25.0f * static_cast<float>(k / 20);
      auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
      group->polyline.kind = veld::kRoadPolylineKind2D;
      group->polyline.originX = kTargetX;
      group->polyline.originY = kTargetY;
      for (int32_t i = 0; i < kPoints; ++i) {
        const float t = static_cast<float>(i) / (kPoints - 1);
        group->polyline.points.push_back(cx + kLineLength * (t - 0.5f));
        group->polyline.points.push_back(cy + kWiggle * sinf(kWiggleTurns * t));
      }
      veld::RoadLabelAnchor& anchor = s->anchors[static_cast<size_t>(k)];
      anchor.segment = kPoints / 2;
      group->polyline.ReadPoint(kPoints / 2, &anchor.point);
      std::string text(static_cast<size_t>(kGlyphs), 'n');
      vitrel::SmartPtr<veld::LineLabelItem> name = veld::CreateLineLabelFromText(text.c_str(), 0x20001);
      name->SetOrigin(kTargetX, kTargetY);
      name->SetFontSize(static_cast<uint8_t>(kFont));
      name->AllocateGlyphArrays(kGlyphs);
      for (veld::LineGlyphRecord& record : name->Glyphs().glyphRecords) {
        record.fontSize = static_cast<uint8_t>(kFont);
        record.advance = kFont;
        record.height = kFont;
      }
      veld::LabelCalculatorNew::ComputeGlyphOffsets(nullptr, *name, pixelToWorld);
      if (!veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &s->camera, name.Get(), group.get(), &anchor, true)) {
        fprintf(stderr, "name %d cannot be placed\n", k);
      }
      for (const vitrel::Vector3f& w : name->Glyphs().currentSet.worldOffsets) {
        s->glyphPoints.emplace_back(kTargetX + w.x, kTargetY + w.y, w.z);
      }
      s->groups.push_back(std::move(group));
      s->names.push_back(std::move(name));
    }
  }
  return true;
}

Scene& TheScene() {
  static Scene scene;
  static const bool built = BuildScene(&scene);
  (void)built;
  return scene;
}

void BM_ProjectGlyphPoints(benchmark::State& state) {
  Scene& s = TheScene();
  vitrel::Vector3f screen;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const vitrel::Vector3d& p : s.glyphPoints) {
      s.camera.WorldToScreen(screen, p, true);
      sum += screen.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["points"] = static_cast<double>(s.glyphPoints.size());
}
BENCHMARK(BM_ProjectGlyphPoints)->Unit(benchmark::kMillisecond);

void BM_LineLabelRelayout(benchmark::State& state) {
  Scene& s = TheScene();
  int64_t failed = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < s.names.size(); ++k) {
      veld::LineLabelItem* name = s.names[k].Get();
      if (!veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &s.camera, name, s.groups[k].get(), &s.anchors[k], true)) {
        ++failed;
        continue;
      }
      veld::LabelCalculatorNew::BuildGlyphBoxes(name, &s.camera, false, 1.0f);
    }
  }
  if (failed > 0) state.SkipWithError("a name could not be placed");
}
BENCHMARK(BM_LineLabelRelayout)->Unit(benchmark::kMillisecond);

void BM_LineLabelCollisionCopies(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<vitrel::SmartPtr<veld::LineLabelItem>> copies;
  copies.reserve(s.names.size());
  for (auto _ : state) {
    copies.clear();
    for (const vitrel::SmartPtr<veld::LineLabelItem>& name : s.names) copies.push_back(name->TakeCollisionCopy());
    benchmark::DoNotOptimize(copies.data());
  }
}
BENCHMARK(BM_LineLabelCollisionCopies)->Unit(benchmark::kMillisecond);

class PlacementReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* reference = Find(kReferenceName);
    const benchsummary::RunFigures* relayout = Find(kRelayoutName);
    if (reference == nullptr || relayout == nullptr) {
      out << "line label relayout " << kNames << " names: not measured\n";
      return;
    }
    out << "line label relayout " << kNames << " names: " << relayout->real_time << " ms a frame (goal <= " << kGoalMs
        << " ms, " << (relayout->real_time <= kGoalMs ? "met" : "NOT MET") << ")\n";
    out << "line label relayout vs projecting the glyph points: ratio "
        << (reference->real_time > 0.0 ? relayout->real_time / reference->real_time : 0.0) << "\n";
    if (const benchsummary::RunFigures* copies = Find(kCopiesName)) {
      out << "line label collision copies " << kNames << " names: " << copies->real_time << " ms a pass\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  PlacementReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
