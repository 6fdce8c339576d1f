#include "render/pipeline/render_pipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/camera.h"
#include "render/framework.h"
#include "render/layout_parameter.h"
#include "render/layout_pass.h"
#include "render/render_view.h"
#include "render/renderer.h"

namespace vitrel {
namespace {

class TagRenderer : public Renderer {
 public:
  explicit TagRenderer(int tag = 0) : tag(tag) {}
  int tag;
};

class DrawCountingPipeline : public RenderPipeline {
 public:
  DrawCountingPipeline() : RenderPipeline(nullptr, false) {}
  std::vector<int> drawn;
  int objects_run = 0;

 protected:
  void DrawObject(RenderObj* object) override {
    (void)object;
    ++objects_run;
  }
  void DrawRenderer(Renderer* renderer) override { drawn.push_back(static_cast<TagRenderer*>(renderer)->tag); }
};

TEST(RenderPipelineTest, AddRendererStampsTheDepthBaseAndSplitsByOrder) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<RenderPipeline> pipeline(new RenderPipeline(&fw, false), AdoptRef());
  EXPECT_EQ(pipeline->GetOwner(), fw.GetRenderView());
  SmartPtr<TagRenderer> r = MakeSmart<TagRenderer>();
  pipeline->AddRenderer(nullptr);

  // Without a split everything goes to the first queue.
  pipeline->AddRenderer(r.Get());
  EXPECT_EQ(r->GetDepth(), LayoutParameter::GetFrameDepthBase());
  EXPECT_EQ(r->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(pipeline->GetQueuedCount(0), 1u);

  pipeline->SetSplitOrder(10.0f);
  fw.GetFrameRecord().layout_status.store(kFrameStatusBusy);
  struct Case {
    float depth;
    size_t first;
    size_t second;
  } cases[] = {{9.0f, 2, 0}, {10.0f, 2, 1}, {11.0f, 2, 2}, {-3.0f, 3, 2}};
  for (const Case& c : cases) {
    LayoutParameter::SetFrameDepthBase(&fw, c.depth);
    pipeline->AddRenderer(r.Get());
    EXPECT_EQ(r->GetDepth(), c.depth);
    EXPECT_EQ(pipeline->GetQueuedCount(0), c.first) << c.depth;
    EXPECT_EQ(pipeline->GetQueuedCount(1), c.second) << c.depth;
  }
  LayoutParameter::SetFrameDepthBase(&fw, 0.0f);
  fw.GetFrameRecord().layout_status.store(kFrameStatusIdle);
  EXPECT_EQ(r->GetRefCount(), kRefCountBias + 5);
  pipeline = nullptr;
  EXPECT_EQ(r->GetRefCount(), kRefCountBias);
}

TEST(RenderPipelineTest, FramesCrossFromLayoutToRenderAndDroppedOnesAreReleased) {
  SmartPtr<DrawCountingPipeline> pipeline = MakeSmart<DrawCountingPipeline>();
  SmartPtr<Camera> camera = MakeSmart<Camera>();
  SmartPtr<TagRenderer> r1 = MakeSmart<TagRenderer>(1);
  SmartPtr<TagRenderer> r2 = MakeSmart<TagRenderer>(2);
  SmartPtr<TagRenderer> r3 = MakeSmart<TagRenderer>(3);
  SmartPtr<RenderObj> object = MakeSmart<RenderObj>();

  pipeline->AddRenderer(r1.Get());
  pipeline->AddRenderObject(object.Get());
  pipeline->AddRenderObject(nullptr);
  pipeline->Layout(camera.Get());
  EXPECT_EQ(pipeline->GetQueuedCount(0), 0u);
  pipeline->AddRenderer(r2.Get());
  pipeline->Layout(camera.Get());  // frame 1 dropped back, not yet released
  EXPECT_EQ(r1->GetRefCount(), kRefCountBias + 1);
  pipeline->Layout(camera.Get());  // now it is
  EXPECT_EQ(r1->GetRefCount(), kRefCountBias);
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);  // dropped with its frame, never run

