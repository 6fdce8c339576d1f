// A Lottie render object's prepare of a 200-point path, filled and stroked
// (tessellation through the canvas path, antialiasing fringe, mesh bytes),
// against GLU's tessellation alone of the same outline in the same run.
// After the table a line gives the ratio (prepare time / GLU time, best of
// the repetitions) next to its goal.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "lottie/lottie_render_obj.h"
#include "render/geometry/canvas_path.h"
#include "render/geometry/contour_tessellator.h"

namespace {

constexpr int kPoints = 200;

// A star-like outline: radius alternating between 100 and 60.
const std::vector<float>& Outline() {
  static const std::vector<float> points = [] {
    std::vector<float> p;
    for (int i = 0; i < kPoints; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kPoints;
      const float r = (i % 2) ? 60.0f : 100.0f;
      p.push_back(128.0f + r * cosf(a));
      p.push_back(128.0f + r * sinf(a));
    }
    return p;
  }();
  return points;
}

void BuildPath(orvo::lottie::RenderObj* obj) {
  const std::vector<float>& p = Outline();
  obj->resetPath();
  obj->moveTo(p[0], p[1]);
  for (size_t i = 2; i < p.size(); i += 2) obj->lineTo(p[i], p[i + 1]);
  obj->closePath();
}

void BM_GluTessellation(benchmark::State& state) {
  const std::vector<float>& p = Outline();
  const int32_t ends[1] = {kPoints};
  vitrel::ContourSet contours;
  contours.points = p.data();
  contours.point_count = kPoints;
  contours.contour_ends = ends;
  contours.contour_count = 1;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vitrel::TessellateContoursNonZero(contours, 100000, &vertices, &indices));
  }
}
BENCHMARK(BM_GluTessellation)->Repetitions(benchsmoke::Repeats(5));

void BM_PrepareFillAndStroke(benchmark::State& state) {
  orvo::lottie::LottieRenderParam param;
  orvo::lottie::DrawStyle fill;
  orvo::lottie::DrawStyle stroke;
  stroke.style = orvo::lottie::kStyleStroke;
  stroke.width = 4.0f;
  vitrel::CanvasPath path;
  for (auto _ : state) {
    vitrel::SmartPtr<orvo::lottie::RenderObj> filled = vitrel::MakeSmart<orvo::lottie::RenderObj>(&path);
    BuildPath(filled.Get());
    filled->prepare(param, fill);
    vitrel::SmartPtr<orvo::lottie::RenderObj> stroked = vitrel::MakeSmart<orvo::lottie::RenderObj>(&path);
    BuildPath(stroked.Get());
    stroked->prepare(param, stroke);
    benchmark::DoNotOptimize(stroked->vertexCount());
  }
}
BENCHMARK(BM_PrepareFillAndStroke)->Repetitions(benchsmoke::Repeats(5));

class Reporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* glu = Find("BM_GluTessellation");
    const benchsummary::RunFigures* prepare = Find("BM_PrepareFillAndStroke");
    if (glu == nullptr || prepare == nullptr || glu->cpu_time <= 0) return;
    char line[256];
    snprintf(line, sizeof(line), "lottie prepare: %d points at %.2fx the time of GLU tessellation alone (goal <= 2)\n",
             kPoints, prepare->cpu_time / glu->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
