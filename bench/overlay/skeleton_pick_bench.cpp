// One skeleton item pick: the pick ray of a tap through the inverse of the
// model-view-projection matrix (one inverse, two point transforms) and the
// ray-against-box test, against the same work with glm (glm::inverse and
// glm's matrix-vector product) in the same run. After the table one line
// gives the time per pick and its ratio to glm's.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <glm/glm.hpp>
#include <ostream>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/core/overlay_picking.h"
#include "render/math/math.h"

namespace {

constexpr int kRepetitions = 5;
constexpr float kViewport[2] = {1080.0f, 2160.0f};
// Taps walk over the screen so that no two picks are the same.
constexpr int kTapCount = 64;

// A model placed, rotated and scaled in front of a perspective camera.
vitrel::Matrix4x4f ModelViewProjection() {
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::RotationX(1.5707963f);
  vitrel::Matrix4x4f::Multiply(model, model, vitrel::Matrix4x4f::RotationZ(0.6f));
  for (int i = 0; i < 12; ++i) model.m[i] *= 40.0f;
  vitrel::Matrix4x4f::Multiply(model, model, vitrel::Matrix4x4f::Translation(30.0, -12.0, 0.0));
  vitrel::Matrix4x4f view;
  vitrel::Matrix4x4f::LookAtRH(view, vitrel::Vector3f(0, -600, 900), vitrel::Vector3f(0, 0, 0),
                               vitrel::Vector3f(0, 0, 1));
  vitrel::Matrix4x4f projection;
  vitrel::Matrix4x4f::PerspectiveOffCenterRH(projection, -0.5f, 0.5f, -1.0f, 1.0f, 1.0f, 5000.0f);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, model, view);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projection);
  return mvp;
}

// Taps on an 8 x 8 grid of 12-pixel steps centred where the model's box
// centre shows, so that some picks hit and some miss.
void Tap(int i, float out[2]) {
  static const float* centre = [] {
    static float c[2];
    const float p[4] = {0.0f, 0.5f, 0.0f, 1.0f};
    const vitrel::Vector4f clip = vitrel::Matrix4x4f::TransformVector4(p, ModelViewProjection());
    c[0] = (clip.x / clip.w + 1.0f) * 0.5f * kViewport[0];
    c[1] = (1.0f - clip.y / clip.w) * 0.5f * kViewport[1];
    return c;
  }();
  out[0] = centre[0] + 12.0f * static_cast<float>(i % 8 - 4);
  out[1] = centre[1] + 12.0f * static_cast<float>(i / 8 - 4);
}

void BM_SkeletonPick(benchmark::State& state) {
  const vitrel::Matrix4x4f mvp = ModelViewProjection();
  veld::PickBox box;
  box.min = vitrel::Vector3f(-1.0f, -1.0f, -0.5f);
  box.max = vitrel::Vector3f(1.0f, 2.0f, 0.5f);
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float tap[2];
    Tap(i++ % kTapCount, tap);
    const veld::PickRay ray = veld::buildPickRay(tap, kViewport, mvp);
    hits += veld::intersectRayBox(ray, box) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The same pick written with glm.
bool GlmRayBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& mn, const glm::vec3& mx) {
  const glm::vec3 c = (mn + mx) * 0.5f;
  const glm::vec3 e = (mx - mn) * 0.5f;
  const glm::vec3 d = origin - c;
  for (int k = 0; k < 3; ++k) {
    if (fabsf(d[k]) > e[k] && d[k] * dir[k] >= 0.0f) return false;
  }
  const glm::vec3 w = glm::cross(dir, d);
  if (fabsf(w.x) > e.y * fabsf(dir.z) + e.z * fabsf(dir.y)) return false;
  if (fabsf(w.y) > e.x * fabsf(dir.z) + e.z * fabsf(dir.x)) return false;
  if (fabsf(w.z) > e.x * fabsf(dir.y) + e.y * fabsf(dir.x)) return false;
  return true;
}

void BM_GlmPick(benchmark::State& state) {
  const vitrel::Matrix4x4f source = ModelViewProjection();
  glm::mat4 mvp;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) mvp[col][row] = source.m[col * 4 + row];
  }
  const glm::vec3 mn(-1.0f, -1.0f, -0.5f), mx(1.0f, 2.0f, 0.5f);
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float tap[2];
    Tap(i++ % kTapCount, tap);
    const float ndcX = static_cast<float>(2.0 * tap[0] / kViewport[0] - 1.0);
    const float ndcY = static_cast<float>(2.0 * (kViewport[1] - tap[1]) / kViewport[1] - 1.0);
    const glm::mat4 inverse = glm::inverse(mvp);
    const glm::vec4 n = inverse * glm::vec4(ndcX, ndcY, 0.0f, 1.0f);
    const glm::vec4 f = inverse * glm::vec4(ndcX, ndcY, 1.0f, 1.0f);
    const glm::vec3 origin = glm::vec3(n) / n.w;
    const glm::vec3 dir = glm::normalize(glm::vec3(f) / f.w - origin);
    hits += GlmRayBox(origin, dir, mn, mx) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SkeletonPick)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GlmPick)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class SkeletonPickReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_SkeletonPick", "");
    const benchsummary::RunFigures* glm = Find("BM_GlmPick", "");
    if (ours == nullptr || glm == nullptr || glm->cpu_time <= 0) return;
    const double* oursHits = ours->counter("hit_share");
    const double* glmHits = glm->counter("hit_share");
    char line[240];
    snprintf(line, sizeof line,
             "skeleton pick: %.1f ns per pick, glm::inverse %.1f ns, ratio %.2f (hit share %.3f, glm %.3f)\n",
             ours->cpu_time, glm->cpu_time, ours->cpu_time / glm->cpu_time, oursHits != nullptr ? *oursHits : 0.0,
             glmHits != nullptr ? *glmHits : 0.0);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  SkeletonPickReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
