// One sweep of a view's skeleton component cache holding 200 entries, each
// component also held by a card (so the steady state drops nothing and
// every entry is tested), against the goal of 0.1 ms. The cache's clock
// moves one sweep interval per sweep, so every timed call sweeps.
// Beside it, the view's other card cache: one label pass of the POI card
// queue, 640 card labels of 64 card ids (ten labels an id) queue their
// cards and the pass builds them, a full build for the first label of each
// id and the cached result for the others, against the goal of 2 ms. Every
// pass starts from an empty card cache (the view's template cache stays
// warm, as between passes).
// And the view's standard cards: one frame of 50 cards in view, as their
// owners drive them (the view test, the per-frame update with the horizon
// test against a horizon line that projects every anchor, the collision
// box each gives and the result each takes), against the goal of 0.5 ms.
// Every card's result flips each frame, so that its view test runs in
// full.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/components/card_poi/poi_card_build_queue.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "map_modules/components/map_standard_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "style/card/card_style_table.h"

namespace {

constexpr char kSweepName[] = "BM_SkeletonCacheSweep";
constexpr int kEntries = 200;
// Goal (bench/goals.tsv): at most 0.1 ms a sweep.
constexpr double kSweepGoalUs = 100.0;

void BM_SkeletonCacheSweep(benchmark::State& state) {
  int64_t now = 0;
  veld::MapSkeletonComponentCache cache(true, [&now] { return now; });
  cache.bindToFramework(nullptr);
  std::vector<std::shared_ptr<veld::CMapSkeletonComponent>> held;
  for (int i = 0; i < kEntries; ++i) {
    held.push_back(std::make_shared<veld::CMapSkeletonComponent>());
    cache.insert(static_cast<uint64_t>(i) * 7919u, held.back());
  }
  for (auto _ : state) {
    now += veld::kSkeletonCacheIntervalMs;
    cache.sweep();
  }
  state.counters["entries"] = static_cast<double>(cache.size());
}

BENCHMARK(BM_SkeletonCacheSweep)->Unit(benchmark::kMicrosecond);

constexpr char kPassName[] = "BM_PoiCardQueuePass";
constexpr int kRequests = 640;
constexpr int kIds = 64;
// Goal (bench/goals.tsv): at most 2 ms a pass.
constexpr double kPassGoalMs = 2.0;

void BM_PoiCardQueuePass(benchmark::State& state) {
  CZvCardStyleTable table;
  table.addEntry("main",
                 "<div id=\"root\" style=\"flex-direction:row\"><label id=\"name\">${name}</label>"
                 "<div id=\"icon\" style=\"width:12px;height:12px\"/></div>");
  auto style = std::make_shared<veld::PoiCardStyle>();
  style->name = "main";
  auto item = std::make_shared<veld::PoiCardStyleItem>();
  item->name = "name";
  item->attributes["text"] = "Cafe";
  style->items.push_back(item);
  veld::PoiCardSource source;
  source.styleSource = 1.0;
  source.style = style;
  source.placeholderKeys = {"${name}"};
  source.placeholderValues = {{"Cafe"}};
  source.sideCode = veld::kPoiSideCodeBottom;
  for (auto _ : state) {
    veld::CardCache cache;
    veld::PoiCardBuildQueue queue(cache, [&table](double) { return &table; });
    for (int i = 0; i < kRequests; ++i) {
      source.cardId = static_cast<uint64_t>(i % kIds);
      queue.enqueue(source, false, false);
    }
    benchmark::DoNotOptimize(queue.processAll(nullptr, nullptr));
  }
}

BENCHMARK(BM_PoiCardQueuePass)->Unit(benchmark::kMillisecond);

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
  }
  vitrel::LayoutParameter layout(&framework);
  veld::StandardCardCollisionState result;
  veld::StandardCardBox box;
  int64_t shown = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCards; ++i) {
      veld::MapStandardCardComponent& card = *cards[static_cast<size_t>(i)];
      card.takeCollisionResult(result);
      result.visible = !result.visible;
      if (!card.isInView(16.0f)) continue;
      card.update(&layout);
      if (card.isCollisionReady(&framework, true) && card.collisionBox(box)) ++shown;
    }
  }
  benchmark::DoNotOptimize(shown);
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.Uninit();
}

BENCHMARK(BM_StandardCardFrame)->Unit(benchmark::kMillisecond);

class SweepBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* sweep = Find(kSweepName, "");
    if (sweep == nullptr) {
      out << "skeleton cache sweep, 200 entries: not measured\n";
    } else {
      out << "skeleton cache sweep, 200 entries: " << sweep->real_time << " us (goal <= " << kSweepGoalUs << " us, "
          << (sweep->real_time <= kSweepGoalUs ? "met" : "NOT MET") << ")\n";
    }
    const benchsummary::RunFigures* pass = Find(kPassName, "");
    if (pass == nullptr) {
      out << "POI card queue pass, 640 requests: not measured\n";
    } else {
      out << "POI card queue pass, 640 requests: " << pass->real_time << " ms (goal <= " << kPassGoalMs << " ms, "
          << (pass->real_time <= kPassGoalMs ? "met" : "NOT MET") << ")\n";
    }
    const benchsummary::RunFigures* frame = Find(kFrameName, "");
    if (frame == nullptr) {
      out << "standard card frame, 50 cards: not measured\n";
    } else {
      out << "standard card frame, 50 cards: " << frame->real_time << " ms (goal <= " << kFrameGoalMs << " ms, "
          << (frame->real_time <= kFrameGoalMs ? "met" : "NOT MET") << ")\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SweepBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
