// A JSON animation document of 200 steps handed to a view's animation
// controller: the read of the document into its step timelines and the
// start of the first step (its camera move queued on the animations
// facet), against the same text parsed by RapidJSON alone.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>

#include "bench/summary_reporter.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"

namespace {

constexpr int kSteps = 200;
constexpr double kGoalRatio = 3.0;

// Steps of a camera move and two item entries each, as documents of the
// engine's hosts are written.
std::string Document() {
  std::string text = R"({"animations":[)";
  char step[512];
  for (int i = 0; i < kSteps; ++i) {
    snprintf(step, sizeof step,
             R"(%s{"name":"step-%d","posture":{"moveto":"116.%04d,39.%04d","zoomto":%d,"heading":%d,"pitch":30,)"
             R"("duration":800},"overlays":[{"overlayGuid":1234567890123%03d,"itemGuid":%d,"animationType":9,)"
             R"("delay":100,"duration":500},{"overlayGuid":1234567890124%03d,"itemGuid":%d,"animationType":6,)"
             R"("delay":0,"duration":300,"afterend":2}]})",
             i == 0 ? "" : ",", i, 3900 + i, 9000 + i, 12 + i % 6, (i * 15) % 360, i, i, i, i + 1);
    text += step;
  }
  text += "]}";
  return text;
}

// A controller without a view that runs its calls on this thread, over an
// animations facet of its own.
class BenchController : public veld::CMapJSONCreateAnimations {
 public:
  BenchController() : veld::CMapJSONCreateAnimations(nullptr) {
    setLogicThreadId(veld::MapAnimationsThreadId());
    setAnimations(vitrel::MakeSmart<veld::CMapAnimationsOperatorImpl>(nullptr));
  }
};

class SilentListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& /*name*/, int32_t state, void* /*userData*/) override {
    heard += state + 1;
  }
  int64_t heard = 0;
};

void BM_ControllerReadAndFirstStep(benchmark::State& state) {
  const std::string text = Document();
  BenchController controller;
  SilentListener listener;
  for (auto _ : state) {
    if (!controller.AddMapAnimations(text.data(), static_cast<uint32_t>(text.size()), &listener) ||
        controller.timelineCount() != kSteps || controller.stepIndex() != 0) {
      state.SkipWithError("the document did not play");
      break;
    }
    benchmark::DoNotOptimize(listener.heard);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ControllerReadAndFirstStep)->Unit(benchmark::kMicrosecond);

void BM_RapidJsonParse(benchmark::State& state) {
  const std::string text = Document();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || document["animations"].Size() != kSteps) {
      state.SkipWithError("RapidJSON refused the document");
      break;
    }
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMicrosecond);

class DocumentReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_ControllerReadAndFirstStep");
    const benchsummary::RunFigures* peer = Find("BM_RapidJsonParse");
    if (ours == nullptr || peer == nullptr || peer->cpu_time <= 0) {
      out << "200-step document: - (a side did not run)\n";
      return;
    }
    const double ratio = ours->cpu_time / peer->cpu_time;
    char line[160];
    snprintf(line, sizeof line, "200-step document: %.2fx the time of RapidJSON alone   goal <= %.1fx  %s\n", ratio,
             kGoalRatio, ratio <= kGoalRatio ? "met" : "NOT MET");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  DocumentReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
