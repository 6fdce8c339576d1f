// 200 cards given by a layout text (a background with a border and three
// coloured children) laid out and drawn for one frame each, with no
// rebuild, over a render system of plain memory buffers: the logic time of
// a frame and its heap allocations after the first frames, against the
// goals (1 ms, no allocations). Also the time of building one card from
// its layout text (inflation, layout and render nodes), of building a
// state transition between two trees of 50 elements each (goal 2 ms), and
// of collecting the collision rectangles of 500 cards with two marker
// groups each (goal 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/card_state_animator.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

constexpr char kPassName[] = "BM_CardLayoutPassFrame";
constexpr char kBuildName[] = "BM_CardBuildFromLayout";
constexpr char kTransitionName[] = "BM_CardTransitionBuild";
constexpr char kCollisionName[] = "BM_CardCollisionCollect";
constexpr int kCollisionCards = 500;
constexpr double kCollisionGoalUs = 1000.0;
// Two marker groups: one of two alternatives (the lower priority shown),
// one of a single item.
constexpr char kMarkerLayout[] =
    "<div style='flex-direction:row;padding:2px;background-color:#ffffff'>"
    "<div id='JQ0001a' collision='show_priority:5' style='width:10px;height:10px'/>"
    "<div id='JQ0001b' collision='show_priority:2' style='width:6px;height:10px'/>"
    "<div id='JQ0002' collision='is_main:Y' style='width:20px;height:12px'/></div>";
constexpr int kTransitionElements = 50;
constexpr double kTransitionGoalUs = 2000.0;
constexpr int kPassCards = 200;
constexpr int kViewport = 1024;
// Goals (bench/goals.tsv): at most 1 ms a frame, no allocations.
constexpr double kPassGoalUs = 1000.0;
constexpr char kCardLayout[] =
    "<div style='flex-direction:row;padding:2px;background-color:#ffffff;border-width:1px;border-color:#000000;"
    "border-radius:4px'><div style='width:12px;height:12px;background-color:#ff0000'/>"
    "<div style='width:20px;height:12px;background-color:#00ff00'/>"
    "<div style='width:8px;height:12px;background-color:#0000ff'/></div>";

uint64_t g_passAllocations = 0;

vitrel::SmartPtr<veld::CMapCardComponent> MakeCard(int index) {
  auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setRenderMode(veld::kCardPlaceScreen, 0);
  card->setLayoutXML(kCardLayout, 1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(static_cast<float>(index % 20 * 50), static_cast<float>(index / 20 * 50), 0.0f);
  return card;
}

struct PassScene {
  PassScene() : layout(&framework) {
    rs.Initialize(nullptr, 0);
    framework.Init();
    framework.SetRenderSystem(&rs);
    camera = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = kViewport;
    viewport.height = kViewport;
    camera->SetViewport(viewport);
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    updates.reserve(kPassCards * 8);
    for (int c = 0; c < kPassCards; ++c) cards.push_back(MakeCard(c));
  }
  ~PassScene() {
    queue.Clear();
    updates.clear();
    cards.clear();
    framework.GetRenderView()->SetCamera(nullptr, nullptr);
    camera.Reset();
    framework.Uninit();
    rs.Destroy();
  }
  void Frame() {
    for (auto& card : cards) {
      veld::MapMarkerRenderCtx ctx;
      ctx.updateList = &updates;
      drawn += veld::RunCardLayoutPass(*card, &layout, ctx) ? 1 : 0;
    }
    for (auto& buffers : updates) buffers->publish();
    updates.clear();
    queued = queue.Size();
    queue.Clear();
  }

  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  vitrel::SmartPtr<vitrel::Camera> camera;
  vitrel::LayoutParameter layout;
  vitrel::RefQueue<vitrel::Renderer> queue;
  std::vector<vitrel::SmartPtr<veld::MapCardParamBuffers>> updates;
  std::vector<vitrel::SmartPtr<veld::CMapCardComponent>> cards;
  size_t queued = 0;
  uint64_t drawn = 0;
};

void BM_CardLayoutPassFrame(benchmark::State& state) {
  PassScene scene;
  scene.Frame();  // the first frames build geometry and renderers
  scene.Frame();
  const uint64_t before = benchalloc::AllocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    scene.Frame();
    ++frames;
  }
  g_passAllocations = frames > 0 ? (benchalloc::AllocationCount() - before) / frames : 0;
  state.counters["allocations"] = static_cast<double>(g_passAllocations);
  state.counters["renderers"] = static_cast<double>(scene.queued);
}

