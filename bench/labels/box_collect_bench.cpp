// One frame of the 3D geometry overlay's box work on the calling thread:
// 1,000 box items are brought up to date and collect their coloured
// vertices into one draw list placed against the camera, as the overlay's
// layout does, with the boxes still or all rescaled each frame. The
// reference is a plain loop that writes the same number of coloured
// vertices (the unit cube scaled and moved per box) into one array. After
// the table: the frame time against its goal, as a multiple of the
// reference, and the draws the list makes per frame (one per batch of
// 16-bit indexes; the GL draw count itself is checked on Mesa by the box
// frame test).
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/map_box_overlay_item.h"
#include "overlay/point/map_point_overlay.h"

namespace {

using veld::MapBoxOverlayItem;

constexpr int kBoxes = 1000;
constexpr int32_t kTemplateA = 1;
constexpr int32_t kTemplateB = 2;
constexpr uint32_t kFaces[veld::kBoxFaces] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                              0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
// Goals (bench/goals.tsv): a frame within 1 ms.
constexpr double kFrameGoalMs = 1.0;

using BoxProxy = veld::MapOverlayItemProxyOf<MapBoxOverlayItem>;

struct BoxScene {
  BoxScene() : overlay(vitrel::MakeSmart<veld::MapOverlayProxyOf<veld::Map3DGeometryOverlay>>(true)) {
    veld::MapBoxGeometryTemplate faces;
    std::copy(kFaces, kFaces + veld::kBoxFaces, faces.faces);
    geometry()->setGeometryTemplate(kTemplateA, kTemplateB, &faces);
    for (int i = 0; i < kBoxes; ++i) {
      auto box = vitrel::MakeSmart<BoxProxy>(0, true);
      overlay->addItem(std::vector<veld::MapOverlayItemWrap>{box});
      veld::MapBoxParam param;
      param.sizes[0] = 10.0f + i % 7;
      param.sizes[1] = 20.0f + i % 5;
      param.sizes[2] = 30.0f + i % 3;
      param.templateA = kTemplateA;
      param.templateB = kTemplateB;
      const double position[3] = {116.3 + 0.0001 * (i % 40), 39.9 + 0.0001 * (i / 40), 0.0};
      box->impl()->setBoxParam(param, position, 0);
      boxes.push_back(box);
    }
  }
  veld::Map3DGeometryOverlay* geometry() { return static_cast<veld::Map3DGeometryOverlay*>(overlay->getImpl()); }

  // One frame: every box brought up to date and collected into one list;
  // the list's draws.
  size_t Frame(bool rescale, int frame, size_t* records) {
    veld::DrawList list;
    list.setCamera(kCamera, kViewProjection);
    for (const auto& box : boxes) {
      MapBoxOverlayItem* item = box->impl();
      if (rescale) item->setBoxScale(0, 1.0 + 0.01 * (frame % 10));
      item->recalculate(nullptr, false);
      item->collectDraw(&list);
    }
    *records = list.records().size();
    return list.getBatchCount();
  }

  static constexpr double kCamera[3] = {2.2e8, 1.0e8, 0.0};
  static constexpr float kViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  veld::MapOverlayWrap overlay;
  std::vector<vitrel::SmartPtr<BoxProxy>> boxes;
};

void BM_BoxCollect(benchmark::State& state) {
  BoxScene scene;
  const bool rescale = state.range(0) != 0;
  int frame = 0;
  size_t records = 0;
  size_t draws = 0;
  for (auto _ : state) {
    draws = scene.Frame(rescale, ++frame, &records);
    benchmark::DoNotOptimize(draws);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["draws"] = static_cast<double>(draws);
}

// The same vertices written by a plain loop: 24 vertices of 7 floats per
// box (the unit cube's corners per face), scaled and moved.
void BM_PlainVertices(benchmark::State& state) {
  const bool rescale = state.range(0) != 0;
  veld::BoxUnitMesh mesh;
  mesh.Build(1, 1, 1);
  const size_t vertices = mesh.positions.size() / 3;
  std::vector<float> out(static_cast<size_t>(kBoxes) * vertices * veld::kBoxVertexFloats);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    const float s = rescale ? 1.0f + 0.01f * (frame % 10) : 1.0f;
    float* at = out.data();
    for (int b = 0; b < kBoxes; ++b) {
      const float size[3] = {(20.0f + b % 5) * s, (10.0f + b % 7) * s, (30.0f + b % 3) * s};
      for (size_t v = 0; v < vertices; ++v) {
        const float* p = &mesh.positions[v * 3];
        at[0] = p[0] * size[0] * veld::kBoxWorldUnitsPerMetre + b;
        at[1] = p[1] * size[1] * veld::kBoxWorldUnitsPerMetre;
        at[2] = (p[2] + 0.5f) * size[2] * veld::kBoxWorldUnitsPerMetre;
        const uint32_t c = kFaces[(v / 4) % veld::kBoxFaces];
        at[3] = ((c >> 16) & 0xFF) / 255.0f;
        at[4] = ((c >> 8) & 0xFF) / 255.0f;
        at[5] = (c & 0xFF) / 255.0f;
        at[6] = 1.0f;
        at += veld::kBoxVertexFloats;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_BoxCollect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class BoxCollectReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* ours : RunsOf("BM_BoxCollect")) {
      const benchsummary::RunFigures* ref = Find("BM_PlainVertices", ours->args);
      const char* motion = ours->args == "1" ? "rescaled" : "still";
      const double ms = ours->cpu_time / 1000.0;
      char line[200];
      snprintf(line, sizeof(line), "box collect 1000 %s: %.3f ms (goal <= %.1f ms) %s\n", motion, ms, kFrameGoalMs,
               ms <= kFrameGoalMs ? "met" : "MISSED");
      out << line;
      if (const double* draws = ours->counter("draws")) {
        snprintf(line, sizeof(line), "box collect 1000 %s: %.0f draw(s) per frame\n", motion, *draws);
        out << line;
      }
      if (ref == nullptr || ref->cpu_time <= 0) continue;
      snprintf(line, sizeof(line), "box collect 1000 %s vs plain vertices: ratio %.2f\n", motion,
               ours->cpu_time / ref->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  BoxCollectReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
