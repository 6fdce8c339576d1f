// The render-layer table of a view's framework and its nodes: which adds it
// takes, when a node starts, how a node hands a queue on, and that a scene
// takes its node out of the table when it goes.
#include "render/framework/scenes/render_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"

namespace {

using vitrel::kInvalidIndex;
using vitrel::MakeSmart;
using vitrel::RenderLayerNode;
using vitrel::RenderLayerTable;
using vitrel::Renderer;
using vitrel::SmartPtr;

// The default queue set: keeps what reaches it with the depth it stamped.
class RenderLayerRecordingPipeline : public vitrel::RenderPipelineBase {
 public:
  explicit RenderLayerRecordingPipeline(vitrel::RenderView* owner) : RenderPipelineBase(owner) {}
  void SetRenderSystem(vitrel::RenderSystem*) override {}
  void Setup() override {}
  void Layout(vitrel::Camera*) override {}
  void Prepare() override {}
  void Render() override {}
  void AddRenderer(Renderer* r) override {
    received.emplace_back(r);
    depths.push_back(vitrel::LayoutParameter::GetFrameDepthBase());
  }
  void AddRenderObject(vitrel::RenderObj*) override {}

  std::vector<SmartPtr<Renderer>> received;
  std::vector<float> depths;
};

vitrel::RenderPipelineBase* MakeRenderLayerRecordingPipeline(vitrel::Framework* framework, bool) {
  return new RenderLayerRecordingPipeline(framework->GetRenderView());
}

// Runs a hook in the layout pass.
class RenderLayerHookObject : public vitrel::LayoutObject {
 public:
  explicit RenderLayerHookObject(std::function<void(vitrel::LayoutParameter*)> hook) : hook_(std::move(hook)) {}
  void Layout(vitrel::LayoutParameter* lp) override { hook_(lp); }

 private:
  std::function<void(vitrel::LayoutParameter*)> hook_;
};

TEST(RenderLayerTableTest, TakesOneNodePerSlotInItsRange) {
  RenderLayerTable table;
  SmartPtr<RenderLayerNode> first = MakeSmart<RenderLayerNode>();
  SmartPtr<RenderLayerNode> second = MakeSmart<RenderLayerNode>();
  EXPECT_EQ(kInvalidIndex, table.Add(4, nullptr));
  EXPECT_EQ(kInvalidIndex, table.Add(-1, first.Get()));
  EXPECT_EQ(kInvalidIndex, table.Add(RenderLayerTable::kSlotCount, first.Get()));
  EXPECT_EQ(4, table.Add(4, first.Get()));
  EXPECT_EQ(4, first->GetSlot());
  // A taken slot, and a node that is in a table already.
  EXPECT_EQ(kInvalidIndex, table.Add(4, second.Get()));
  EXPECT_EQ(kInvalidIndex, table.Add(3, first.Get()));
  RenderLayerTable other;
  EXPECT_EQ(kInvalidIndex, other.Add(0, first.Get()));
  EXPECT_EQ(3, table.Add(3, second.Get()));
  EXPECT_EQ(2u, table.Count());
  EXPECT_EQ(first, table.GetAt(4));
  EXPECT_FALSE(table.GetAt(5));
  // The table keeps a reference of its own.
  EXPECT_EQ(vitrel::kRefCountBias + 1, first->GetRefCount());

  EXPECT_FALSE(other.Remove(first.Get()));
  EXPECT_TRUE(table.Remove(first.Get()));
  EXPECT_EQ(kInvalidIndex, first->GetSlot());
  EXPECT_EQ(vitrel::kRefCountBias, first->GetRefCount());
  EXPECT_FALSE(table.Remove(first.Get()));
  table.Clear();
  EXPECT_EQ(0u, table.Count());
  EXPECT_EQ(kInvalidIndex, second->GetSlot());
}

TEST(RenderLayerTableTest, ANodeStartsOnceBoundAndInATableAndGoesWithItsScene) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  RenderLayerTable* table = framework.GetRenderLayerTable();
  ASSERT_NE(nullptr, table);
  for (int32_t i = 0; i < RenderLayerNode::kLayerWordCount; ++i) {
    EXPECT_EQ(RenderLayerNode::kBaseLayerWords[i], MakeSmart<RenderLayerNode>()->GetLayerWord(i));
  }
  EXPECT_EQ(0x100000u, RenderLayerNode::kBaseLayerWords[0]);
  EXPECT_EQ(0x1200000u, RenderLayerNode::kBaseLayerWords[3]);

