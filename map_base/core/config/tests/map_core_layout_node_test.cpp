#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/render_layer.h"
#include "render/scene/renderer.h"

namespace maco {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Notes the record current while its grids are laid out.
class GridNode : public MapCoreLayoutNode {
 public:
  void LayoutGrids(vitrel::LayoutParameter* lp) override {
    const MapCoreLayoutRecord* record = CurrentLayoutRecord(lp);
    seen.push_back(record != nullptr ? *record : MapCoreLayoutRecord());
  }
  std::vector<MapCoreLayoutRecord> seen;
};

// A child that notes the record it finds.
class ChildNode : public vitrel::LayoutNode {
 public:
  void DoLayout(vitrel::LayoutParameter* lp) override { record = CurrentLayoutRecord(lp); }
  const MapCoreLayoutRecord* record = nullptr;
};

TEST(MapCoreLayoutNodeTest, LaysGridsOutUnderItsRecordAndClearsTheDirtyFlag) {
  SmartPtr<GridNode> node = MakeSmart<GridNode>();
  node->SetId(120);
  SmartPtr<ChildNode> child = MakeSmart<ChildNode>();
  node->AddChild(child.Get());
  SmartPtr<TileGroup> group = MakeSmart<TileGroup>();
  uint8_t dirty = 1;
  LayerLayoutInput input;
  input.group = group;
  input.style_id = 31;
  input.layer_id = 7;
  input.flag_b = 1;
  input.dirty_flag = &dirty;
  node->SetLayerInput(input);

  vitrel::LayoutParameter lp;
  MapCoreLayoutRecord outer;
  lp.SetContext(kLayoutRecordSlot, &outer);
  // An empty group: no grid layout, but the children run under the record.
  node->Layout(&lp);
  EXPECT_TRUE(node->seen.empty());
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(child->record, &node->GetRecord());
  EXPECT_EQ(CurrentLayoutRecord(&lp), &outer);

  group->Append(MakeSmart<GridBase>(nullptr).Get());
  node->Layout(&lp);
  ASSERT_EQ(node->seen.size(), 1u);
  EXPECT_EQ(node->seen[0].node_id, 120);
  EXPECT_EQ(node->seen[0].style_id, 31);
  EXPECT_EQ(node->seen[0].layer_id, 7);
  EXPECT_EQ(node->seen[0].flag_b, 1);

  node->ResetLayerInput();
  EXPECT_FALSE(node->GetLayerInput().group);
  EXPECT_EQ(node->GetLayerInput().style_id, kNoLayerStyle);
  EXPECT_EQ(node->GetLayerInput().layer_id, -1);
  EXPECT_EQ(node->GetLayerInput().dirty_flag, nullptr);
}

// Lays out the renderers it was given, plain and blended in turn.
class RendererNode : public MapCoreLayoutNode {
 public:
  void LayoutGrids(vitrel::LayoutParameter* lp) override {
    for (const SmartPtr<vitrel::Renderer>& renderer : renderers) lp->AddRenderer(renderer.Get());
  }
  std::vector<SmartPtr<vitrel::Renderer>> renderers;
};

// A layer whose enabled answer the test sets.
class SwitchedLayer : public MapCoreLayer {
 public:
  SwitchedLayer() : MapCoreLayer(nullptr) {}
  bool IsEnabled() const override { return enabled; }
  bool enabled = true;
};

// A scene with one layer (attached, so it has its render queue), the layer's
// node with three renderers and a group of one grid; what the node hands on
// lands in `frame`, the queue that plays the frame's routing.
struct LayerQueueView {
  LayerQueueView() {
    scene = MakeSmart<MapCoreScene>();
    layer = MakeSmart<SwitchedLayer>();
    scene->AddLayer(layer.Get());
    node = MakeSmart<RendererNode>();
    for (bool blended : {false, true, false}) {
      SmartPtr<vitrel::Renderer> renderer = MakeSmart<vitrel::Renderer>();
      renderer->SetBlended(blended);
      node->renderers.push_back(renderer);
    }
    layer->SetLayoutNode(node.Get());
    group = MakeSmart<TileGroup>();
    group->Append(MakeSmart<GridBase>(nullptr).Get());
    LayerLayoutInput input;
    input.group = group;
    input.render_queue = layer->GetRenderQueue();
    node->SetLayerInput(input);
    lp.SetQueues(&frame, &frame);
  }
  // One layout of the node; the renderers the frame got.
  std::vector<vitrel::Renderer*> Frame() {
    frame.Clear();
    node->Layout(&lp);
    std::vector<vitrel::Renderer*> got;
    for (size_t i = 0; i < frame.Size(); ++i) got.push_back(frame.GetAt(i));
    return got;
  }
  std::vector<vitrel::Renderer*> All() const {
    std::vector<vitrel::Renderer*> all;
    for (const SmartPtr<vitrel::Renderer>& renderer : node->renderers) all.push_back(renderer.Get());
    return all;
  }

