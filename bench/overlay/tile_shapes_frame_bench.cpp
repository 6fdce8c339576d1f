// A frame of a vector tile's area kinds over a ring of 10,000 points (a wavy
// circle over most of a 512 x 512 view, reduced per zoom, clipped to the
// view and triangulated each frame) on the headless GL ES 3 context: the
// tile polygon fill inside its tile square, and the same ring as a prism
// (the depth pass, then the colour pass). Each frame ends with glFinish;
// the last one must have coloured the view's centre. After the table one
// line per kind gives the wall time per frame (the rasteriser works on
// threads of its own).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kScreen = 512;
constexpr double kCentre = 1.0e8;
constexpr int32_t kRingPoints = 10000;
constexpr double kRadius = 200.0;  // world units, one a pixel
constexpr double kPi = 3.14159265358979323846;
constexpr float kHeightMetres = 30.0f;
// x right, y down the screen: one world unit a pixel.
constexpr float kProjection[16] = {2.0f / kScreen, 0, 0, 0, 0, -2.0f / kScreen, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

std::vector<double> WavyRing() {
  std::vector<double> xy;
  for (int32_t i = 0; i < kRingPoints; ++i) {
    const double a = 2.0 * kPi * i / kRingPoints;
    const double r = kRadius * (1.0 + 0.05 * sin(a * 40.0));
    xy.push_back(kCentre + r * cos(a));
    xy.push_back(kCentre + r * sin(a));
  }
  return xy;
}

// The context, the view and the map context of one benchmark.
struct Frame {
  devkit::HeadlessEgl egl;
  orvo_owner_test::FlatView view{kCentre, kCentre, kScreen};
  std::unique_ptr<orvo_owner_test::FlatViewOwner> owner;
  std::unique_ptr<GLOverlayMapContext> context;
  GLRenderContext render;

  bool Start() {
    devkit::HeadlessEglOptions options;
    options.width = options.height = kScreen;
    if (!egl.Init(options) || egl.es_major_version() < 3) return false;
    view.view = orvo_owner_test::kIdentityMatrix;
    view.projection = view.viewProjection = kProjection;
    view.zoom = 17.0f;
    owner = std::make_unique<orvo_owner_test::FlatViewOwner>(view);
    context = std::make_unique<GLOverlayMapContext>(owner.get(), nullptr, nullptr);
    context->SetRenderContext(&render);
    context->UpdateMapState();
    return true;
  }
  void Clear() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // Whether the last frame coloured the view's centre (inside the ring and
  // the tile square), where the clear left black.
  bool DrewCentre() {
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(kScreen / 2, kScreen / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
  }
};

// The tile square: the view's whole width, its northern 3/4.
void TileSquare(double out[4]) {
  out[0] = kCentre - kScreen / 2;
  out[1] = kCentre - kScreen / 2;
  out[2] = kScreen;
  out[3] = 0.75 * kScreen;
}

void BM_TilePolygonFrame(benchmark::State& state) {
  Frame frame;
  if (!frame.Start()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  double t[4];
  TileSquare(t);
  GLTilePolygonOverlayOptions options;
  options.SetPolygons({std::make_shared<std::vector<double>>(WavyRing())}, false);
  options.SetClipAreas({GLTilePolygonOverlayOptions::ClipArea{
                           std::make_shared<std::vector<double>>(std::vector<double>{
                               t[0], t[1], t[0] + t[2], t[1], t[0] + t[2], t[1] + t[3], t[0], t[1] + t[3]}),
                           true}},
                       false);
  GLTilePolygonOverlay overlay;
  overlay.SetOptions(&options);
  overlay.SetMapContext(frame.context.get());
  overlay.SetFillColor(0.2f, 0.4f, 0.9f, 1.0f);
  auto drawFrame = [&frame, &overlay] {
    frame.Clear();
    overlay.Draw();
    glFinish();
  };
  // The first frame reduces the ring for the zoom and links the programs;
  // the timed frames are the steady ones after it.
  drawFrame();
  for (auto _ : state) drawFrame();
  if (!frame.DrewCentre()) state.SkipWithError("the tile polygon drew nothing at the view's centre");
  overlay.Release();
}

void BM_PolyhedronFrame(benchmark::State& state) {
  Frame frame;
  if (!frame.Start()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  double t[4];
  TileSquare(t);
  GLPolyhedronOverlayOptions options;
  options.SetPolygons({WavyRing()});
  options.SetTileRect(t[0], t[1], t[2], t[3]);
  GLPolyhedronOverlay overlay;
  overlay.SetOptions(&options);
  overlay.SetMapContext(frame.context.get());
  overlay.SetTopColor(0.9f, 0.85f, 0.8f, 1.0f);
  overlay.SetSideColor(0.6f, 0.5f, 0.5f, 1.0f);
  overlay.SetHeight(kHeightMetres);
  auto drawFrame = [&frame, &overlay] {
    frame.Clear();
    for (const bool colorPass : {false, true}) {
      overlay.SetColorPass(colorPass);
      overlay.Draw();
    }
    glFinish();
  };
  drawFrame();  // as above: the ring reduced, the programs linked
  size_t roofFloats = 0;
  for (auto _ : state) {
    drawFrame();
    roofFloats = overlay.RoofMeshes().empty() ? 0 : overlay.RoofMeshes()[0].size();
  }
  if (!frame.DrewCentre()) state.SkipWithError("the polyhedron drew nothing at the view's centre");
  state.counters["roof_vertices"] = static_cast<double>(roofFloats / kPolyhedronVertexFloats);
  overlay.Release();
}

BENCHMARK(BM_TilePolygonFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PolyhedronFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class TileShapesReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const char* const names[2][2] = {{"BM_TilePolygonFrame", "tile polygon"}, {"BM_PolyhedronFrame", "polyhedron"}};
    for (const auto& name : names) {
      const benchsummary::RunFigures* figures = Find(name[0]);
      if (figures == nullptr) continue;
      char line[160];
      snprintf(line, sizeof line, "%s frame, %d ring points: %.1f us\n", name[1], kRingPoints, figures->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TileShapesReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
