// Each render effect's cost on the lit city, as the demo host draws it: the
// fixture city's tile server on loopback, the demo's day configuration (the
// light configuration and the lighting effect on), one 1080x1920 map at
// the demo's camera (zoom 16, pitch 50), still, with the fog type of the
// demo's --effects run (the configuration's fog pass). The base frame is the
// demo's default lit frame: the day style's post effects (bloom, grading,
// FXAA) and the day lighting (shadows, ambient occlusion, fog). For each
// effect the demo can switch, the frame with it on against the same frame
// with it off (every other effect as in the base), both in one run and
// interleaved: rounds of a block of frames on and a block off, the order
// turned every round, so that a change of the machine's load hits both.
// A frame is one render call of the host and glFinish, timed in the
// process's CPU time, which holds llvmpipe's threads (the GPU work) and the
// engine's (a shared machine's load stretches the wall time of a frame far
// more than its CPU time); the wall time is printed beside it. After each
// switch the host waits for a logic frame laid out with
// the new effects and draws a few frames before it times any. The figures
// are the medians of each side's frames; the cost is their difference. The
// last frame of each side is read back (outside the timed frames): a row
// whose two sides drew the same pixels says so ("same pixels"), since its
// effect then did not show on this view.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/demo_day_host.h"
#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "qtk/tests/temp_dir.h"

namespace {

using namespace demo_host;  // NOLINT: the benchmark is the library's host

const int kFxWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kFxHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
constexpr float kFxZoom = 16.0f;
constexpr float kFxPitch = 50.0f;
// The fog type of a run that switches fog: the map configuration's fog
// (the fog pass), as the demo's --effects run takes it.
constexpr int32_t kFxFogConfigured = 0;
constexpr auto kFxBound = std::chrono::seconds(90);
const int kFxWarmFrames = benchsmoke::Pick(10, 2);
// Rounds of one block on and one block off per effect, frames per block.
const int kFxRounds = benchsmoke::Pick(3, 1);
const int kFxBlockFrames = benchsmoke::Pick(6, 1);
// Frames drawn after a switch once a logic frame has the new effects: the
// frame hand-off's depth and the first frames of targets made anew.
const int kFxSettleFrames = benchsmoke::Pick(3, 1);
// Frames a switch may take to reach a logic frame.
constexpr int kFxSwitchFrameBound = 600;

// The base frame: the day style's post effects and the day lighting.
constexpr uint32_t kFxBase = kDemoEffectBloom | kDemoEffectGrading | kDemoEffectFxaa | kDemoEffectsDay;

struct FxEffect {
  const char* name;
  uint32_t bit;
};
constexpr FxEffect kFxEffects[] = {
    {"bloom", kDemoEffectBloom},
    {"grading", kDemoEffectGrading},
    {"fxaa", kDemoEffectFxaa},
    {"fsr1", kDemoEffectFsr1},
    {"raindrop", kDemoEffectRaindrop},
    {"dof", kDemoEffectDof},
    {"shockwave", kDemoEffectShockWave},
    {"shadow", kDemoEffectShadows},
    {"ssao", kDemoEffectAo},
    {"fog", kDemoEffectFog},
    {"reflection", kDemoEffectReflection},
};

benchdemo::DayHost& Host() { return benchdemo::DayHostOnce("city-effects-bench"); }

double ProcessCpuMs() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One frame finished on the GPU: its process CPU time and wall time in ms.
struct FxFrame {
  double cpu;
  double wall;
};

FxFrame TimedFrame(DemoMap* map) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuMs();
  DemoRenderFrame(map);
  glFinish();
  return FxFrame{ProcessCpuMs() - cpu0, DemoMillisSince(start)};
}

void FrameMs(DemoMap* map) {
  DemoRenderFrame(map);
  glFinish();
}

// Creates the map at the demo's camera with the base effects and renders
// until every visible tile is on the GPU and the effects are in a frame;
// false when the bound passed first.
bool CreateLitCity(DemoMap* map) {
  DemoSurfaceSize size;
  size.width = kFxWidth;
  size.height = kFxHeight;
  const auto start = std::chrono::steady_clock::now();
  if (!DemoCreateMap(map, size) || map->deviceId == -1) return false;
  DemoRenderFrame(map);
  const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
  if (!DemoSetCamera(map, DemoCamera{centre.lon, centre.lat, kFxZoom, kFxPitch, 0.0f})) return false;
  DemoSetFogType(map, kFxFogConfigured);
  while (std::chrono::steady_clock::now() - start < kFxBound) {
    DemoRenderFrame(map);
    const bool started = DemoStartEffects(map, kFxBase);
    const DemoVisible visible = DemoCountVisible(map);
    if (started && map->effects->AppliedFrames() > 0 && visible.visible > 0 && visible.ready == visible.visible) {
      return true;
    }
  }
  return false;
}