  SmartPtr<MapCoreScene> scene;
  SmartPtr<SwitchedLayer> layer;
  SmartPtr<RendererNode> node;
  SmartPtr<TileGroup> group;
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> frame;
};

TEST(LayerRenderQueueTest, ALayersItemsReachTheFrameThroughItsOwnQueueInOrder) {
  LayerQueueView view;
  LayerRenderQueue* queue = view.layer->GetRenderQueue();
  ASSERT_NE(nullptr, queue);
  EXPECT_EQ(view.layer.Get(), queue->GetLayer());
  // Without a render-layer node the queue hands on straight away.
  EXPECT_EQ(view.All(), view.Frame());
  EXPECT_EQ(0u, queue->Count());
  // The routing of the parameter is the caller's again.
  EXPECT_EQ(&view.frame, view.lp.GetQueue(0));
  EXPECT_EQ(&view.frame, view.lp.GetQueue(1));
  // Without a render-layer node a switched-off layer's node still draws what
  // it was given (the scene no longer hands it anything).
  view.layer->enabled = false;
  EXPECT_EQ(view.All(), view.Frame());
}

TEST(LayerRenderQueueTest, AStartedRenderLayerNodeCarriesTheQueuesOfEnabledLayersOnly) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  LayerQueueView view;
  view.scene->Initialize(&framework);
  SmartPtr<vitrel::RenderLayerNode> node = MakeSmart<vitrel::RenderLayerNode>();
  ASSERT_EQ(4, framework.GetRenderLayerTable()->Add(4, node.Get()));
  node->Bind(view.scene.Get());
  ASSERT_TRUE(node->Start());

  EXPECT_EQ(view.All(), view.Frame());
  EXPECT_EQ(3u, node->GetSubmittedCount());
  // A layer switched off stops drawing its queue.
  view.layer->enabled = false;
  EXPECT_TRUE(view.Frame().empty());
  EXPECT_EQ(3u, node->GetSubmittedCount());
  EXPECT_EQ(0u, view.layer->GetRenderQueue()->Count());
  view.layer->enabled = true;
  EXPECT_EQ(view.All(), view.Frame());
  EXPECT_EQ(6u, node->GetSubmittedCount());
  view.scene = nullptr;
  framework.Uninit();
}

TEST(LayerRenderQueueTest, TheQueueIsMadeAtAttachAndLetGoWithTheLayer) {
  SmartPtr<MapCoreLayer> loose = MakeSmart<MapCoreLayer>(nullptr);
  EXPECT_EQ(nullptr, loose->GetRenderQueue());
  SmartPtr<LayerRenderQueue> kept;
  {
    LayerQueueView view;
    kept = view.layer->GetRenderQueue();
    view.node->ResetLayerInput();
    EXPECT_EQ(vitrel::kRefCountBias + 1, kept->GetRefCount());
  }
  // The layer went and let go of its queue (ours is the last reference);
  // the queue knows no layer and hands nothing on.
  EXPECT_EQ(vitrel::kRefCountBias, kept->GetRefCount());
  EXPECT_EQ(nullptr, kept->GetLayer());
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> frame;
  lp.SetQueues(&frame, &frame);
  SmartPtr<vitrel::Renderer> renderer = MakeSmart<vitrel::Renderer>();
  EXPECT_EQ(0u, kept->LayOutThrough(&lp, [&] { lp.AddRenderer(renderer.Get()); }));
  EXPECT_TRUE(frame.Empty());
  EXPECT_EQ(0u, kept->Count());
}

}  // namespace
}  // namespace maco
