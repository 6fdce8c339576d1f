// The layout pass of one framework over a tree of 10,000 layout nodes: 100
// groups of 99 nodes, each node with one layout object that hands on two
// renderers (one of them blended); every tenth group collects and sorts its
// blended renderers far to near. The default queue set only stamps and counts
// what reaches it.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"

namespace {

// Times the layout pass alone: the tree, camera and pipeline are built once, and the measured loop
// does nothing but call the tree's Layout. Each layout object hands its renderers to the
// LayoutParameter, and those that reach the pipeline's AddRenderer are stamped with the current
// depth base and counted. The count runs on over all iterations and is divided by them at the end.
class LayoutBenchPipeline : public vitrel::RenderPipelineBase {
 public:
  explicit LayoutBenchPipeline(vitrel::RenderView* owner) : RenderPipelineBase(owner) {}
  void SetRenderSystem(vitrel::RenderSystem*) override {}
  void Setup() override {}
  void Layout(vitrel::Camera*) override {}
  void Prepare() override {}
  void Render() override {}
  void AddRenderer(vitrel::Renderer* renderer) override {
    renderer->SetDepth(vitrel::LayoutParameter::GetFrameDepthBase());
    ++received;
  }
  void AddRenderObject(vitrel::RenderObj*) override {}

  int64_t received = 0;
};

vitrel::RenderPipelineBase* MakeLayoutBenchPipeline(vitrel::Framework* framework, bool) {
  return new LayoutBenchPipeline(framework->GetRenderView());
}

class LayoutBenchObject : public vitrel::LayoutObject {
 public:
  // The second renderer is the blended one, one unit further along x and z. For z = 5 the boxes
  // span 4 to 6 and 5 to 7 in z.
  LayoutBenchObject(double z) {
    for (int i = 0; i < 2; ++i) {
      renderers_[i] = new vitrel::Renderer();
      renderers_[i]->SetBlended(i == 1);
      vitrel::Vector3d centre(i, 0, z + i);
      renderers_[i]->SetBoundingBox(
          vitrel::AABBox3d(centre - vitrel::Vector3d(1, 1, 1), centre + vitrel::Vector3d(1, 1, 1)));
    }
  }
  ~LayoutBenchObject() override {
    for (vitrel::Renderer* r : renderers_) r->Release();
  }
  void Layout(vitrel::LayoutParameter* lp) override {
    for (vitrel::Renderer* r : renderers_) lp->AddRenderer(r);
  }

 private:
  vitrel::Renderer* renderers_[2];
};

void BM_LayoutPass10k(benchmark::State& state) {
  // Must come before CreatePipeline: the static_cast below is unchecked and holds only if this
  // factory made the pipeline.
  vitrel::SetRenderPipelineFactory(&MakeLayoutBenchPipeline);
  vitrel::Framework framework;
  framework.Init();
  auto* pipeline = static_cast<LayoutBenchPipeline*>(framework.GetRenderView()->CreatePipeline());
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::SmartPtr<vitrel::Camera>::Adopt(new vitrel::Camera());
  framework.GetRenderView()->SetCamera(camera.Get(), pipeline);
  vitrel::LayoutTree* tree = framework.GetLayoutTree();

  constexpr int kGroups = 100;
  constexpr int kPerGroup = 99;  // + the group node: 10,000 nodes
  // Ends one past the last id used, 10,001 after 100 * (1 + 99) nodes, hence the id - 1 in the
  // counters.
  int32_t id = 1;
  uint32_t seed = 12345;
  for (int g = 0; g < kGroups; ++g) {
    auto* group = new vitrel::LayoutNode();
    group->SetId(id++);
    group->SetOrder(static_cast<float>(g));
    group->SetCollectMode(g % 10 == 0 ? vitrel::LayoutNode::kCollectSorted : vitrel::LayoutNode::kCollectNone);
    tree->AddNode(group, nullptr);
    // Gives up the creating reference while group still serves as parent below, so the tree must
    // hold its own.
    group->Release();
    for (int n = 0; n < kPerGroup; ++n) {
      auto* node = new vitrel::LayoutNode();
      node->SetId(id++);
      node->SetOrder(static_cast<float>(n));
      tree->AddNode(node, group);
      node->Release();
      // Unsigned wraparound with a fixed seed repeats the same scattered depths, 0 to 9999, on
      // every run; the first is 8868.
      seed = seed * 1664525u + 1013904223u;
      auto* object = new LayoutBenchObject(static_cast<double>(seed % 10000));
      node->AddLayoutObject(object);
      object->Release();
    }
  }
  tree->SortChildren(true);

  for (auto _ : state) {
    tree->Layout();
  }
  benchmark::DoNotOptimize(pipeline->received);
  state.counters["nodes"] = id - 1;
  // With 9,900 objects of two renderers each, a pass that delivers them all gives 19,800.
  state.counters["renderers/pass"] = static_cast<double>(pipeline->received) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (id - 1));
}
BENCHMARK(BM_LayoutPass10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
