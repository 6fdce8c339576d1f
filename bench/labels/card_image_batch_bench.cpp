// Card image batches: 2,000 quads over 20 textures added to one image
// batch set and flushed (20 renderers), against the same quads flushed each
// as its own renderer, over a render system of plain memory buffers (the
// logic side only). After the table: the batch set's time as a share of
// the quad-per-renderer time and its draws, against the goal.
#include <benchmark/benchmark.h>

#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/components/card_content/map_image_batch_set.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

constexpr char kCardBatchOursName[] = "BM_ImageBatchFlush";
constexpr char kCardBatchEachName[] = "BM_QuadPerRenderer";
constexpr int kCardBatchQuads = 2000;
constexpr int kCardBatchTextures = 20;
constexpr int64_t kCardBatchOrderKey = 300;
// Goal (bench/goals.tsv): at most a quarter of the quad-per-renderer time.
constexpr double kCardBatchGoalRatio = 0.25;

struct BatchScene {
  BatchScene() : layout(&framework) {
    rs.Initialize(nullptr, 0);
    framework.SetRenderSystem(&rs);
    layout.SetQueues(&queue, &queue);
    for (int i = 0; i < kCardBatchTextures; ++i) {
      textures.push_back(vitrel::SmartPtr<vitrel::Texture>::Adopt(rs.CreateTexture()));
    }
    for (auto& v : quad) v = veld::CardBatchVertex{{0, 0, 0}, {0, 0}, {1, 1, 1, 1}, 0, 1};
  }
  ~BatchScene() {
    queue.Clear();
    textures.clear();
    rs.Destroy();
  }
  void Add(veld::MapImageBatchSet* set, int i) {
    set->addQuads(textures[static_cast<size_t>(i % kCardBatchTextures)].Get(), quad, 4, kIndexes, 6, 0,
                  veld::kCardBatchNoPreset, veld::kCardBatchNoPreset);
  }
  void States(veld::MapImageBatchSet* set) {
    set->setRenderStates(vitrel::RasterizerDesc(), vitrel::BlendDesc(), vitrel::DepthStencilDesc());
  }

  static constexpr uint16_t kIndexes[6] = {0, 1, 2, 1, 2, 3};
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  vitrel::LayoutParameter layout;
  vitrel::RefQueue<vitrel::Renderer> queue;
  std::vector<vitrel::SmartPtr<vitrel::Texture>> textures;
  veld::CardBatchVertex quad[4];
};

void BM_ImageBatchFlush(benchmark::State& state) {
  BatchScene scene;
  veld::MapImageBatchSet set(false);
  int64_t draws = 0;
  for (auto _ : state) {
    scene.States(&set);
    for (int i = 0; i < kCardBatchQuads; ++i) scene.Add(&set, i);
    draws = set.flush(&scene.framework, &scene.layout, kCardBatchOrderKey);
    scene.queue.Clear();
    // The memory buffers of the fake render system are kept per frame.
    scene.rs.vertex_buffers.clear();
    scene.rs.index_buffers.clear();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_QuadPerRenderer(benchmark::State& state) {
  BatchScene scene;
  veld::MapImageBatchSet set(false);
  int64_t draws = 0;
  for (auto _ : state) {
    draws = 0;
    for (int i = 0; i < kCardBatchQuads; ++i) {
      scene.States(&set);
      scene.Add(&set, i);
      draws += set.flush(&scene.framework, &scene.layout, kCardBatchOrderKey);
    }
    scene.queue.Clear();
    scene.rs.vertex_buffers.clear();
    scene.rs.index_buffers.clear();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

BENCHMARK(BM_ImageBatchFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadPerRenderer)->Unit(benchmark::kMicrosecond);

class CardBatchBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find(kCardBatchOursName, "");
    const benchsummary::RunFigures* each = Find(kCardBatchEachName, "");
    if (ours == nullptr || each == nullptr || each->real_time <= 0) {
      out << "card image batches, 2000 quads: not measured\n";
      return;
    }
    const double ratio = ours->real_time / each->real_time;
    out << "card image batches, 2000 quads over 20 textures: " << ratio << "x the quad-per-renderer time ("
        << ours->real_time << " us against " << each->real_time << " us, goal <= " << kCardBatchGoalRatio << "x, "
        << (ratio <= kCardBatchGoalRatio ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardBatchBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