// Switches the map to `mask` and draws until a logic frame has it and the
// settle frames are drawn; false when no logic frame took it in time.
bool SwitchTo(DemoMap* map, uint32_t mask) {
  std::atomic<int64_t> before{-1};
  if (!DemoSetEffectsMask(map, mask, &before)) return false;
  int frames = 0;
  while (before.load(std::memory_order_acquire) < 0 || map->effects->AppliedFrames() <= before.load()) {
    if (++frames > kFxSwitchFrameBound) {
      // The task still holds `before`: wait for it before it goes.
      while (before.load(std::memory_order_acquire) < 0) DemoRenderFrame(map);
      return false;
    }
    DemoRenderFrame(map);
  }
  for (int i = 0; i < kFxSettleFrames; ++i) FrameMs(map);
  return true;
}

// FNV-1a of the map's last screen shot; 0 when it has none.
uint64_t ShotHash(const DemoMap* map) {
  if (!map->shot) return 0;
  const uint8_t* p = map->shot.get();
  const size_t n = static_cast<size_t>(kFxWidth) * static_cast<size_t>(kFxHeight) * 4u;
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Draws one frame, untimed, that reads the map's surface before its end;
// the hash of its pixels.
uint64_t ShotFrame(DemoMap* map, bool* shoot) {
  *shoot = true;
  DemoRenderFrame(map);
  *shoot = false;
  const uint64_t hash = ShotHash(map);
  map->shot.reset();
  return hash;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void DestroyMap(std::unique_ptr<DemoMap> map) {
  std::vector<std::unique_ptr<DemoMap>> maps;
  maps.push_back(std::move(map));
  DemoDestroyMaps(&maps);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Host().ok) {
    fprintf(stderr, "city_effects_bench: the host did not start\n");
    return 1;
  }
  auto map = std::make_unique<DemoMap>();
  // The host's drawing in the frame: the read-back of a frame that asks
  // for one.
  bool shoot = false;
  DemoMap* drawn = map.get();
  map->hostDraw = [drawn, &shoot] {
    if (!shoot) return;
    DemoSurfaceSize size;
    size.width = kFxWidth;
    size.height = kFxHeight;
    DemoTakeScreenShot(drawn, size);
  };
  if (!CreateLitCity(map.get())) {
    fprintf(stderr, "city_effects_bench: the lit city did not complete in time\n");
    DestroyMap(std::move(map));
    return 1;
  }
  for (int i = 0; i < kFxWarmFrames; ++i) FrameMs(map.get());
  std::vector<double> base;
  std::vector<double> baseWall;
  for (int i = 0; i < kFxBlockFrames; ++i) {
    const FxFrame f = TimedFrame(map.get());
    base.push_back(f.cpu);
    baseWall.push_back(f.wall);
  }
  printf("lit city frame: %.2f ms CPU, %.2f ms wall (%dx%d, effects %s, median of %d)\n", Median(base),
         Median(baseWall), kFxWidth, kFxHeight, DemoEffectsText(kFxBase).c_str(), kFxBlockFrames);
  int status = 0;
  for (const FxEffect& effect : kFxEffects) {
    const uint32_t masks[2] = {kFxBase | effect.bit, kFxBase & ~effect.bit};
    std::vector<double> times[2];
    std::vector<double> walls[2];
    uint64_t pixels[2] = {0, 0};
    bool switched = true;
    for (int round = 0; round < kFxRounds && switched; ++round) {
      for (int k = 0; k < 2 && switched; ++k) {
        const int side = (round + k) % 2;
        switched = SwitchTo(map.get(), masks[side]);
        for (int i = 0; i < kFxBlockFrames && switched; ++i) {
          const FxFrame f = TimedFrame(map.get());
          times[side].push_back(f.cpu);
          walls[side].push_back(f.wall);
        }
        if (switched) pixels[side] = ShotFrame(map.get(), &shoot);
      }
    }
    if (!switched) {
      fprintf(stderr, "city_effects_bench: no logic frame took the effects of %s\n", effect.name);
      status = 1;
      break;
    }
    const double on = Median(times[0]);
    const double off = Median(times[1]);
    printf(
        "post effect %s on the lit city: on %.2f ms, off %.2f ms, cost %.2f ms (ratio %.2f)%s; wall on %.2f ms, off "
        "%.2f ms\n",
        effect.name, on, off, on - off, off > 0 ? on / off : 0.0, pixels[0] == pixels[1] ? ", same pixels" : "",
        Median(walls[0]), Median(walls[1]));
    fflush(stdout);
  }
  DestroyMap(std::move(map));
  return status;
}
