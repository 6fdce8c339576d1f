// Building and staging one frame of 3,000 camera-facing sprites through the
// sprite builder into the particle batch (orientation, corners, colours and
// UVs written as 96-byte quads), against a plain loop writing the same quads
// from positions and corner offsets in the same run. Nothing is drawn: the
// batch's staged vertices are dropped after each frame. The summary line
// gives both times, the ratio (goal: at most 2) and the allocations per
// frame.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <array>
#include <chrono>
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

template <typename F>
double MicrosPerFrame(F&& frame) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kSummaryFrames; ++i) frame();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kSummaryFrames;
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
  benchmark::DoNotOptimize(staging.sink);
  benchmark::DoNotOptimize(plain.sink);
  printf(
      "particle sprite staging: %.1f us for %d sprites, plain loop %.1f us, ratio %.2f, allocations per frame %.3f\n",
      ours, kSprites, reference, ours / reference, allocations);
  benchmark::Shutdown();
  return 0;
}