  // Frame with r2 then the empty one were published; the newest wins.
  pipeline->Prepare();
  pipeline->Render();
  EXPECT_TRUE(pipeline->drawn.empty());

  pipeline->AddRenderer(r3.Get());
  pipeline->AddRenderObject(object.Get());
  pipeline->Layout(camera.Get());
  pipeline->Prepare();
  EXPECT_EQ(pipeline->GetRenderCamera(), camera.Get());
  EXPECT_EQ(pipeline->GetRenderCount(0), 1u);
  pipeline->Render();
  pipeline->Prepare();  // nothing new: drawn again, the object does not run again
  pipeline->Render();
  EXPECT_EQ(pipeline->drawn, (std::vector<int>{3, 3}));
  EXPECT_EQ(pipeline->objects_run, 1);
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);
  EXPECT_EQ(r2->GetRefCount(), kRefCountBias);

  pipeline = nullptr;
  EXPECT_EQ(r3->GetRefCount(), kRefCountBias);
  EXPECT_EQ(camera->GetRefCount(), kRefCountBias);
}

class OneRendererObject : public LayoutObject {
 public:
  explicit OneRendererObject(Renderer* renderer) : renderer_(renderer) {}
  void Layout(LayoutParameter* lp) override { lp->AddRenderer(renderer_.Get()); }

 private:
  SmartPtr<Renderer> renderer_;
};

TEST(RenderPipelineTest, TheFrameworkRoutesLaidOutRenderersIntoTheDefaultPipeline) {
  RenderPipeline::RegisterFactory();
  Framework fw;
  fw.GetFrameRecord().pipeline_flag = 1;
  ASSERT_TRUE(fw.Init());
  auto* pipeline = static_cast<RenderPipeline*>(fw.GetRenderView()->CreatePipeline());
  ASSERT_NE(pipeline, nullptr);
  EXPECT_TRUE(pipeline->GetFlag());
  EXPECT_TRUE(pipeline->IsSetUp());
  SmartPtr<Camera> camera = MakeSmart<Camera>();
  fw.GetRenderView()->SetCamera(camera.Get(), pipeline);
  fw.GetRenderView()->SetMainPipeline(pipeline);
  EXPECT_EQ(fw.GetRenderQueueSet(), pipeline);

  SmartPtr<LayoutNode> node = MakeSmart<LayoutNode>();
  node->SetId(42);
  node->SetOrder(7.0f);
  ASSERT_NE(fw.GetLayoutTree()->AddNode(node.Get(), nullptr), kInvalidIndex);
  SmartPtr<TagRenderer> renderer = MakeSmart<TagRenderer>(9);
  SmartPtr<OneRendererObject> object = MakeSmart<OneRendererObject>(renderer.Get());

  fw.Start();
  node->AddLayoutObject(object.Get());
  fw.PreLogic();
  fw.UpdateLogic(16);
  fw.CommitFrame(16);
  EXPECT_EQ(renderer->GetDepth(), 7.0f);  // the node's order
  fw.BeginRender(16);
  EXPECT_EQ(pipeline->GetRenderCount(0), 1u);
  fw.Render();
  fw.EndRender(16);
  fw.Stop();
  fw.Uninit();
  EXPECT_EQ(renderer->GetRefCount(), kRefCountBias + 1);  // the layout object's
  EXPECT_EQ(camera->GetRefCount(), kRefCountBias);
}

TEST(RenderPipelineDeathTest, DoubleReleaseStopsTheProcess) {
  EXPECT_DEATH(
      {
        RenderPipeline* pipeline = new RenderPipeline(nullptr, false);
        pipeline->Release();
        pipeline->Release();
      },
      "released object|use-after-free");
}

}  // namespace
}  // namespace vitrel
