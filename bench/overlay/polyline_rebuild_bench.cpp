// The rebuild of a textured polyline of 4,500 points (thinning, clipping to
// the build region with the wrap-around, building through the item's line
// builder), against the engine's line mesh builder stroking the same points
// in the same run. After the table one line gives the rebuild time and the
// ratio.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"

namespace {

constexpr int32_t kPoints = 4500;
constexpr int32_t kLineWidth = 12;
constexpr int32_t kTextureId = 7;
constexpr int kRepetitions = 5;
// Large enough that a float cannot hold positions around it finely, so BM_LineMeshStroke subtracts
// it while the values are still doubles.
constexpr double kCentre = 100000000.0;
// The view is 2048 world units wide; the line winds through it.
constexpr double kViewSize = 2048.0;

// One world unit a pixel, the map centred at (kCentre, kCentre).
class BenchPosture : public veld::CMapPostureImpl {
 public:
  bool getMapCenter(double& x, double& y) const override {
    x = y = kCentre;
    return true;
  }
  bool getMapCenter(double& x, double& y, double& z) const override {
    x = y = kCentre;
    z = 0.0;
    return true;
  }
  // Gives the low corner and the size, not two corners: x and y are 100,000,000 - 1,024 =
  // 99,998,976, and w and h are 2,048. The points of LinePoints stay within 900 units of the
  // centre in x and 600 in y, so the whole line lies inside this bound.
  bool getMapBound(double& x, double& y, double& w, double& h, bool) const override {
    x = y = kCentre - kViewSize / 2;
    w = h = kViewSize;
    return true;
  }
  float getZoomLevel() const override { return 16.0f; }
  float getPixelUnit() const override { return 1.0f; }
  float getPitchAngle() const override { return 0.0f; }
};

// Reports success without uploading anything, so the rebuild needs no graphics context.
class UploadedTexture : public veld::CMapOverlayTexture {
 public:
  UploadedTexture() : CMapOverlayTexture(nullptr) {}
  bool uploadTexture(veld::IMapView*) override { return true; }
};

// A cache with fixed contents: creating and updating are refused, and the one texture is put
// straight into the map by BenchView. A lookup of any other id gives an empty pointer.
class TextureMap : public veld::IMapOverLayTextureCache {
 public:
  int32_t createTexture(veld::OverlayTextureParam&, int64_t) override { return -1; }
  bool updateTexture(veld::OverlayTextureParam&, int64_t) override { return false; }
  bool destroyTexture(int64_t id) override { return textures.erase(id) > 0; }
  vitrel::SmartPtr<veld::IOverlayTexture> findTexture(int64_t id) override {
    auto it = textures.find(id);
    return it == textures.end() ? vitrel::SmartPtr<veld::IOverlayTexture>() : it->second;
  }
  void destroyTextures(int32_t) override { textures.clear(); }
  void uploadTextures(veld::IMapView*) override {}
  uint32_t getCapacity() const override { return 500; }
  uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
  void releasePendingTextures() override {}
  std::map<int64_t, vitrel::SmartPtr<veld::IOverlayTexture>> textures;
};

class BenchView : public veld::CMapView {
 public:
  BenchView() : CMapView(0) {
    auto* map = new TextureMap();
    auto texture = vitrel::MakeSmart<UploadedTexture>();
    // 16 by 64 pixels of four bytes each, 4,096 bytes, all 255.
    std::vector<uint8_t> pixels(16 * 64 * 4, 255);
    veld::OverlayTextureParam param;
    param.resID = kTextureId;
    param.iconType = veld::kOverlayIconRawData;
    param.dataBuffer = pixels.data();
    param.dataSize = static_cast<int32_t>(pixels.size());
    param.width = 16;
    param.height = 64;
    texture->setResID(kTextureId, false);
    texture->setTextureParam(param, true);
    map->textures[kTextureId] = texture;
    // The lambda wraps the raw map pointer in a unique_ptr, which makes the receiver its owner. It
    // may therefore run only once; a second run would give the same map two owners and delete it
    // twice. The texture is put into the map beforehand, while this constructor still holds the
    // pointer.
    handler = vitrel::MakeSmart<veld::OverlayTextureHandler>(
        [map](uint32_t) { return std::unique_ptr<veld::IMapOverLayTextureCache>(map); }, 0);
    handler->getOrCreateCache();
  }
  // The getter is const but has to return a pointer to non-const, hence the cast on the member.
  veld::IMapViewPosture* getPosture() const override { return const_cast<BenchPosture*>(&posture); }
  // Only the texture facet is answered here; other ids go to the base class. The temporary smart
  // pointer takes a reference of its own and Detach passes it to the caller, so the handler member
  // keeps its hold.
  veld::IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id != veld::kFacetOverlayTextures) return CMapView::getInterfaceInner(id);
    return vitrel::SmartPtr<veld::IInterfaceBase>(handler).Detach();
  }
  BenchPosture posture;
  vitrel::SmartPtr<veld::OverlayTextureHandler> handler;
};

