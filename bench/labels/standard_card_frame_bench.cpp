// One frame of 50 standard cards in view, as their owners drive them: the
// view test, the per-frame update (immersive check, priority restore,
// horizon test against a horizon line that projects every anchor), the
// collision item each fills and the result each takes, against the goal
// of 0.5 ms. Every card is made dirty each frame, so that its view test
// runs in full.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "map_modules/components/map_standard_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace {

constexpr char kFrameName[] = "BM_StandardCardFrame";
constexpr int kCards = 50;
// Goal (bench/goals.tsv): at most 0.5 ms a frame.
constexpr double kFrameGoalMs = 0.5;

void BM_StandardCardFrame(benchmark::State& state) {
  vitrel::Framework framework;
  if (!framework.Init()) {
    state.SkipWithError("no framework");
    return;
  }
  auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
  vitrel::CameraViewport viewport;
  viewport.width = 1080;
  viewport.height = 1920;
  camera->SetViewport(viewport);
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  std::vector<std::unique_ptr<veld::MapStandardCardComponent>> cards;
  std::vector<vitrel::SmartPtr<veld::collision::MapCollisionItem>> items;
  for (int i = 0; i < kCards; ++i) {
    auto item = vitrel::MakeSmart<veld::CardItemRecord>();
    item->poiId = "B000A" + std::to_string(i);
    item->width = 120;
    item->height = 48;
    item->minZoom = 3;
    item->maxZoom = 20;
    item->priorityCode = 1000 + i;
    item->sortRank = 0.001f * static_cast<float>(i);
    auto card = std::make_unique<veld::MapStandardCardComponent>(item);
    card->owner().horizonLine = [](vitrel::Framework*) { return 200.0f; };
    card->initCardItem(&framework, true);
    card->updatePosition(116.39 + 0.0005 * i, 39.90 + 0.0003 * i, 0.0);
    cards.push_back(std::move(card));
    items.push_back(vitrel::MakeSmart<veld::collision::MapCollisionItem>(veld::collision::kTemplatePoint, 1u));
  }
  vitrel::LayoutParameter layout(&framework);
  veld::collision::MapCollisionResult result;
  int64_t shown = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCards; ++i) {
      veld::MapStandardCardComponent& card = *cards[static_cast<size_t>(i)];
      card.onCollisionResult(result, 0);
      result.shown = !result.shown;
      if (!card.isInView(16.0f)) continue;
      card.update(&layout);
      if (card.isCollisionReady(&framework, true) &&
          card.fillCollisionItems(items[static_cast<size_t>(i)].Get(), &framework, false)) {
        ++shown;
      }
    }
  }
  benchmark::DoNotOptimize(shown);
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.Uninit();
}

BENCHMARK(BM_StandardCardFrame)->Unit(benchmark::kMillisecond);

class FrameBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find(kFrameName, "");
    if (frame == nullptr) {
      out << "standard card frame, 50 cards: not measured\n";
      return;
    }
    out << "standard card frame, 50 cards: " << frame->real_time << " ms (goal <= " << kFrameGoalMs << " ms, "
        << (frame->real_time <= kFrameGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