void BM_CardBuildFromLayout(benchmark::State& state) {
  auto card = MakeCard(0);
  for (auto _ : state) {
    card->setLayoutXML(kCardLayout, 1.0f, 0.5f, 0.5f);
    benchmark::DoNotOptimize(card->getWidth());
  }
}

// Half images (sources shared across the trees, moved), half shapes
// (ids shared, resized): every old element is matched against the new.
std::unique_ptr<veld::MapMarkerBase> TransitionTree(float shift) {
  auto root = std::make_unique<veld::MapMarkerBase>();
  for (int i = 0; i < kTransitionElements; ++i) {
    const float x = static_cast<float>(i % 10) * 20.0f + shift;
    const float y = static_cast<float>(i / 10) * 20.0f;
    if (i % 2 == 0) {
      auto image = std::make_unique<veld::MapImageMarker>();
      image->setId("image" + std::to_string(i));
      image->setImageSource("icon" + std::to_string(i) + ".png", "", false, 0, nullptr, veld::kCardKeySizeNone);
      image->setRect(x, y, 16.0f, 16.0f);
      root->addChild(std::move(image));
    } else {
      auto shape = std::make_unique<veld::MapShapeMarker>();
      shape->setId("shape" + std::to_string(i));
      shape->setRect(x, y, 16.0f + shift, 12.0f + shift);
      root->addChild(std::move(shape));
    }
  }
  return root;
}

void BM_CardTransitionBuild(benchmark::State& state) {
  const veld::CardSetPlayerFactory players = [] {
    return std::make_unique<veld::CardClockSetPlayer>([] { return 0.0; });
  };
  for (auto _ : state) {
    state.PauseTiming();
    veld::CardStateAnimator animator(veld::kCardAnimStateNodes);
    animator.setOldTree(TransitionTree(0.0f));
    std::unique_ptr<veld::MapMarkerBase> fresh = TransitionTree(3.0f);
    animator.createSets(players);
    state.ResumeTiming();
    animator.buildTransition(*fresh, 200.0f, 100.0f);
    benchmark::DoNotOptimize(animator.toSet());
  }
}

// The owner's collision step of a frame: every card's rectangles (one per
// marker group, placed at the card's screen position) into one list.
void BM_CardCollisionCollect(benchmark::State& state) {
  std::vector<vitrel::SmartPtr<veld::CMapCardComponent>> cards;
  for (int c = 0; c < kCollisionCards; ++c) {
    auto card = MakeCard(c);
    card->setLayoutXML(kMarkerLayout, 1.0f, 0.5f, 0.5f);
    cards.push_back(card);
  }
  std::vector<veld::CardCollisionRect> rects;
  rects.reserve(static_cast<size_t>(kCollisionCards) * 4);
  for (auto _ : state) {
    rects.clear();
    for (auto& card : cards) card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 0);
    benchmark::DoNotOptimize(rects.data());
  }
  state.counters["rects"] = static_cast<double>(rects.size());
}

BENCHMARK(BM_CardLayoutPassFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardCollisionCollect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardTransitionBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardBuildFromLayout)->Unit(benchmark::kMicrosecond);

class CardPassBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find(kPassName, "");
    const benchsummary::RunFigures* build = Find(kBuildName, "");
    if (frame == nullptr) {
      out << "card layout pass frame, 200 cards: not measured\n";
    } else {
      out << "card layout pass frame, 200 cards: " << frame->real_time << " us, " << g_passAllocations
          << " allocations a frame (goal <= " << kPassGoalUs << " us and 0 allocations, "
          << (frame->real_time <= kPassGoalUs && g_passAllocations == 0 ? "met" : "NOT MET") << ")\n";
    }
    if (build != nullptr) out << "card build from its layout text: " << build->real_time << " us\n";
    const benchsummary::RunFigures* collision = Find(kCollisionName, "");
    if (collision != nullptr) {
      out << "card collision collection, 500 cards: " << collision->real_time << " us (goal <= " << kCollisionGoalUs
          << " us, " << (collision->real_time <= kCollisionGoalUs ? "met" : "NOT MET") << ")\n";
    }
    const benchsummary::RunFigures* transition = Find(kTransitionName, "");
    if (transition != nullptr) {
      out << "card transition build, 50 x 50 elements: " << transition->real_time
          << " us (goal <= " << kTransitionGoalUs << " us, "
          << (transition->real_time <= kTransitionGoalUs ? "met" : "NOT MET") << ")\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardPassBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