// A winding line through the view: 4,500 points a few units apart, closer
// than the thinning distance where the curve is flat.
const std::vector<veld::Coord3D<double>>& LinePoints() {
  static const std::vector<veld::Coord3D<double>> points = [] {
    std::vector<veld::Coord3D<double>> out;
    for (int32_t i = 0; i < kPoints; ++i) {
      // t runs from 0 to just under 1, so x advances 1,800 / 4,500 = 0.4 units a point, while y
      // changes by at most about 2.4. The sine covers 18 radians, nearly three waves. Point 2,250
      // has t = 0.5 and lies at the centre in x and about 247 units above it in y.
      const double t = static_cast<double>(i) / kPoints;
      out.push_back({kCentre - 900.0 + 1800.0 * t, kCentre + 600.0 * sin(t * 18.0), 0.0});
    }
    return out;
  }();
  return points;
}

void BM_PolylineRebuild(benchmark::State& state) {
  // The item needs a view for its posture and textures, so the view is attached to the overlay
  // before the item gets that overlay as its owner. All of this happens once, outside the timed
  // loop.
  auto view = vitrel::MakeSmart<BenchView>();
  veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, false);
  overlay->getImpl()->setMapView(view.Get());
  auto proxy = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<veld::MapPolylineOverlayItem>>(0, false);
  veld::MapPolylineOverlayItem* item = proxy->impl();
  item->setOwner(overlay->getImpl());
  item->setWidths(kLineWidth, 2);
  veld::PolylineTexturePair pair;
  pair.lineTextureId = kTextureId;
  item->Textures().setLineTextures(pair);
  item->Textures().setTextured(true);
  const std::vector<veld::Coord3D<double>>& points = LinePoints();
  item->setPoints(points.data(), kPoints, veld::kOverlayCoordWorld20);
  int64_t vertices = 0;
  for (auto _ : state) {
    // Each run invalidates the item and hands it the points again before recalculate, so taking in
    // all 4,500 points is part of the measured time.
    item->invalidate();
    // A new thinning distance each run, so that thinning runs too.
    item->setPoints(points.data(), kPoints, veld::kOverlayCoordWorld20);
    item->recalculate(view.Get(), false);
    // The builder is fetched again after each recalculate and may be null, in which case the run
    // adds no vertices.
    const veld::OverlayLineBuilder* builder = item->lineBuilder();
    for (int32_t m = 0; builder != nullptr && m < builder->getMeshCount(); ++m) vertices += builder->getVertexCount(m);
    benchmark::ClobberMemory();
  }
  // Takes the item off the overlay and the overlay off the view while all of them are still alive;
  // the smart pointers release them after this.
  item->setOwner(nullptr);
  overlay->getImpl()->setMapView(nullptr);
  // The sum over all runs becomes an average per run: 10 runs with 90,000 vertices in total give
  // 9,000. The lower limit of 1 avoids dividing by zero when no run took place.
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_LineMeshStroke(benchmark::State& state) {
  const std::vector<veld::Coord3D<double>>& points = LinePoints();
  maco::LineMeshBuilder line;
  // Half of the item's width on each side, 12 / 2 = 6, so that both benchmarks stroke a line
  // equally wide.
  line.half_width = line.half_width_left = line.half_width_right = kLineWidth / 2.0f;
  line.join_width = kLineWidth / 2.0f;
  line.cap_style = 1;
  line.vertex_layout_id = maco::kVertexLayout3dExtrusionUv;
  int64_t vertices = 0;
  for (auto _ : state) {
    line.Reset();
    // The centre is subtracted before the cast to float. Near 100,000,000 neighbouring floats are
    // 8 apart, so with the 0.4 unit steps in x many points would fall together if the cast came
    // first. This call takes point 0, which is why the loop starts at 1.
    line.BeginLine2D(0, static_cast<float>(points[0].x - kCentre), static_cast<float>(points[0].y - kCentre));
    for (int32_t i = 1; i < kPoints; ++i) {
      line.AddPoint2D(static_cast<float>(points[i].x - kCentre), static_cast<float>(points[i].y - kCentre));
    }
    // Runs after the last point is added; the vertex count read next belongs to the mesh of this
    // run.
    line.BuildJoined();
    vertices += line.mesh.vertex_count;
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

BENCHMARK(BM_PolylineRebuild)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LineMeshStroke)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class PolylineRebuildReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const std::vector<const benchsummary::RunFigures*> rebuild = RunsOf("BM_PolylineRebuild");
    const std::vector<const benchsummary::RunFigures*> stroke = RunsOf("BM_LineMeshStroke");
    // Prints nothing unless both benchmarks have figures, and guards the division by the stroke
    // time. The unit is the microsecond set at registration: 900 us against 300 us prints 3.00x.
    if (rebuild.empty() || stroke.empty() || stroke[0]->cpu_time <= 0.0) return;
    char line[200];
    snprintf(line, sizeof line,
             "polyline rebuild, %d textured points: %.1f us, at %.2fx the line mesh builder (%.1f us)\n", kPoints,
             rebuild[0]->cpu_time, rebuild[0]->cpu_time / stroke[0]->cpu_time, stroke[0]->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  PolylineRebuildReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
