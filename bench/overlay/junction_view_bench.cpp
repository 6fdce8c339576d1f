// The junction view: a host's junction data buffer to its drawable junction,
// and the camera's glide along the route frame by frame.
//
// Buffer to drawable: the fixture junction (tools/fixture_junction) of one
// blob and of three blobs handed to the junction scene (SetVectorData:
// envelope, inflating and parsing every blob, the first junction's mesh
// items, cards and camera), against zlib's uncompress of the same blobs
// alone. The heap the loaded junction holds is read after each load.
//
// The glide: the third fixture junction glides 300 frames of 6 ms to its
// last camera key while every frame is laid out into the frame's queues (the
// logic thread's part of a frame: posture, item renderers, render objects)
// over an OpenGL ES render system on Mesa. The GPU buffers created per frame
// once the glide runs are counted (the items' buffers are made on the first
// frame and reused).
//
// After the table, lines give the load times and ratios and the glide's
// time and buffers per frame.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "junction/cross_result_codes.h"
#include "junction/cross_roads_map_svc.h"
#include "junction/cross_state_types.h"
#include "junction/junction_blob.h"
#include "junction/junction_buffer.h"
#include "junction/tests/junction_blob_writer.h"
#include "junction/vector_cross_scene.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/scene/renderer.h"
#include "render/system/render_manager.h"
#include "style/service/style_resource_utils.h"
#include "techniques/renderer_technique_library.h"

namespace {

constexpr int32_t kScreen = 512;
constexpr int kRepetitions = 5;
constexpr int kGlideFrames = 300;
constexpr int64_t kFrameMillis = 6;

// The fixture's buffer (three blobs) and the blobs cut from its length
// table (count at the payload offset, then one u32 length per blob).
struct Fixture {
  std::vector<uint8_t> three;
  std::vector<uint8_t> one;
  std::vector<std::vector<uint8_t>> blobs;
  bool ok = false;
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    std::ifstream file(std::string(BENCH_JUNCTION_FIXTURE) + "/junction.bin", std::ios::binary);
    f.three.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (f.three.size() < svc::kJunctionTableOffset) return f;
    const uint32_t count = Le32(f.three.data() + svc::kJunctionPayloadOffset);
    size_t at = svc::kJunctionTableOffset + static_cast<size_t>(count) * 4;
    if (count == 0 || count > svc::kJunctionMaxBlobs || at > f.three.size()) return f;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = Le32(f.three.data() + svc::kJunctionTableOffset + i * 4);
      if (length > f.three.size() - at) return f;
      f.blobs.emplace_back(f.three.begin() + static_cast<std::ptrdiff_t>(at),
                           f.three.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    }
    f.one = junction_test::SingleBuffer(f.blobs[0]);
    f.ok = true;
    return f;
  }();
  return fixture;
}

// A junction scene that shows every buffer it is given (the junction
// images' folder set, the style word on), on a framework over `rs` (or none).
struct SceneRig {
  vitrel::Framework framework;
  vitrel::SmartPtr<CZvVectorCrossScene> scene;
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  int64_t now = 0;

  bool Open(vitrel::RenderSystem* rs) {
    if (!framework.Init()) return false;
    framework.SetRenderSystem(rs);
    CCustomResPathManager::Instance().SetCusResPath((std::string(BENCH_JUNCTION_FIXTURE) + "/res").c_str(),
                                                    kCrossCloudResourceKind);
    scene = vitrel::MakeSmart<CZvVectorCrossScene>();
    scene->Initialize(rs != nullptr ? &framework : nullptr);
    scene->SetClock([this] { return now; });
    uint8_t style = 1;
    scene->UpdateState(kCrossSceneOpStyleFlag, &style);
    overlay.attr.maxX = kScreen;
    overlay.attr.maxY = kScreen;
    return true;
  }
  void Close() {
    scene.Reset();
    CCustomResPathManager::Instance().Clear();
    framework.SetRenderSystem(nullptr);
    framework.Uninit();
  }
  int32_t Load(const std::vector<uint8_t>& buffer) {
    return scene->SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay, &params);
  }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

