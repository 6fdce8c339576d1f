// Triangulation of area polygons: maco::TriangulatePolygon against earcut,
// the npm package, run through node on the same polygons in the same run
// (when node and the package are there: `npm install -g earcut`, or
// EARCUT_JS naming the package; otherwise against the figure recorded from
// these polygons on the project's machine, said so in the summary), and
// against GLU's tessellator called directly (a tessellator per polygon, odd
// winding, triangles only, each polygon's output kept as a vertex stream;
// one more run shares a single tessellator over all polygons, as a caller
// that owns one could). A second set gives every polygon a hole (so that
// our rings go through the sweep that checks them and the hole bridging),
// timed against earcut as well, without a goal. After the table: our speed
// as a multiple of earcut's and GLU's, and our throughput in contour
// vertices per second, next to the goals.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/core/util/polygon_triangulation.h"

namespace {

// The polygons of a tile's area features: star-shaped outlines of 6 to 96
// points, a third of them deeply concave, on a 4096-unit tile.
constexpr int kTessPolygons = 2000;
constexpr int kTessMinPoints = 6;
constexpr int kTessMaxPoints = 96;
constexpr int kTessRepetitions = 5;
constexpr double kTessEarcutRatioGoal = 1.0;
constexpr double kTessVerticesGoal = 3e6;
// earcut 3.2 under node 20 on these polygons (and on those with a hole), on
// the project's machine (median pass, pinned to 8 cores), for runs without
// node or the package.
constexpr double kRecordedEarcutVerticesPerSecond = 3.4e6;
constexpr double kRecordedEarcutHoledVerticesPerSecond = 2.4e6;
// The hole of the second set: a regular polygon round the star's centre,
// inside every star's kernel.
constexpr int kTessHolePoints = 8;
constexpr double kTessHoleRadius = 0.2;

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

// A polygon of the second set: the star, then its hole.
using Rings = std::vector<Contour>;

const std::vector<Rings>& HoledPolygons() {
  static const std::vector<Rings> polygons = [] {
    std::vector<Rings> out;
    for (const Contour& star : Polygons()) {
      double cx = 0, cy = 0, radius = 1e30;
      const size_t n = star.size() / 2;
      // The centre is the stars' (their points' angles are even), the
      // radius a fraction of the nearest point's distance.
      for (size_t i = 0; i < n; ++i) {
        cx += star[2 * i] / static_cast<double>(n);
        cy += star[2 * i + 1] / static_cast<double>(n);
      }
      for (size_t i = 0; i < n; ++i) radius = std::min(radius, hypot(star[2 * i] - cx, star[2 * i + 1] - cy));
      Contour hole;
      for (int i = 0; i < kTessHolePoints; ++i) {
        const double angle = 2 * M_PI * i / kTessHolePoints;
        hole.push_back(static_cast<float>(cx + kTessHoleRadius * radius * cos(angle)));
        hole.push_back(static_cast<float>(cy + kTessHoleRadius * radius * sin(angle)));
      }
      out.push_back({star, hole});
    }
    return out;
  }();
  return polygons;
}

int64_t HoledVertices() {
  int64_t count = 0;
  for (const Rings& rings : HoledPolygons()) {
    for (const Contour& ring : rings) count += static_cast<int64_t>(ring.size() / 2);
  }
  return count;
}

// ---- earcut through node: each set of polygons goes to a file as float
// points (a polygon count, then per polygon its ring count and per ring its
// point count and x, y pairs), a script gives each polygon to earcut as an
// array of numbers with its holes' starts, warms up, times 15 passes over
// the set and prints the fastest and the median pass.

constexpr const char* kEarcutScript = R"js('use strict';
const fs = require('fs');
const path = require('path');
function load() {
  const names = [];
  if (process.env.EARCUT_JS) names.push(process.env.EARCUT_JS);
  names.push('earcut');
  try {
    const root = require('child_process').execSync('npm root -g', {stdio: ['ignore', 'pipe', 'ignore']});
    names.push(path.join(root.toString().trim(), 'earcut'));
  } catch (e) {}
  for (const name of names) {
    try {
      const m = require(name);
      return typeof m === 'function' ? m : m.default;
    } catch (e) {}
  }
  return null;
}
const earcut = load();
if (typeof earcut !== 'function') {
  console.log('missing');
  process.exit(0);
}
for (const file of process.argv.slice(2)) {
  const bytes = fs.readFileSync(file);
  let at = 0;
  const int = () => {
    const v = bytes.readInt32LE(at);
    at += 4;
    return v;
  };
  const polygons = [];
  for (let p = 0, count = int(); p < count; ++p) {
    const xy = [];
    const holes = [];
    for (let r = 0, rings = int(); r < rings; ++r) {
      if (r > 0) holes.push(xy.length / 2);
      for (let i = 0, n = int(); i < 2 * n; ++i, at += 4) xy.push(bytes.readFloatLE(at));
    }
    polygons.push([xy, holes.length > 0 ? holes : undefined]);
  }
  const pass = () => {
    let indexes = 0;
    for (const [xy, holes] of polygons) indexes += earcut(xy, holes).length;
    return indexes;
  };
  let indexes = 0;
  for (let w = 0; w < 5; ++w) indexes = pass();
  const times = [];
  for (let r = 0; r < 15; ++r) {
    const start = process.hrtime.bigint();
    pass();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log('earcut ' + times[0] + ' ' + times[times.length >> 1] + ' ' + indexes);
}
)js";

struct EarcutFigures {
  // Whether earcut ran in this run (else the recorded figure stands).
  bool measured = false;
  double fastest_ms = 0;
  double median_ms = 0;
  long long indexes = 0;
};

bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && written;
}

