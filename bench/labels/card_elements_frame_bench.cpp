// 200 unchanged cards of 10 shape elements each drawn for one frame (their
// renderers queued, their parameters published) over a render system of
// plain memory buffers: the logic time of a frame and its heap allocations
// after the first frame, against the goals (1 ms, no allocations). The
// same cards drawn through a vertex batch of their own each (the cards'
// usual path: the shapes' clip-space records, one draw a card, an
// unchanged card keeping its records and queueing the renderer it made
// before, so that no record is rewritten a frame) run over an OpenGL
// ES 3 render system on a headless context, which can make the batch's
// renderers; they are skipped without one.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

constexpr char kCardFrameName[] = "BM_UnchangedCardsFrame";
constexpr char kCardBatchedFrameName[] = "BM_UnchangedCardsFrameBatched";
constexpr int32_t kCardBatchedSurface = 16;
constexpr int kCardFrameCards = 200;
constexpr int kCardFrameElements = 10;
// Goals (bench/goals.tsv): at most 1 ms a frame, no allocations.
constexpr double kCardFrameGoalUs = 1000.0;

uint64_t g_frameAllocations = 0;
uint64_t g_batchedAllocations = 0;
uint64_t g_batchedRenderersMade = 0;
uint64_t g_batchedRecordsWritten = 0;
bool g_batchedRan = false;

// Ten shape elements of one card.
std::unique_ptr<veld::MapMarkerBase> MakeCard() {
  const float color[4] = {0.2f, 0.4f, 0.8f, 1.0f};
  auto card = std::make_unique<veld::MapMarkerBase>();
  for (int e = 0; e < kCardFrameElements; ++e) {
    auto shape = std::make_unique<veld::MapShapeMarker>();
    shape->setRect(static_cast<float>(e * 4), 0, 40, 20);
    shape->setCornerRadii(4, 4, 4, 4);
    shape->setColor(color);
    card->addChild(std::move(shape));
  }
  return card;
}

struct CardFrameScene {
  CardFrameScene() : layout(&framework) {
    rs.Initialize(nullptr, 0);
    framework.SetRenderSystem(&rs);
    layout.BeginFrame();  // takes the framework's render system
    layout.SetQueues(&queue, &queue);
    ctx.updateList = &updates;
    updates.reserve(kCardFrameCards * kCardFrameElements);
    for (int c = 0; c < kCardFrameCards; ++c) cards.push_back(MakeCard());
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

// The cards through their own vertex batches on an ES 3 render system.
struct BatchedCardFrameScene {
  bool Open() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kCardBatchedSurface, &rs)) return false;
    framework.SetRenderSystem(rs.Get());
    layout = std::make_unique<vitrel::LayoutParameter>(&framework);
    layout->BeginFrame();
    layout->SetQueues(&queue, &queue);
    ctx.updateList = &updates;
    updates.reserve(kCardFrameCards * kCardFrameElements);
    for (int c = 0; c < kCardFrameCards; ++c) {
      cards.push_back(MakeCard());
      batches.push_back(std::make_unique<veld::MapCardVertexBatch>());
    }
    return true;
  }
  ~BatchedCardFrameScene() {
    queue.Clear();
    updates.clear();
    batches.clear();
    cards.clear();
    layout.reset();
    if (rs) rs->Destroy();
    rs.Reset();
  }
  void Frame() {
    for (size_t c = 0; c < cards.size(); ++c) {
      veld::MapCardVertexBatch& batch = *batches[c];
      batch.clear();
      ctx.vertexBatch = &batch;
      for (const auto& element : cards[c]->children()) element->draw(layout.get(), &state, &ctx);
      batch.flush(layout.get(), false);
    }
    ctx.vertexBatch = nullptr;
    for (auto& buffers : updates) buffers->publish();
    updates.clear();
    queued = queue.Size();
    queue.Clear();
  }
  size_t renderersMade() const {
    size_t n = 0;
    for (const auto& batch : batches) n += batch->renderersMade();
    return n;
  }
  size_t recordsWritten() const {
    size_t n = 0;
    for (const auto& batch : batches) n += batch->recordsWritten();
    return n;
  }

  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  std::unique_ptr<vitrel::LayoutParameter> layout;
  vitrel::RefQueue<vitrel::Renderer> queue;
  std::vector<vitrel::SmartPtr<veld::MapCardParamBuffers>> updates;
  veld::MapMarkerRenderCtx ctx;
  veld::MapMarkerDrawState state;
  std::vector<std::unique_ptr<veld::MapMarkerBase>> cards;
  std::vector<std::unique_ptr<veld::MapCardVertexBatch>> batches;
  size_t queued = 0;
};

void BM_UnchangedCardsFrameBatched(benchmark::State& state) {
  BatchedCardFrameScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  scene.Frame();  // the first frame builds the records and the renderers
  scene.Frame();
  const size_t made = scene.renderersMade();
  const size_t written = scene.recordsWritten();
  const uint64_t before = benchalloc::AllocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    scene.Frame();
    ++frames;
  }
  g_batchedAllocations = frames > 0 ? (benchalloc::AllocationCount() - before) / frames : 0;
  g_batchedRenderersMade = scene.renderersMade() - made;
  g_batchedRecordsWritten = frames > 0 ? (scene.recordsWritten() - written) / frames : 0;
  g_batchedRan = true;
  state.counters["allocations"] = static_cast<double>(g_batchedAllocations);
  state.counters["renderers"] = static_cast<double>(scene.queued);
  state.counters["renderers made"] = static_cast<double>(g_batchedRenderersMade);
  state.counters["records written"] = static_cast<double>(g_batchedRecordsWritten);
}

BENCHMARK(BM_UnchangedCardsFrameBatched)->Unit(benchmark::kMicrosecond);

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
    const benchsummary::RunFigures* batched = Find(kCardBatchedFrameName, "");
    if (batched == nullptr || !g_batchedRan) {
      out << "card elements frame through vertex batches: not measured (no OpenGL ES 3 context)\n";
      return;
    }
    out << "card elements frame through vertex batches, 200 cards of 10 elements: " << batched->real_time << " us, "
        << g_batchedAllocations << " allocations, " << g_batchedRenderersMade << " renderers made and "
        << g_batchedRecordsWritten << " records rewritten a frame (goal <= " << kCardFrameGoalUs
        << " us, 0 allocations, renderers and records, "
        << (batched->real_time <= kCardFrameGoalUs && g_batchedAllocations == 0 && g_batchedRenderersMade == 0 &&
                    g_batchedRecordsWritten == 0
                ? "met"
                : "NOT MET")
        << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardFrameBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