void LoadJunction(benchmark::State& state, bool threeBlobs) {
  const Fixture& f = TheFixture();
  if (!f.ok) {
    state.SkipWithError("no fixture junction");
    return;
  }
  const std::vector<uint8_t>& buffer = threeBlobs ? f.three : f.one;
  SceneRig rig;
  if (!rig.Open(nullptr)) {
    state.SkipWithError("no framework");
    return;
  }
  size_t held = 0;
  for (auto _ : state) {
    // Each load starts from a scene without a junction. Only the load is
    // timed, by the steady clock: pausing the benchmark's timer reads the
    // thread's CPU clock, a system call that cost a fifth of each load.
    rig.scene->SetCrossState(kCrossSceneStateClear, nullptr);
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    const int32_t code = rig.Load(buffer);
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    if (code != kCrossResultOk) {
      state.SkipWithError("the fixture junction was refused");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    const size_t after = HeapInUse();
    if (after > before) held = std::max(held, after - before);
  }
  rig.Close();
  state.counters["held_kib"] = static_cast<double>(held) / 1024.0;
  state.counters["bytes"] = static_cast<double>(buffer.size());
}

void InflateBlobs(benchmark::State& state, bool threeBlobs) {
  const Fixture& f = TheFixture();
  if (!f.ok) {
    state.SkipWithError("no fixture junction");
    return;
  }
  const size_t count = threeBlobs ? f.blobs.size() : 1;
  std::vector<std::vector<uint8_t>> out(count);
  for (size_t i = 0; i < count; ++i) out[i].resize(Le32(f.blobs[i].data()));
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      const std::vector<uint8_t>& blob = f.blobs[i];
      uLongf produced = out[i].size();
      if (uncompress(out[i].data(), &produced, blob.data() + svc::kJunctionBlobHeaderSize,
                     static_cast<uLong>(blob.size() - svc::kJunctionBlobHeaderSize)) != Z_OK) {
        state.SkipWithError("a fixture blob does not inflate");
        return;
      }
    }
    benchmark::ClobberMemory();
  }
}

void BM_JunctionLoad1(benchmark::State& state) { LoadJunction(state, false); }
void BM_JunctionLoad3(benchmark::State& state) { LoadJunction(state, true); }
void BM_ZlibInflate1(benchmark::State& state) { InflateBlobs(state, false); }
void BM_ZlibInflate3(benchmark::State& state) { InflateBlobs(state, true); }

