// The SDK overlay engine's markers on OpenGL ES 3: one container pass over
// 1,000 markers (four shared icons, every marker in view) drawn into a
// frame buffer, timed, with the GL calls the pass makes counted at the
// program's own definitions of the GL entry points (forwarded to the
// driver), and the same pass over no markers for the fixed part. After the
// table: GL calls per frame and per marker, draws per frame, and the time.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/tests/gl_call_counter.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_point_test_support.h"
#include "bench/summary_reporter.h"

ORVO_GL_CALL_COUNTER_DEFINITIONS()

namespace {

constexpr int kMarkers = 1000;
constexpr int kIcons = 4;
constexpr int kIconPx = 8;
constexpr int kColumns = 40;
constexpr int kSpacingPx = 3;  // between neighbouring markers, on the flat map's one unit per pixel

// What one pass made of GL calls, taken from the last frame of a run.
struct PassCalls {
  gl_call_counter::Tally calls;
  bool counted = false;
};
PassCalls gPassCalls[2];  // [0]: no markers, [1]: kMarkers

// `count` markers over the flat map, their icons shared four ways.
class MarkerScene {
 public:
  explicit MarkerScene(int count) : options_(static_cast<size_t>(count)), markers_(static_cast<size_t>(count)) {}
  ~MarkerScene() {
    if (scene_.container == nullptr) return;
    for (GLMarkerOptions& o : options_) scene_.container->Remove(&o);
  }

  bool Open() {
    if (!scene_.Open()) return false;
    std::vector<orvo_common::ImageRef> icons;
    for (int i = 0; i < kIcons; ++i) {
      icons.push_back(
          orvo_point_test::SolidImage(120700 + static_cast<uint64_t>(i), kIconPx, kIconPx, 60 * i, 200, 255 - 60 * i));
    }
    const double left = orvo_point_test::kCentreX - orvo_point_test::kFramePx / 2 + 4;
    const double top = orvo_point_test::kCentreY - orvo_point_test::kFramePx / 2 + 10;
    for (size_t i = 0; i < options_.size(); ++i) {
      GLMarkerOptions& o = options_[i];
      o.SetPosition(left + static_cast<double>(i % kColumns) * kSpacingPx,
                    top + static_cast<double>(i / kColumns) * kSpacingPx);
      o.SetIcons({icons[i % kIcons]});
      markers_[i].ApplyOptions(&o);
      if (!scene_.container->Add(&o, &markers_[i])) return false;
    }
    return true;
  }

  // One pass at the markers' level; answers how many overlays it drew.
  int32_t Draw() { return scene_.container->Draw(level()); }

 private:
  int32_t level() const { return GLMarkerOptions().GetLevel(); }

  orvo_point_test::FlatMapScene scene_;
  std::vector<GLMarkerOptions> options_;
  std::vector<GLMarkerOverlay> markers_;
};

void BM_MarkerPass(benchmark::State& state) {
  if (orvo_render_test::SharedGles3() == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  MarkerScene scene(count);
  if (!scene.Open()) {
    state.SkipWithError("the frame or the markers were not made");
    return;
  }
  // The first pass builds the program and uploads the icons.
  scene.Draw();
  glFinish();
  int32_t drawn = 0;
  gl_call_counter::Tally calls;
  for (auto _ : state) {
    const gl_call_counter::Tally before = gl_call_counter::Now();
    drawn = scene.Draw();
    calls = gl_call_counter::Now().since(before);
    glFinish();
  }
  if (drawn != count) {
    state.SkipWithError("not every marker was drawn");
    return;
  }
  if (calls.of(gl_call_counter::k_glDrawElements) != count) {
    state.SkipWithError("the draws were not counted: the GL entry points are not the program's");
    return;
  }
  PassCalls& kept = gPassCalls[count == 0 ? 0 : 1];
  kept.calls = calls;
  kept.counted = true;
  state.counters["gl_calls"] = static_cast<double>(calls.total());
  state.counters["draws"] = static_cast<double>(drawn);
}

BENCHMARK(BM_MarkerPass)->Arg(0)->Arg(kMarkers)->Unit(benchmark::kMillisecond);

class MarkerSummary : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const PassCalls& none = gPassCalls[0];
    const PassCalls& full = gPassCalls[1];
    const benchsummary::RunFigures* timed = Find("BM_MarkerPass", "1000");
    if (!full.counted || timed == nullptr) return;
    const int64_t perFrame = full.calls.total();
    const int64_t fixed = none.counted ? none.calls.total() : 0;
    char line[256];
    snprintf(line, sizeof(line), "sdk markers %d: %lld GL calls per frame, %.2f per marker (%lld fixed), %lld draws\n",
             kMarkers, static_cast<long long>(perFrame), static_cast<double>(perFrame - fixed) / kMarkers,
             static_cast<long long>(fixed), static_cast<long long>(full.calls.of(gl_call_counter::k_glDrawElements)));
    out << line;
    out << "sdk markers " << kMarkers << " GL calls by function:";
    for (const auto& f : full.calls.called()) out << " " << f.first << " " << f.second;
    out << "\n";
    snprintf(line, sizeof(line), "sdk markers %d: pass %.3f ms\n", kMarkers, timed->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  MarkerSummary reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
