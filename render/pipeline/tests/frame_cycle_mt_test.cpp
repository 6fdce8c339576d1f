// Two threads drive one framework: the logic thread lays out and commits
// 1,000 frames, the GL thread begins, draws and ends frames more slowly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/scene/renderer.h"

namespace vitrel {
namespace {

constexpr int kCycleFrames = 1000;
constexpr int kCycleRenderersPerFrame = 4;
constexpr int32_t kCycleBudgetMs = 16;

std::atomic<int> g_cycle_live_renderers{0};
std::atomic<int> g_cycle_live_resources{0};

// Where the renderers report their draws (the GL thread's pipeline).
class CycleDrawSink {
 public:
  virtual void Drawn(int frame) = 0;

 protected:
  ~CycleDrawSink() = default;
};
std::atomic<CycleDrawSink*> g_cycle_sink{nullptr};

// Drawn by the main scene stage of the pipeline: reports its frame.
class CycleRenderer : public Renderer {
 public:
  CycleRenderer(int frame, uint32_t flags) : frame(frame) {
    g_cycle_live_renderers.fetch_add(1);
    SetFlagWord(GetFlagWord() | flags);
  }
  ~CycleRenderer() override { g_cycle_live_renderers.fetch_sub(1); }
  void Render(RenderDrawParameter*) override {
    if (CycleDrawSink* sink = g_cycle_sink.load()) sink->Drawn(frame);
  }
  const int frame;
};

class CycleResource : public GraphicsResource {
 public:
  CycleResource() { g_cycle_live_resources.fetch_add(1); }
  ~CycleResource() override { g_cycle_live_resources.fetch_sub(1); }
  bool Create(MemoryUsageParameter* parameter) override {
    parameter->cpu_delta = 1;
    return true;
  }
};

class CycleItem : public UpdateItem {
 public:
  void LogicUpdate() override { logic.fetch_add(1, std::memory_order_relaxed); }
  void RenderUpdate() override { render.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> logic{0};
  std::atomic<int> render{0};
};

// Checks on the GL thread that every drawn frame is whole (all renderers
// from one logic frame) and that frames never go back in time.
class CyclePipeline : public RenderPipeline, public CycleDrawSink {
 public:
  CyclePipeline(Framework* framework, bool flag) : RenderPipeline(framework, flag) {}

  std::atomic<int> rendered{0};
  // Logic frames drawn, each counted once however often it is redrawn.
  std::atomic<int> distinct{0};
  std::atomic<int> last_frame{-1};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  // While set, the GL thread's Render waits until the logic thread reaches
  // this frame (or times out).
  std::atomic<int> stall_until_logic_frame{-1};
  std::atomic<int>* logic_frames = nullptr;
  std::atomic<bool> stall_timed_out{false};

  void Render() override {
    int target = stall_until_logic_frame.exchange(-1);
    if (target >= 0) {
      int64_t deadline = qtk::MonotonicMillis() + 8000;
      engine_test::Backoff backoff;
      while (logic_frames->load() < target) {
        if (qtk::MonotonicMillis() > deadline) {
          stall_timed_out.store(true);
          break;
        }
        backoff.Pause();
      }
    }
    frame_seen_ = -1;
    frame_count_ = 0;
    RenderPipeline::Render();
    if (frame_count_ != 0 && frame_count_ != kCycleRenderersPerFrame) torn.fetch_add(1);
    if (frame_seen_ >= 0) {
      if (frame_seen_ < last_frame.load()) backwards.fetch_add(1);
      if (frame_seen_ != last_frame.load()) distinct.fetch_add(1);
      last_frame.store(frame_seen_);
    }
    rendered.fetch_add(1);
  }

  void Drawn(int frame) override {
    if (frame_seen_ >= 0 && frame != frame_seen_) torn.fetch_add(1);
    frame_seen_ = frame;
    ++frame_count_;
  }