std::vector<uint8_t> EncodeSet(const std::vector<Rings>& polygons) {
  std::vector<uint8_t> bytes;
  auto put_int = [&bytes](int32_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + sizeof v);
  };
  put_int(static_cast<int32_t>(polygons.size()));
  for (const Rings& rings : polygons) {
    put_int(static_cast<int32_t>(rings.size()));
    for (const Contour& ring : rings) {
      put_int(static_cast<int32_t>(ring.size() / 2));
      const uint8_t* b = reinterpret_cast<const uint8_t*>(ring.data());
      bytes.insert(bytes.end(), b, b + ring.size() * sizeof(float));
    }
  }
  return bytes;
}

// The figures of earcut on the plain set and on the set with holes.
struct NodeEarcutRun {
  EarcutFigures plain;
  EarcutFigures holed;
};

NodeEarcutRun RunEarcutThroughNode() {
  NodeEarcutRun run;
  if (system("command -v node > /dev/null 2>&1") != 0) return run;
  char dir_template[] = "/tmp/tessellation_bench_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return run;
  const std::string script = std::string(dir) + "/earcut_pass.cjs";
  const std::string plain = std::string(dir) + "/polygons.bin";
  const std::string holed = std::string(dir) + "/holed.bin";
  std::vector<Rings> plain_set;
  for (const Contour& contour : Polygons()) plain_set.push_back({contour});
  const std::vector<uint8_t> plain_bytes = EncodeSet(plain_set);
  const std::vector<uint8_t> holed_bytes = EncodeSet(HoledPolygons());
  if (WriteFile(script, kEarcutScript, strlen(kEarcutScript)) &&
      WriteFile(plain, plain_bytes.data(), plain_bytes.size()) &&
      WriteFile(holed, holed_bytes.data(), holed_bytes.size())) {
    const std::string command = "node " + script + " " + plain + " " + holed + " 2> /dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      for (EarcutFigures* figures : {&run.plain, &run.holed}) {
        char line[256] = {};
        if (fgets(line, sizeof line, pipe) != nullptr &&
            sscanf(line, "earcut %lf %lf %lld", &figures->fastest_ms, &figures->median_ms, &figures->indexes) == 3 &&
            figures->median_ms > 0) {
          figures->measured = true;
        }
      }
      pclose(pipe);
    }
  }
  unlink(script.c_str());
  unlink(plain.c_str());
  unlink(holed.c_str());
  rmdir(dir);
  return run;
}

