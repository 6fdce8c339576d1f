// Exposure notes of shown POI labels: one frame of the note maker with
// 2,000 labels shown that were all noted already (the steady state of a
// still map), and one frame in which all of them reach the time limit and
// are noted (the worst frame).
#include <benchmark/benchmark.h>

#include <iomanip>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "glyph/label_base/base_label_item.h"
#include "map_modules/business/exposure_manager.h"

namespace {

// Times collectFrame of PoiExposureNoteMaker on 2,000 labels in two situations. Both benchmarks
// build the same scene, whose manager is attached without a tracker and with a 300 ms limit, and
// pass its raw label array to the maker with a made-up clock value, so no real time has to pass.
// The steady case keeps one maker and moves its clock on by 16 ms a frame; the all-noted case
// makes a new maker for each iteration. The reporter then turns the collected figures into one
// line per benchmark.
constexpr int kExposureBenchLabels = 2000;
constexpr int32_t kExposureBenchLimitMs = 300;
constexpr int64_t kExposureBenchFrameMs = 16;

class ExposureBenchLabel : public veld::BaseLabelItem {
 public:
  explicit ExposureBenchLabel(uint64_t key) : m_key(key) {
    // Keys run from 1000 to 2999, so each label gets its own x; the base is 2^27, and a double
    // holds these sums exactly.
    world_x = 134217728.0 + static_cast<double>(key);
    world_y = 134217728.0;
    label_type = veld::kExposureLabelExternal;
  }
  uint64_t GetLabelKey() override { return m_key; }

 private:
  uint64_t m_key;
};

struct ExposureBenchScene {
  ExposureBenchScene() {
    veld::ExposureConfig config;
    config.enabled = true;
    config.timeLimit = kExposureBenchLimitMs;
    manager.attach(nullptr, config);
    for (int i = 0; i < kExposureBenchLabels; ++i) {
      labels.push_back(vitrel::SmartPtr<ExposureBenchLabel>::Adopt(new ExposureBenchLabel(1000 + i)));
      // The raw pointers in shown stay valid only while labels holds the objects, so the two lists
      // must change together.
      shown.push_back(labels.back().Get());
    }
  }
  veld::ExposureManager manager;
  std::vector<vitrel::SmartPtr<ExposureBenchLabel>> labels;
  std::vector<veld::BaseLabelItem*> shown;
};

void BM_ExposureFrameSteady(benchmark::State& state) {
  ExposureBenchScene scene;
  veld::PoiExposureNoteMaker maker(&scene.manager);
  int64_t now = 0;
  // Every label shown past the limit and noted once.
  for (; now <= kExposureBenchLimitMs; now += kExposureBenchFrameMs) {
    maker.collectFrame(scene.shown.data(), scene.shown.size(), now);
  }
  scene.manager.commitAll();
  for (auto _ : state) {
    now += kExposureBenchFrameMs;
    maker.collectFrame(scene.shown.data(), scene.shown.size(), now);
  }
  state.counters["labels"] = kExposureBenchLabels;
}
BENCHMARK(BM_ExposureFrameSteady)->Unit(benchmark::kMicrosecond);

void BM_ExposureFrameAllNoted(benchmark::State& state) {
  ExposureBenchScene scene;
  for (auto _ : state) {
    state.PauseTiming();
    // A maker that has already noted these labels would measure the steady frame instead, so each
    // iteration starts with a new one.
    auto maker = std::make_unique<veld::PoiExposureNoteMaker>(&scene.manager);
    maker->collectFrame(scene.shown.data(), scene.shown.size(), 0);
    state.ResumeTiming();
    // The first frame was at 0, so at 300 every label has been shown for exactly the limit.
    maker->collectFrame(scene.shown.data(), scene.shown.size(), kExposureBenchLimitMs);
    state.PauseTiming();
    scene.manager.commitAll();  // no tracker: the notes are dropped
    // Destroyed while the clock is stopped, which keeps the cost of freeing the maker's state out
    // of the figure.
    maker.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExposureFrameAllNoted)->Unit(benchmark::kMicrosecond);

class ExposureNoteSummary : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    out << std::fixed << std::setprecision(4);
    if (const benchsummary::RunFigures* run = Find("BM_ExposureFrameSteady")) {
      // The benchmark reports in microseconds, so 250 prints as 0.2500 ms. Find gives null when
      // the benchmark has no figures, and the line is left out.
      out << "exposure notes: one frame with 2000 labels shown: " << run->cpu_time / 1000.0 << " ms\n";
    }
    if (const benchsummary::RunFigures* run = Find("BM_ExposureFrameAllNoted")) {
      out << "exposure notes: one frame noting 2000 labels: " << run->cpu_time / 1000.0 << " ms\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ExposureNoteSummary reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