  SmartPtr<vitrel::Scene> scene = MakeSmart<vitrel::Scene>();
  scene->Initialize(&framework);
  SmartPtr<RenderLayerNode> node = MakeSmart<RenderLayerNode>();
  EXPECT_FALSE(node->Start());  // neither bound nor in a table
  node->Bind(scene.Get());
  EXPECT_EQ(node.Get(), scene->GetRenderLayerNode());
  EXPECT_FALSE(node->Start());  // not in a table
  ASSERT_EQ(4, table->Add(4, node.Get()));
  EXPECT_TRUE(node->Start());
  EXPECT_TRUE(node->IsStarted());

  // A second scene's node is refused the slot and stays stopped.
  SmartPtr<vitrel::Scene> other = MakeSmart<vitrel::Scene>();
  SmartPtr<RenderLayerNode> refused = MakeSmart<RenderLayerNode>();
  EXPECT_EQ(kInvalidIndex, table->Add(4, refused.Get()));
  refused->Bind(other.Get());
  EXPECT_FALSE(refused->Start());

  // The scene takes its node out of the table when it goes.
  scene = nullptr;
  EXPECT_EQ(nullptr, node->GetScene());
  EXPECT_FALSE(node->IsStarted());
  EXPECT_FALSE(table->GetAt(4));
  EXPECT_EQ(4, table->Add(4, refused.Get()));
  EXPECT_TRUE(refused->Start());
  // Binding another scene unbinds the first.
  refused->Bind(nullptr);
  EXPECT_EQ(nullptr, other->GetRenderLayerNode());
  EXPECT_FALSE(refused->IsStarted());
  framework.Uninit();
  EXPECT_EQ(0u, table->Count());
}

TEST(RenderLayerTableTest, AStartedNodeHandsAQueueOnInOrderUnderItsDepthBase) {
  vitrel::SetRenderPipelineFactory(&MakeRenderLayerRecordingPipeline);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto* pipeline = static_cast<RenderLayerRecordingPipeline*>(framework.GetRenderView()->CreatePipeline());
  ASSERT_NE(nullptr, pipeline);
  SmartPtr<vitrel::Camera> camera = MakeSmart<vitrel::Camera>();
  framework.GetRenderView()->SetCamera(camera.Get(), pipeline);

  SmartPtr<vitrel::Scene> scene = MakeSmart<vitrel::Scene>();
  SmartPtr<RenderLayerNode> node = MakeSmart<RenderLayerNode>();
  ASSERT_EQ(2, framework.GetRenderLayerTable()->Add(2, node.Get()));
  node->Bind(scene.Get());

  vitrel::RefQueueSet queue;
  SmartPtr<Renderer> plain = MakeSmart<Renderer>();
  SmartPtr<Renderer> blended = MakeSmart<Renderer>();
  blended->SetBlended(true);
  queue.Push(plain.Get());
  queue.Push(blended.Get());

  size_t handed_stopped = 7;
  size_t handed_started = 0;
  SmartPtr<vitrel::LayoutNode> layout = MakeSmart<vitrel::LayoutNode>();
  layout->SetId(900);
  layout->SetOrder(160.0f);
  layout->AddLayoutObject(MakeSmart<RenderLayerHookObject>([&](vitrel::LayoutParameter* lp) {
                            handed_stopped = node->Submit(&queue, 163.0f, lp);
                            node->Start();
                            handed_started = node->Submit(&queue, 163.0f, lp);
                          }).Get());
  ASSERT_NE(kInvalidIndex, framework.GetLayoutTree()->AddNode(layout.Get(), nullptr));
  framework.GetLayoutTree()->Layout();

  EXPECT_EQ(0u, handed_stopped);
  EXPECT_EQ(2u, handed_started);
  EXPECT_EQ(2u, node->GetSubmittedCount());
  ASSERT_EQ(2u, pipeline->received.size());
  EXPECT_EQ(plain, pipeline->received[0]);
  EXPECT_EQ(blended, pipeline->received[1]);
  EXPECT_EQ((std::vector<float>{163.0f, 163.0f}), pipeline->depths);
  // The queue keeps its renderers: the layer's owner empties it.
  EXPECT_EQ(2u, queue.Count());
  framework.GetLayoutTree()->RemoveNode(layout.Get());
  scene = nullptr;
  framework.Uninit();
  vitrel::SetRenderPipelineFactory(nullptr);
}

}  // namespace