NodeEarcutRun& NodeEarcut() {
  static NodeEarcutRun run;
  return run;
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

void BM_TriangulatePolygonWithHole(benchmark::State& state) {
  std::vector<maco::TriangulatedPolygon> polygons(HoledPolygons().size());
  for (size_t p = 0; p < polygons.size(); ++p) {
    for (const Contour& ring : HoledPolygons()[p]) {
      for (size_t i = 0; i < ring.size(); i += 2) polygons[p].AppendPoint(ring[i], ring[i + 1]);
      polygons[p].EndContour();
    }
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
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * HoledVertices());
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
    ->Repetitions(benchsmoke::Repeats(kTessRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TriangulatePolygonWithHole)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kTessRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GluDirect)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kTessRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GluDirectSharedTess)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kTessRepetitions))
    ->ReportAggregatesOnly(true);

// Prints earcut's figure of a set (measured or recorded) and ours as a
// multiple of it; `goal` 0 for none.
void PrintEarcutLines(std::ostream& out, const char* set, const EarcutFigures& earcut, double recorded, double vertices,
                      const double* rate, double goal) {
  char line[260];
  const double earcut_rate = earcut.measured ? vertices / (earcut.median_ms / 1e3) : recorded;
  if (earcut.measured) {
    snprintf(line, sizeof line,
             "tessellation%s: earcut through node: %.2f M contour vertices/s (median of 15 passes, fastest %.2f M/s), "
             "%lld indexes a pass\n",
             set, earcut_rate / 1e6, vertices / (earcut.fastest_ms / 1e3) / 1e6, earcut.indexes);
  } else {
    snprintf(line, sizeof line,
             "tessellation%s: no node or earcut package here: the recorded earcut figure stands (%.2f M contour "
             "vertices/s)\n",
             set, earcut_rate / 1e6);
  }
  out << line;
  if (rate == nullptr) return;
  const double ratio = *rate / earcut_rate;
  if (goal > 0) {
    snprintf(line, sizeof line, "tessellation%s: ours at %.2fx the speed of earcut%s (goal >= %.1fx) %s\n", set, ratio,
             earcut.measured ? "" : " (recorded)", goal, ratio >= goal ? "met" : "MISSED");
  } else {
    snprintf(line, sizeof line, "tessellation%s: ours at %.2fx the speed of earcut%s, %.2f M contour vertices/s\n", set,
             ratio, earcut.measured ? "" : " (recorded)", *rate / 1e6);
  }
  out << line;
}

class TessellationReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_TriangulatePolygon");
    const double* rate = ours != nullptr ? ours->counter("items_per_second") : nullptr;
    PrintEarcutLines(out, "", NodeEarcut().plain, kRecordedEarcutVerticesPerSecond,
                     static_cast<double>(ContourVertices()), rate, kTessEarcutRatioGoal);
    char line[240];
    for (const char* name : {"BM_GluDirect", "BM_GluDirectSharedTess"}) {
      const benchsummary::RunFigures* glu = Find(name);
      if (ours == nullptr || glu == nullptr || ours->cpu_time <= 0) continue;
      snprintf(line, sizeof line, "tessellation: ours at %.2fx the speed of %s\n", glu->cpu_time / ours->cpu_time,
               name);
      out << line;
    }
    if (rate != nullptr) {
      snprintf(line, sizeof line, "tessellation: %.2f M contour vertices/s (goal >= %.1f M/s) %s\n", *rate / 1e6,
               kTessVerticesGoal / 1e6, *rate >= kTessVerticesGoal ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* holed = Find("BM_TriangulatePolygonWithHole");
    PrintEarcutLines(out, " (with a hole)", NodeEarcut().holed, kRecordedEarcutHoledVerticesPerSecond,
                     static_cast<double>(HoledVertices()),
                     holed != nullptr ? holed->counter("items_per_second") : nullptr, 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TessellationReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] { NodeEarcut() = RunEarcutThroughNode(); });
}