// The render system of the glide (one per program).
struct GlesContext {
  GlesContext() {
    ok = vitrel::gl_test::OpenGles3RenderSystem(&egl, kScreen, &rs);
    if (ok) {
      rs->GetRenderManager()->AddTechniqueLibrary(
          vitrel::SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
    }
  }
  ~GlesContext() {
    if (rs) rs->Destroy();
  }
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  bool ok = false;
};

GlesContext& Gles() {
  static GlesContext context;
  return context;
}

// The GPU buffers the service's items hold (vertex and index, counted by
// object): a buffer made in a frame shows as a new object.
size_t ItemBuffers(CrossRoadsMapSvc* service, std::vector<const void*>* seen) {
  size_t made = 0;
  const auto note = [&](const void* buffer) {
    if (buffer == nullptr) return;
    for (const void* s : *seen) {
      if (s == buffer) return;
    }
    seen->push_back(buffer);
    ++made;
  };
  const CrossMeshItemList* lists[] = {&service->GetRenderItems(), &service->GetBackdropItems(),
                                      &service->GetGuideRouteItems(kCrossGroupNaviLine),
                                      &service->GetGuideRouteItems(kCrossGroupArrows)};
  for (const CrossMeshItemList* list : lists) {
    for (const auto& item : *list) {
      if (!item) continue;
      note(item->vertexBuffer.Get());
      note(item->indexBuffer.Get());
    }
  }
  return made;
}

void BM_JunctionGlideFrame(benchmark::State& state) {
  GlesContext& gl = Gles();
  const Fixture& f = TheFixture();
  if (!gl.ok || !f.ok) {
    state.SkipWithError("no OpenGL ES 3 context or no fixture junction");
    return;
  }
  const int frames = benchsmoke::Pick(kGlideFrames, 10);
  int64_t laidOut = 0;
  size_t steadyBuffers = 0;
  int64_t steadyFrames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SceneRig rig;
    CrossRoadsMapSvc* service = nullptr;
    if (rig.Open(gl.rs.Get()) && rig.Load(f.three) == kCrossResultOk) service = rig.scene->GetService();
    if (service == nullptr) {
      state.SkipWithError("the fixture junction was refused");
      rig.Close();
      break;
    }
    // To the third junction, as the glide test does, then start its glide.
    int32_t advance = kCrossPostureEventAdvance;
    for (int passed = 0; passed < 2; ++passed) {
      rig.scene->LayoutCross(nullptr);
      rig.scene->SetCrossState(kCrossSvcStatePostureEvent, &advance);
      rig.scene->LayoutCross(nullptr);
      rig.scene->LayoutCross(nullptr);
    }
    rig.scene->LayoutCross(nullptr);
    rig.scene->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    std::vector<const void*> seen;
    state.ResumeTiming();
    for (int frame = 0; frame < frames; ++frame) {
      rig.now += kFrameMillis;
      vitrel::LayoutParameter layout(&rig.framework);
      layout.BeginFrame();
      layout.SetQueues(&plain, &blended);
      rig.scene->LayoutCross(&layout);
      layout.SetQueues(nullptr, nullptr);
      state.PauseTiming();
      const size_t made = ItemBuffers(service, &seen);
      if (frame > 0) {
        steadyBuffers += made;
        ++steadyFrames;
      }
      laidOut += static_cast<int64_t>(plain.Size() + blended.Size());
      plain.Clear();
      blended.Clear();
      state.ResumeTiming();
    }
    state.PauseTiming();
    rig.Close();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1)) * frames;
  state.counters["frames"] = frames;
  state.counters["renderers"] = static_cast<double>(laidOut) / n;
  state.counters["buffers_per_frame"] =
      steadyFrames > 0 ? static_cast<double>(steadyBuffers) / static_cast<double>(steadyFrames) : 0.0;
}

BENCHMARK(BM_JunctionLoad1)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibInflate1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JunctionLoad3)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibInflate3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JunctionGlideFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsmoke::Pick(5, 1))
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);

class JunctionReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    for (int blobs : {1, 3}) {
      const auto load = RunsOf(blobs == 1 ? "BM_JunctionLoad1" : "BM_JunctionLoad3");
      const auto zlib = RunsOf(blobs == 1 ? "BM_ZlibInflate1" : "BM_ZlibInflate3");
      // The loads are timed by hand (real time of the load alone); zlib's
      // loop, on the same pinned core, by its real time too.
      if (load.empty() || zlib.empty() || zlib[0]->real_time <= 0.0) continue;
      const auto held = load[0]->counters.find("held_kib");
      snprintf(line, sizeof line,
               "junction buffer to drawable, %d blob%s: %.3f ms, heap held %.1f KiB, ratio %.2f to zlib uncompress "
               "(%.1f us)\n",
               blobs, blobs == 1 ? "" : "s", load[0]->real_time / 1000.0,
               held != load[0]->counters.end() ? held->second : 0.0, load[0]->real_time / zlib[0]->real_time,
               zlib[0]->real_time);
      out << line;
    }
    const auto glide = RunsOf("BM_JunctionGlideFrame");
    if (!glide.empty()) {
      const auto frames = glide[0]->counters.find("frames");
      const auto buffers = glide[0]->counters.find("buffers_per_frame");
      if (frames != glide[0]->counters.end() && frames->second > 0) {
        snprintf(line, sizeof line, "junction glide: %.1f us per frame, %.2f GPU buffers created per frame\n",
                 glide[0]->cpu_time * 1000.0 / frames->second,
                 buffers != glide[0]->counters.end() ? buffers->second : -1.0);
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  JunctionReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
