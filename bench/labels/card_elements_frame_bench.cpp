// 200 unchanged cards of 10 shape elements each drawn for one frame (their
// renderers queued, their parameters published) over a render system of
// plain memory buffers: the logic time of a frame and its heap allocations
// after the first frame, against the goals (1 ms, no allocations).
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

constexpr char kCardFrameName[] = "BM_UnchangedCardsFrame";
constexpr int kCardFrameCards = 200;
constexpr int kCardFrameElements = 10;
// Goals (bench/goals.tsv): at most 1 ms a frame, no allocations.
constexpr double kCardFrameGoalUs = 1000.0;

uint64_t g_frameAllocations = 0;

struct CardFrameScene {
  CardFrameScene() : layout(&framework) {
    rs.Initialize(nullptr, 0);
    framework.SetRenderSystem(&rs);
    layout.BeginFrame();  // takes the framework's render system
    layout.SetQueues(&queue, &queue);
    ctx.updateList = &updates;
    updates.reserve(kCardFrameCards * kCardFrameElements);
    const float color[4] = {0.2f, 0.4f, 0.8f, 1.0f};
    for (int c = 0; c < kCardFrameCards; ++c) {
      auto card = std::make_unique<veld::MapMarkerBase>();
      for (int e = 0; e < kCardFrameElements; ++e) {
        auto shape = std::make_unique<veld::MapShapeMarker>();
        shape->setRect(static_cast<float>(e * 4), 0, 40, 20);
        shape->setCornerRadii(4, 4, 4, 4);
        shape->setColor(color);
        card->addChild(std::move(shape));
      }
      cards.push_back(std::move(card));
    }
  }
  ~CardFrameScene() {
    queue.Clear();
    updates.clear();
    cards.clear();
    rs.Destroy();
  }
  void Frame() {
    for (auto& card : cards) {
      for (const auto& element : card->children()) element->draw(&layout, &state, &ctx);
    }
    for (auto& buffers : updates) buffers->publish();
    updates.clear();
    queued = queue.Size();
    queue.Clear();
  }

  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  vitrel::LayoutParameter layout;
  vitrel::RefQueue<vitrel::Renderer> queue;
  std::vector<vitrel::SmartPtr<veld::MapCardParamBuffers>> updates;
  veld::MapMarkerRenderCtx ctx;
  veld::MapMarkerDrawState state;
  std::vector<std::unique_ptr<veld::MapMarkerBase>> cards;
  size_t queued = 0;
};

void BM_UnchangedCardsFrame(benchmark::State& state) {
  CardFrameScene scene;
  scene.Frame();  // the first frame builds geometry and renderers
  scene.Frame();
  const uint64_t before = benchalloc::AllocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    scene.Frame();
    ++frames;
  }
  g_frameAllocations = frames > 0 ? (benchalloc::AllocationCount() - before) / frames : 0;
  state.counters["allocations"] = static_cast<double>(g_frameAllocations);
  state.counters["renderers"] = static_cast<double>(scene.queued);
}

BENCHMARK(BM_UnchangedCardsFrame)->Unit(benchmark::kMicrosecond);

class CardFrameBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find(kCardFrameName, "");
    if (frame == nullptr) {
      out << "card elements frame, 200 cards of 10 elements: not measured\n";
      return;
    }
    out << "card elements frame, 200 cards of 10 elements: " << frame->real_time << " us, " << g_frameAllocations
        << " allocations a frame (goal <= " << kCardFrameGoalUs << " us and 0 allocations, "
        << (frame->real_time <= kCardFrameGoalUs && g_frameAllocations == 0 ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardFrameBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
