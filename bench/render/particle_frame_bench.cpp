// One effect frame of the particle runtime: 3,000 live sprite instances
// moving by position, velocity and acceleration with eased colours, updated
// and drawn into a builder that keeps nothing, against a plain loop doing
// the same integration and colour blend over 3,000 structs; and the load of
// a 200-node effect. The summary line gives the ratio and the allocations
// per frame (goal: none).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/sprite_node.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace {

constexpr int32_t kSprites = 3000;
constexpr int32_t kWarmUpFrames = 10;
constexpr int32_t kSummaryFrames = 2000;
constexpr int32_t kBigEffectNodes = 200;

// Folding the low colour bit of the instances into sink makes the builder read a computed value
// without storing any sprite, so the frame time has no vertex-writing cost in it.
class DiscardingSprites : public particle::SpriteBuilder {
 public:
  void BeginBuild(void*, const particle::SpriteNodeParams&, int32_t, void*) override {}
  void BuildInstance(const particle::SpriteNodeParams&, const particle::SpriteInstanceParams& i, void*) override {
    sink += i.colour & 1u;
  }
  void EndBuild(void*, const particle::SpriteNodeParams&, void*) override {}
  uint32_t sink = 0;
};

// A sprite record with a colour eased from black to white.
std::string SpriteRecord() {
  // The record is a bare sequence of values with no field names, so the order and width of these
  // writes are the format. Moving or resizing one shifts what a reader finds after it.
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(0);
  w.I32(0);
  w.I32(particle::kColourEasing);
  for (uint32_t c : {0xFF000000u, 0xFFFFFFFFu}) {
    w.U8(particle::kColourModeRgb);
    w.U32(c);
    w.U32(c);
  }
  w.F32(0);
  w.F32(0);
  w.F32(1);
  w.I32(0);
  w.I32(particle::kCornersGiven);
  for (int i = 0; i < 8; ++i) w.F32(0.5f);
  return out;
}

// The life of 1,000,000 is far beyond the 2,010 frames that the summary's sprites go through, so
// the count does not fall while they are timed. Both ends of the life range are equal, which
// leaves no spread between sprites.
particle::test::Record MovingSprite(int32_t count) {
  particle::test::Record r;
  r.maxGeneration = count;
  r.life = particle::RangeI32{1000000, 1000000};
  r.rangesAsGiven = true;
  r.interval = r.intervalLow = 0.0f;
  r.offset = particle::RangeF32{0, 0};
  r.location = {0, 0, 0, 0, 0, 0};
  r.translationKind = particle::kTranslationPva;
  r.translationBlock = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0, -0.01f, 0, 0, -0.01f, 0};
  return r;
}

// Puts the nodes side by side under the root. The frame timing uses one node with 3,000 sprites,
// the load timing 200 nodes with one sprite each.
std::string EffectBytes(int32_t nodes, int32_t sprites) {
  particle::test::EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  for (int32_t i = 0; i < nodes; ++i) {
    f.root.children.push_back(
        particle::test::TreeNode{particle::kNodeSprite, MovingSprite(sprites), {}, SpriteRecord()});
  }
  return particle::test::WriteEffect(f);
}

struct PlayingSprites {
  particle::EffectManagerRef manager = vitrel::MakeSmart<particle::EffectManager>(kSprites + 16, true);
  // Borrowed: the manager owns the builder once it is moved in below, so this pointer must not be
  // deleted or outlive the manager.
  DiscardingSprites* builder = nullptr;
  PlayingSprites() {
    auto b = std::make_unique<DiscardingSprites>();
    builder = b.get();
    manager->builders().sprite = std::move(b);
    const std::string bytes = EffectBytes(1, kSprites);
    // The bytes are freed when the constructor returns, so the loaded effect must not depend on
    // them afterwards.
    particle::EffectRef effect =
        manager->LoadEffect(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1.0f);
    manager->Play(effect, particle::Vector3{}, 0);
    // Runs ten frames up front so that work done only in the first frames, such as growing
    // buffers, stays out of the timings and the allocation count.
    for (int32_t i = 0; i < kWarmUpFrames; ++i) Frame();
  }
  void Frame() {
    manager->Update(1.0f);
    manager->drawSet().DrawAll(nullptr);
  }
};

struct PlainSprite {
  float p[3], v[3], t, life;
  uint32_t start, end, colour;
};

struct PlainSprites {
  std::vector<PlainSprite> sprites;
  uint32_t sink = 0;
  // Starts with the same life and the same black and white end colours as the effect's sprites, to
  // keep the two loops comparable.
  PlainSprites() : sprites(kSprites, PlainSprite{{0, 0, 0}, {1, 0.5f, 0}, 0, 1e6f, 0xFF000000u, 0xFFFFFFFFu, 0}) {}
  void Frame() {
    for (PlainSprite& s : sprites) {
      s.t += 1.0f;
      // Computes the position from the total time instead of adding steps, so no rounding error
      // builds up. At t = 10 the first component is 1 * 10 - 0.005 * 100 = 9.5.
      for (int c = 0; c < 3; ++c) s.p[c] = s.v[c] * s.t - 0.005f * s.t * s.t;
      // The blend fraction is elapsed time over life; after 2,000 frames it is 2,000 / 1,000,000 =
      // 0.002.
      s.colour = particle::LerpColours(s.start, s.end, s.t / s.life);
      sink += s.colour & 1u;
    }
  }
};

void BM_ParticleFrame(benchmark::State& state) {
  // Loading and warm-up happen here, before the loop, and again whenever the library calls this
  // function with another iteration count.
  PlayingSprites playing;
  for (auto _ : state) playing.Frame();
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_ParticleFrame);

void BM_PlainSpriteLoop(benchmark::State& state) {
  PlainSprites plain;
  for (auto _ : state) plain.Frame();
  benchmark::DoNotOptimize(plain.sink);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_PlainSpriteLoop);

// Reads the clock once before and once after all 2,000 frames, so its cost is spread thin; 200,000
// us in total gives 100 us per frame.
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
  PlayingSprites playing;
  PlainSprites plain;
  // Read after both objects are built and before the first timed frame, so loading and warm-up do
  // not count as frame allocations.
  const uint64_t before = benchalloc::AllocationCount();
  const double ours = MicrosPerFrame([&] { playing.Frame(); });
  // Must come before the plain loop runs, or that loop's allocations would be added in. Ten
  // allocations over the 2,000 frames would show as 0.005.
  const double allocations = static_cast<double>(benchalloc::AllocationCount() - before) / kSummaryFrames;
  const double reference = MicrosPerFrame([&] { plain.Frame(); });
  benchmark::DoNotOptimize(plain.sink);
  printf("particle frame: %.1f us for %d sprites, plain loop %.1f us, ratio %.2f, allocations per frame %.3f\n", ours,
         kSprites, reference, ours / reference, allocations);
  // The file is built before the clock starts, so only reading it is timed. The effect is loaded
  // into the manager already in use and is not played.
  const std::string big = EffectBytes(kBigEffectNodes, 1);
  const auto start = std::chrono::steady_clock::now();
  particle::EffectRef effect =
      playing.manager->LoadEffect(reinterpret_cast<const uint8_t*>(big.data()), big.size(), nullptr, 1.0f);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  printf("particle effect load: %.3f ms for %d nodes (%s)\n", ms, kBigEffectNodes, effect ? "read" : "refused");
  benchmark::Shutdown();
  return 0;
}