 private:
  int frame_seen_ = -1;
  int frame_count_ = 0;
};

RenderPipelineBase* MakeCyclePipeline(Framework* framework, bool flag) { return new CyclePipeline(framework, flag); }

class CycleLayoutObject : public LayoutObject {
 public:
  void Layout(LayoutParameter* lp) override {
    for (int i = 0; i < kCycleRenderersPerFrame; ++i) {
      CycleRenderer* renderer = new CycleRenderer(frame, flags);
      lp->AddRenderer(renderer);
      renderer->Release();  // the pipeline holds it now
    }
  }
  int frame = 0;
  uint32_t flags = 0;
};

// Renderer flags that switch the pre-pass, the cascaded shadows and the fog
// on (drawn as plain renderers: no lit flag).
constexpr uint32_t kCycleEffectFlags = 0x10 | 0x100 | 0x200;

// `effects`: the renderers ask for the pre-pass and shadows, a main light
// casts them and the frame has fog, so those stages lay out every frame on
// the logic thread while the GL thread draws.
void RunFrameCycle(bool effects) {
  SetRenderPipelineFactory(&MakeCyclePipeline);
  Framework fw;
  // Logic and render run on two threads: the pipeline's hand-offs lock.
  fw.GetFrameRecord().threading_mode = kThreadingTwoThreads;
  ASSERT_TRUE(fw.Init());
  FrameRecord& record = fw.GetFrameRecord();
  RenderView* view = fw.GetRenderView();
  auto* pipeline = static_cast<CyclePipeline*>(view->CreatePipeline());
  ASSERT_NE(pipeline, nullptr);
  g_cycle_sink.store(pipeline);
  SmartPtr<Camera> camera = MakeSmart<Camera>();
  view->SetCamera(camera.Get(), pipeline);

  SmartPtr<LayoutNode> node = MakeSmart<LayoutNode>();
  node->SetId(1);
  ASSERT_NE(fw.GetLayoutTree()->AddNode(node.Get(), nullptr), kInvalidIndex);
  SmartPtr<CycleLayoutObject> layout_object = MakeSmart<CycleLayoutObject>();
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  if (effects) {
    layout_object->flags = kCycleEffectFlags;
    sun->SetId(1);
    sun->SetDirection(0.3f, 0.4f, -1.0f);
    sun->SetShadowFactor(1.0f);
    pipeline->GetContext()->GetDirectionalLights()->Add(sun.Get());
    FogBlockData& fog = pipeline->GetContext()->GetFogParameters()->Values();
    fog.fog_color_enabled[3] = 1.0f;
    fog.fog_depth_enabled = 1.0f;
  }
  SmartPtr<UpdateList> updates = MakeSmart<UpdateList>();
  SmartPtr<CycleItem> item = MakeSmart<CycleItem>();
  ASSERT_TRUE(fw.AddFrameListener(kPhaseCommit, StateObserver::Bind(updates.Get(), &UpdateList::OnLogicPhase)));
  ASSERT_TRUE(fw.AddFrameListener(kPhaseBeginRender, StateObserver::Bind(updates.Get(), &UpdateList::OnRenderPhase)));
  fw.Start();

  std::atomic<int> logic_frames{0};
  std::atomic<bool> logic_done{false};
  std::atomic<bool> render_stall_timed_out{false};
  pipeline->logic_frames = &logic_frames;
  // The GL thread's first draw waits for 500 logic frames: a logic thread
  // that waited for the GL thread would never get there.
  pipeline->stall_until_logic_frame.store(500);

  std::thread render_thread([&] {
    int after_done = 0;
    while (after_done < 8) {
      if (logic_done.load()) ++after_done;
      record.render_status.store(kFrameStatusBusy);
      record.render_begin_ms = EngineTimeMillis();
      fw.BeginRender(kCycleBudgetMs);
      fw.Render();
      fw.EndRender(kCycleBudgetMs);
      record.render_end_ms = EngineTimeMillis();
      ++record.render_frame_count;
      record.render_status.store(kFrameStatusIdle);
      std::this_thread::sleep_for(std::chrono::microseconds(300));  // slower than logic
    }
  });

  bool logic_stalled = false;
  for (int frame = 0; frame < kCycleFrames; ++frame) {
    record.logic_status.store(kFrameStatusBusy);
    record.logic_begin_ms = EngineTimeMillis();
    fw.PreLogic();
    layout_object->frame = frame;
    node->AddLayoutObject(layout_object.Get());
    updates->AddOnce(item.Get());
    CycleResource* resource = new CycleResource();
    fw.GetResourceQueue()->Commit(resource, frame % 10 == 0);
    resource->Release();
    fw.UpdateLogic(kCycleBudgetMs);
    fw.CommitFrame(kCycleBudgetMs);
    record.logic_end_ms = EngineTimeMillis();
    ++record.logic_frame_count;
    record.logic_status.store(kFrameStatusIdle);
    logic_frames.store(frame + 1);
    if (frame == 900 && !logic_stalled) {
      // The logic thread stalls: the GL thread keeps drawing the last frame.
      logic_stalled = true;
      int start = pipeline->rendered.load();
      int64_t deadline = qtk::MonotonicMillis() + 8000;
      engine_test::Backoff backoff;
      while (pipeline->rendered.load() < start + 20) {
        if (qtk::MonotonicMillis() > deadline) {
          render_stall_timed_out.store(true);
          break;
        }
        backoff.Pause();
      }
    }
  }
  logic_done.store(true);
  render_thread.join();
  if (effects) {
    // The last laid-out frame ran the pre-pass, shadow and fog stages.
    EXPECT_NE(pipeline->GetGraph()->GetFeatureWord() & kPipelineFeatureDepthNormal, 0u);
    EXPECT_NE(pipeline->GetGraph()->GetFeatureWord() & kPipelineFeatureShadow, 0u);
    EXPECT_NE(sun->GetShadowData(), nullptr);
  }

  // Empty frames drain what the pipeline, the render view and the update
  // list hold (the GL thread has stopped, so this thread plays both roles).
  auto empty_frame = [&] {
    fw.PreLogic();
    fw.UpdateLogic(kCycleBudgetMs);
    fw.CommitFrame(kCycleBudgetMs);
    fw.DrawFrame(kCycleBudgetMs);
  };
  for (int i = 0; i < 3; ++i) empty_frame();
  view->SetEnabled(pipeline, false);
  for (int i = 0; i < 3; ++i) empty_frame();

  EXPECT_FALSE(pipeline->stall_timed_out.load()) << "the logic thread waited for the GL thread";
  EXPECT_FALSE(render_stall_timed_out.load()) << "the GL thread waited for the logic thread";
  EXPECT_EQ(pipeline->torn.load(), 0);
  EXPECT_EQ(pipeline->backwards.load(), 0);
  EXPECT_EQ(pipeline->last_frame.load(), kCycleFrames - 1);
  EXPECT_GT(pipeline->rendered.load(), 20);
  // Frames were dropped: the GL thread's first draw waited for 500 logic
  // frames, so it never saw those in between. (Draws themselves can number
  // more than the logic frames on a loaded machine: a frame is redrawn for
  // as long as no newer one is committed.)
  EXPECT_LT(pipeline->distinct.load(), kCycleFrames - 400);
  EXPECT_EQ(item->logic.load(), kCycleFrames);
  EXPECT_GT(item->render.load(), 0);
  EXPECT_EQ(record.logic_frame_count, kCycleFrames);

  // Dropped batches were released: nothing but the binding holds the
  // pipeline, and no renderer or resource is left alive.
  EXPECT_EQ(pipeline->GetRefCount(), kRefCountBias);
  EXPECT_EQ(g_cycle_live_renderers.load(), 0);
  EXPECT_EQ(g_cycle_live_resources.load(), 0);
  EXPECT_EQ(layout_object->GetRefCount(), kRefCountBias);
  EXPECT_EQ(item->GetRefCount(), kRefCountBias);

  g_cycle_sink.store(nullptr);
  fw.Stop();
  fw.Uninit();
  EXPECT_EQ(camera->GetRefCount(), kRefCountBias);
  SetRenderPipelineFactory(nullptr);
}

TEST(FrameCycleMtTest, LogicFasterThanRenderNeitherBlocksAndEverythingIsReleased) { RunFrameCycle(false); }

TEST(FrameCycleMtTest, TheEffectStagesLayOutOnTheLogicThreadWhileTheGlThreadDraws) { RunFrameCycle(true); }

}  // namespace
}  // namespace vitrel
