// Building and staging one frame of 3,000 camera-facing sprites through the
// sprite builder into the particle batch (orientation, corners, colours and
// UVs written as 96-byte quads), against a plain loop writing the same quads
// from positions and corner offsets in the same run. Nothing is drawn: the
// batch's staged vertices are dropped after each frame. The summary line
// gives both processor times, the ratio and the allocations per frame; a
// second line gives the ratio to a plain loop writing the same facing quads
// from the same instance records (goal: at most 2).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "devkit/egl/egl_headless.h"
#include "particle/render/effect_renderer.h"
#include "particle/render/sprite_builder.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_render_system.h"

namespace {

constexpr int32_t kSprites = 3000;
// The smoke run (bench_smoke.h) times a few frames for the summary.
const int32_t kSummaryFrames = benchsmoke::Pick(2000, 20);

struct Staging {
  Staging() {
    devkit::HeadlessEglOptions options;
    egl.Init(options);
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs->Initialize(nullptr, 0);
    framework.Init();
    framework.SetRenderSystem(rs.Get());
    renderer = particle::CreateEffectRenderer(kSprites, &framework, &context);
    builder = renderer->CreateSpriteBuilder();
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1};
    renderer->SetCameraMatrix(camera);
    params.billboard = particle::kBillboardFacing;
    params.up = particle::Vector3{0, 1, 0};
    instances.resize(kSprites);
    for (int32_t i = 0; i < kSprites; ++i) {
      particle::SpriteInstanceParams& p = instances[static_cast<size_t>(i)];
      p.world = particle::Affine43::RotationZ(0.001f * static_cast<float>(i));
      p.world.m[3][0] = static_cast<float>(i % 60);
      p.world.m[3][1] = static_cast<float>(i / 60);
      const particle::Vector2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
      for (int k = 0; k < 4; ++k) p.cornerPositions[k] = corners[k];
    }
  }
  ~Staging() {
    builder.reset();
    renderer.Reset();
    framework.Uninit();
    rs->Destroy();
  }
  void Frame() {
    builder->BeginBuild(&context, params, kSprites, nullptr);
    for (const particle::SpriteInstanceParams& p : instances) builder->BuildInstance(params, p, nullptr);
    builder->EndBuild(&context, params, nullptr);
    sink += renderer->GetBatch().GetStagedBytes();
    renderer->GetBatch().Discard();
  }
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  vitrel::LayoutParameter context;
  particle::EffectRendererRef renderer;
  std::unique_ptr<particle::SpriteBuilder> builder;
  particle::SpriteNodeParams params;
  std::vector<particle::SpriteInstanceParams> instances;
  int64_t sink = 0;
};

// The same quads from translation and corner offsets, no orientation.
struct PlainQuads {
  PlainQuads() : staged(static_cast<size_t>(kSprites) * 96), positions(kSprites) {
    for (int32_t i = 0; i < kSprites; ++i) positions[static_cast<size_t>(i)] = {float(i % 60), float(i / 60), 0.0f};
  }
  void Frame() {
    uint8_t* cursor = staged.data();
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto& p : positions) {
      for (int k = 0; k < 4; ++k) {
        particle::SpriteVertex v{
            {p[0] + corners[k][0], p[1] + corners[k][1], p[2]}, 0xFFFFFFFFu, {uvs[k][0], uvs[k][1]}};
        memcpy(cursor, &v, sizeof v);
        cursor += sizeof v;
      }
    }
    sink += staged[static_cast<size_t>(kSprites) * 96 - 1];
  }
  std::vector<uint8_t> staged;
  std::vector<std::array<float, 3>> positions;
  int64_t sink = 0;
};

// The same camera-facing quads written by a plain loop from the same
// instance records: each instance's scale from its matrix rows, its corners
// scaled and put on the camera's axes (made once, as the camera stays) at
// its translation, its corner colours and its UV rectangle. This is the
// work the builder does for a facing billboard, without the builder, the
// batch or the node parameters around it.
struct PlainFacingQuads {
  explicit PlainFacingQuads(const Staging& staging)
      : instances(staging.instances), staged(static_cast<size_t>(kSprites) * 96) {
    particle::Vector3 x;
    particle::Vector3 y;
    particle::Vector3 z;
    particle::FacingAxes(staging.renderer->GetViewDirection(), staging.params.up, &x, &y, &z);
    axis_x = {-x.x, -x.y, -x.z};
    axis_y = {y.x, y.y, y.z};
  }
  void Frame() {
    uint8_t* cursor = staged.data();
    for (const particle::SpriteInstanceParams& p : instances) {
      const float(*m)[3] = p.world.m;
      const float sx = sqrtf(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
      const float sy = sqrtf(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2]);
      const particle::UvRect& uv = p.uv;
      const float uvs[4][2] = {
          {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x, uv.y}, {uv.x + uv.width, uv.y}};
      particle::SpriteVertex quad[4];
      for (int k = 0; k < 4; ++k) {
        const float cx = p.cornerPositions[k].x * sx;
        const float cy = p.cornerPositions[k].y * sy;
        quad[k] = particle::SpriteVertex{
            {cx * axis_x[0] + cy * axis_y[0] + m[3][0], cx * axis_x[1] + cy * axis_y[1] + m[3][1],
             cx * axis_x[2] + cy * axis_y[2] + m[3][2]},
            p.cornerColours[k],
            {uvs[k][0], uvs[k][1]}};
      }
      memcpy(cursor, quad, sizeof quad);
      cursor += sizeof quad;
    }
    sink += staged[static_cast<size_t>(kSprites) * 96 - 1];
  }
  const std::vector<particle::SpriteInstanceParams>& instances;
  std::array<float, 3> axis_x;
  std::array<float, 3> axis_y;
  std::vector<uint8_t> staged;
  int64_t sink = 0;
};

void BM_SpriteStaging(benchmark::State& state) {
  Staging staging;
  for (auto _ : state) staging.Frame();
  benchmark::DoNotOptimize(staging.sink);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteStaging);

void BM_PlainQuads(benchmark::State& state) {
  PlainQuads plain;
  for (auto _ : state) plain.Frame();
  benchmark::DoNotOptimize(plain.sink);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_PlainQuads);

// The thread's processor time, not the wall clock: on a loaded machine the
// wall clock counts the time the thread waited for a core.
double ThreadMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

template <typename F>
double MicrosPerFrame(F&& frame) {
  const double start = ThreadMicros();
  for (int32_t i = 0; i < kSummaryFrames; ++i) frame();
  return (ThreadMicros() - start) / kSummaryFrames;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Staging staging;
  PlainQuads plain;
  staging.Frame();
  const uint64_t before = benchalloc::AllocationCount();
  const double ours = MicrosPerFrame([&] { staging.Frame(); });
  const double allocations = static_cast<double>(benchalloc::AllocationCount() - before) / kSummaryFrames;
  const double reference = MicrosPerFrame([&] { plain.Frame(); });
  PlainFacingQuads facing(staging);
  const double facing_reference = MicrosPerFrame([&] { facing.Frame(); });
  benchmark::DoNotOptimize(staging.sink);
  benchmark::DoNotOptimize(plain.sink);
  benchmark::DoNotOptimize(facing.sink);
  printf(
      "particle sprite staging: %.1f us for %d sprites, plain loop %.1f us, ratio %.2f, allocations per frame %.3f\n",
      ours, kSprites, reference, ours / reference, allocations);
  printf("particle sprite staging against the same facing quads written plainly: %.1f us, ratio %.2f\n",
         facing_reference, ours / facing_reference);
  benchmark::Shutdown();
  return 0;
}
