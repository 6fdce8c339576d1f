// The solid 3D turn arrow while the map zooms: a 2 s zoom at 60 frames a
// second (120 frames, zoom 15 to 17) in a pitched view that draws overlay
// items in 3D. The solid mesh depends on the zoom, so every frame rebuilds
// it (half width, depth and edges scale with the level) and prepares its
// parts; the parts go to a sink that keeps nothing, so no drawing is
// measured. The arrow is a 40-point manoeuvre stretch with heights. After
// the table one line gives the time per rebuild and the rebuilds per zoom.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kZoomFrames = 120;  // 2 s at 60 frames a second
constexpr float kZoomFrom = 15.0f;
constexpr float kZoomTo = 17.0f;
constexpr int kArrowPoints = 40;
constexpr float kPitch = 40.0f;
constexpr int32_t kFillTexture = 1;
constexpr int32_t kBorderTexture = 2;

// World units a pixel halve with every level; pitched.
class ZoomPosture : public veld::point_test::FlatPosture {
 public:
  float getPitchAngle() const override { return kPitch; }
  float getZoomLevel() const override { return zoom; }
  float getPixelUnit() const override { return static_cast<float>(pow(2.0, 18.0 - zoom)); }
};

class ZoomView : public veld::point_test::PointTestView {
 public:
  veld::IMapViewPosture* getPosture() const override { return const_cast<ZoomPosture*>(&zooming); }
  ZoomPosture zooming;
};

class CountingSolidMesh : public veld::Arrow3DMeshBuilderImpl {
 public:
  explicit CountingSolidMesh(int64_t* builds) : m_builds(builds) {}
  bool build() override {
    ++*m_builds;
    return veld::Arrow3DMeshBuilderImpl::build();
  }

 private:
  int64_t* m_builds;
};

// The arrow in a view that draws in 3D, counting its solid builds.
class ZoomArrow : public veld::MapArrow3DOverlayItem {
 public:
  ZoomArrow(int32_t code, bool lock) : MapArrow3DOverlayItem(code, lock) {}
  std::unique_ptr<veld::IArrow3DMeshBuilder> createSolidMesh() override {
    return std::make_unique<CountingSolidMesh>(&builds);
  }
  bool viewDrawsIn3D(veld::IMapView*) const override { return true; }
  int64_t builds = 0;
};

class DiscardingSink : public veld::IArrowPassSink {
 public:
  void drawPass(veld::IMapView*, vitrel::LayoutParameter*, const veld::ArrowPartMesh& mesh, const veld::ArrowPartStyle&,
                const veld::ArrowPassRecord&) override {
    benchmark::DoNotOptimize(mesh.vertexCount);
  }
};

void BM_SolidArrowZoom(benchmark::State& state) {
  ZoomView view;
  if (!veld::point_test::AddTexture(view.textures, kFillTexture, 16, 16, 0) ||
      !veld::point_test::AddTexture(view.textures, kBorderTexture, 16, 16, 0)) {
    state.SkipWithError("no textures");
    return;
  }
  veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeArrow, false);
  overlay->setMapView(&view);
  auto proxy = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<ZoomArrow>>(0, false);
  ZoomArrow* arrow = proxy->impl();
  overlay->addItem(veld::MapOverlayItemWrap(proxy.Get()));
  DiscardingSink sink;
  arrow->setPassSink(&sink);
  // A winding stretch of 40 points 6 units apart, rising by 0.5 a point.
  std::vector<veld::Coord3D<double>> points;
  double x = view.zooming.cx - 120.0;
  double y = view.zooming.cy;
  double heading = 0.0;
  for (int i = 0; i < kArrowPoints; ++i) {
    points.push_back({x, y, 0.5 * i});
    heading += 0.2 * sin(i * 0.3);
    x += cos(heading) * 6.0;
    y += sin(heading) * 6.0;
  }
  arrow->setPoints(points.data(), kArrowPoints, veld::kOverlayCoordWorld20);
  arrow->setPoints3D(points.data(), kArrowPoints, veld::kOverlayCoordWorld20);
  veld::PolylineTexturePair textures;
  textures.lineTextureId = kFillTexture;
  textures.borderTextureId = kBorderTexture;
  arrow->Textures().setLineTextures(textures);
  arrow->setWidths(24, 2);
  arrow->solidStyle().setSolidEnabled(true);
  for (auto _ : state) {
    for (int f = 0; f < kZoomFrames; ++f) {
      view.zooming.zoom = kZoomFrom + (kZoomTo - kZoomFrom) * static_cast<float>(f) / (kZoomFrames - 1);
      arrow->Layout(nullptr);
    }
  }
  if (arrow->getRecalculateStatus() != veld::kArrowMeshSolid3D) state.SkipWithError("the solid mesh was not built");
  const double zooms = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["rebuilds_per_zoom"] = static_cast<double>(arrow->builds) / zooms;
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

BENCHMARK(BM_SolidArrowZoom)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class SolidArrowZoomReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find("BM_SolidArrowZoom", "");
    if (run == nullptr) return;
    const double* rebuilds = run->counter("rebuilds_per_zoom");
    const double perZoom = rebuilds != nullptr && *rebuilds > 0.0 ? *rebuilds : kZoomFrames;
    char line[160];
    // cpu_time is in the run's unit (ms) per 2 s zoom.
    snprintf(line, sizeof line, "solid arrow rebuild in a 2 s zoom: %.3f ms per rebuild, %.0f rebuilds per zoom\n",
             run->cpu_time / perZoom, perZoom);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  SolidArrowZoomReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
