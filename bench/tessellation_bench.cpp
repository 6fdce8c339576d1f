// Triangulation of area polygons: maco::TriangulatePolygon against calling
// GLU's tessellator directly (a tessellator per polygon, odd winding,
// triangles only, each polygon's output kept as a vertex stream). One more
// run shares a single tessellator over all polygons, as a caller that owns
// one could. After the table: our speed as a fraction of GLU's, and our
// throughput in contour vertices per second, next to the goals.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_base/core/util/polygon_triangulation.h"

namespace {

// The polygons of a tile's area features: star-shaped outlines of 6 to 96
// points, a third of them deeply concave, on a 4096-unit tile.
constexpr int kTessPolygons = 2000;
constexpr int kTessMinPoints = 6;
constexpr int kTessMaxPoints = 96;
constexpr int kTessRepetitions = 5;
constexpr double kTessRatioGoal = 0.9;
constexpr double kTessVerticesGoal = 3e6;

using Contour = std::vector<float>;  // x, y per point

std::vector<Contour> TessBenchPolygons() {
  std::vector<Contour> polygons;
  uint32_t x = 0x2545F491u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<double>(x) / 4294967296.0;
  };
  for (int p = 0; p < kTessPolygons; ++p) {
    const int points = kTessMinPoints + static_cast<int>(next() * (kTessMaxPoints - kTessMinPoints + 1));
    const double cx = 200 + next() * 3600;
    const double cy = 200 + next() * 3600;
    const double radius = 20 + next() * 180;
    const bool concave = p % 3 == 0;
    Contour contour;
    for (int i = 0; i < points; ++i) {
      const double angle = 2 * M_PI * i / points;
      const double r = radius * (concave && i % 2 == 1 ? 0.35 + 0.3 * next() : 0.8 + 0.2 * next());
      contour.push_back(static_cast<float>(cx + r * cos(angle)));
      contour.push_back(static_cast<float>(cy + r * sin(angle)));
    }
    polygons.push_back(std::move(contour));
  }
  return polygons;
}

const std::vector<Contour>& Polygons() {
  static const std::vector<Contour> polygons = TessBenchPolygons();
  return polygons;
}

int64_t ContourVertices() {
  int64_t count = 0;
  for (const Contour& contour : Polygons()) count += static_cast<int64_t>(contour.size() / 2);
  return count;
}

// Both sides start from contours made before the timing: ours as the
// polygon records, GLU's as the float points it converts to doubles.
void BM_TriangulatePolygon(benchmark::State& state) {
  std::vector<maco::TriangulatedPolygon> polygons(Polygons().size());
  for (size_t p = 0; p < polygons.size(); ++p) {
    const Contour& contour = Polygons()[p];
    for (size_t i = 0; i < contour.size(); i += 2) polygons[p].AppendPoint(contour[i], contour[i + 1]);
  }
  int64_t indexes = 0;
  for (auto _ : state) {
    for (maco::TriangulatedPolygon& polygon : polygons) {
      if (!maco::TriangulatePolygon(&polygon)) {
        state.SkipWithError("triangulation failed");
        return;
      }
      indexes += polygon.GetIndexCount();
      benchmark::DoNotOptimize(polygon.GetIndices().data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ContourVertices());
  state.counters["indexes"] = static_cast<double>(indexes) / static_cast<double>(state.iterations());
}

// ---- GLU, called directly: the output is the stream of vertex data.

struct GluOutput {
  std::vector<void*> stream;
};

void GLAPIENTRY GluBegin(GLenum, void*) {}
void GLAPIENTRY GluEdge(GLboolean, void*) {}
void GLAPIENTRY GluVertex(void* vertex, void* polygon) { static_cast<GluOutput*>(polygon)->stream.push_back(vertex); }
void GLAPIENTRY GluCombine(GLdouble coords[3], void* data[4], GLfloat weight[4], void** out, void* polygon) {
  (void)coords;
  (void)weight;
  (void)polygon;
  *out = data[0];
}

using GluCallback = void(GLAPIENTRY*)();

GLUtesselator* NewGluTess() {
  GLUtesselator* tess = gluNewTess();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<GluCallback>(&GluBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<GluCallback>(&GluEdge));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<GluCallback>(&GluVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<GluCallback>(&GluCombine));
  return tess;
}

size_t GluTessellate(GLUtesselator* tess, const Contour& contour, std::vector<GLdouble>* coords, GluOutput* out) {
  const size_t points = contour.size() / 2;
  coords->resize(points * 3);
  out->stream.clear();
  gluTessBeginPolygon(tess, out);
  gluTessBeginContour(tess);
  for (size_t i = 0; i < points; ++i) {
    GLdouble* c = &(*coords)[i * 3];
    c[0] = contour[i * 2];
    c[1] = contour[i * 2 + 1];
    c[2] = 0.0;
    gluTessVertex(tess, c, c);
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  return out->stream.size();
}

// Like ours, each polygon keeps its triangles (in a buffer of its own that
// is reused from iteration to iteration).
void BM_GluDirect(benchmark::State& state) {
  std::vector<GLdouble> coords;
  GluOutput out;
  std::vector<std::vector<void*>> kept(Polygons().size());
  int64_t indexes = 0;
  for (auto _ : state) {
    for (size_t p = 0; p < kept.size(); ++p) {
      GLUtesselator* tess = NewGluTess();
      indexes += static_cast<int64_t>(GluTessellate(tess, Polygons()[p], &coords, &out));
      gluDeleteTess(tess);
      kept[p].assign(out.stream.begin(), out.stream.end());
      benchmark::DoNotOptimize(kept[p].data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ContourVertices());
  state.counters["indexes"] = static_cast<double>(indexes) / static_cast<double>(state.iterations());
}

void BM_GluDirectSharedTess(benchmark::State& state) {
  std::vector<GLdouble> coords;
  GluOutput out;
  std::vector<std::vector<void*>> kept(Polygons().size());
  GLUtesselator* tess = NewGluTess();
  for (auto _ : state) {
    for (size_t p = 0; p < kept.size(); ++p) {
      GluTessellate(tess, Polygons()[p], &coords, &out);
      kept[p].assign(out.stream.begin(), out.stream.end());
      benchmark::DoNotOptimize(kept[p].data());
    }
  }
  gluDeleteTess(tess);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ContourVertices());
}

BENCHMARK(BM_TriangulatePolygon)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kTessRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GluDirect)->Unit(benchmark::kMillisecond)->Repetitions(kTessRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_GluDirectSharedTess)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kTessRepetitions)
    ->ReportAggregatesOnly(true);

class TessellationReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_TriangulatePolygon");
    char line[200];
    for (const char* name : {"BM_GluDirect", "BM_GluDirectSharedTess"}) {
      const benchsummary::RunFigures* glu = Find(name);
      if (ours == nullptr || glu == nullptr || ours->cpu_time <= 0) continue;
      const double ratio = glu->cpu_time / ours->cpu_time;
      snprintf(line, sizeof line, "tessellation: ours at %.2fx the speed of %s (goal >= %.1fx) %s\n", ratio, name,
               kTessRatioGoal, ratio >= kTessRatioGoal ? "met" : "MISSED");
      out << line;
    }
    if (ours != nullptr) {
      if (const double* rate = ours->counter("items_per_second")) {
        snprintf(line, sizeof line, "tessellation: %.2f M contour vertices/s (goal >= %.1f M/s) %s\n", *rate / 1e6,
                 kTessVerticesGoal / 1e6, *rate >= kTessVerticesGoal ? "met" : "MISSED");
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TessellationReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
