/*
 * Drives a RenderView through a real Framework with fake pipelines and checks bindings, cameras,
 * run order and the reference counts of published frames. The fixture installs a factory that
 * makes RecordingPipeline objects, whose layout, prepare and render calls append to one log
 * reached through a global pointer. A frame has two halves: LogicFrame collects and publishes,
 * RenderFrame acquires and draws. The tests run these halves in chosen sequences, then compare the
 * log or the counts.
 */
#include "render/framework/render_view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "render/scene/renderer.h"

namespace vitrel {
namespace {

// Points at the running fixture's log_ between SetUp and TearDown. While it is null, Log drops its
// entry. The factory signature carries no log, so pipelines reach it here.
std::vector<std::string>* g_view_test_log = nullptr;

// A pipeline that records the calls it gets.
class RecordingPipeline : public RenderPipelineBase {
 public:
  // The count is raised before use, so the first pipeline after ResetCount is "p1"; the expected
  // logs rely on this numbering.
  RecordingPipeline(Framework* framework, bool flag)
      : RenderPipelineBase(framework ? framework->GetRenderView() : nullptr), flag_(flag) {
    name_ = "p" + std::to_string(++count_);
  }
  void SetRenderSystem(RenderSystem* rs) override { render_system = rs; }
  void Setup() override { set_up = true; }
  void Layout(Camera* camera) override {
    last_camera = camera;
    Log("layout");
  }
  void Prepare() override { Log("prepare"); }
  void Render() override { Log("render"); }
  void AddRenderer(Renderer* renderer) override { (void)renderer; }
  void AddRenderObject(RenderObj* object) override { (void)object; }

  static void ResetCount() { count_ = 0; }
  bool flag_;
  bool set_up = false;
  // A non-null marker that is only compared, so a test can tell SetRenderSystem(nullptr) from no
  // call at all.
  RenderSystem* render_system = reinterpret_cast<RenderSystem*>(1);
  Camera* last_camera = nullptr;

 private:
  void Log(const char* what) {
    if (g_view_test_log) g_view_test_log->push_back(name_ + "." + what);
  }
  std::string name_;
  static int count_;
};
int RecordingPipeline::count_ = 0;

RenderPipelineBase* MakeRecordingPipeline(Framework* framework, bool flag) {
  return new RecordingPipeline(framework, flag);
}

class RenderViewTest : public ::testing::Test {
 protected:
  // Keeps the previous factory for TearDown, because the setting is global and would otherwise
  // leak into other tests. A failed Init ends the set-up, and gtest then skips the test body.
  void SetUp() override {
    previous_ = GetRenderPipelineFactory();
    SetRenderPipelineFactory(&MakeRecordingPipeline);
    RecordingPipeline::ResetCount();
    g_view_test_log = &log_;
    fw_.GetFrameRecord().threading_mode = kThreadingTwoThreads;
    ASSERT_TRUE(fw_.Init());
    view_ = fw_.GetRenderView();
    camera_ = MakeSmart<Camera>();
  }
  // Runs before the fixture's members are destroyed, so anything pipelines do while the framework
  // goes away is not logged.
  void TearDown() override {
    g_view_test_log = nullptr;
    SetRenderPipelineFactory(previous_);
  }

  void LogicFrame() {
    view_->CollectPipelines();
    view_->PublishFrame();
  }
  // Takes the newest published batch, if there is one, then prepares and draws. With nothing new,
  // the batch drawn last is drawn again.
  void RenderFrame() {
    view_->AcquireFrame();
    view_->Render();
  }

  RenderPipelineFactory previous_ = nullptr;
  std::vector<std::string> log_;
  Framework fw_;
  RenderView* view_ = nullptr;
  SmartPtr<Camera> camera_;
};

TEST_F(RenderViewTest, CreatePipelineSetsUpAndBinds) {
  auto* p = static_cast<RecordingPipeline*>(view_->CreatePipeline());
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->set_up);
  EXPECT_TRUE(p->flag_);
  EXPECT_EQ(p->render_system, nullptr);  // the framework has none yet
  const RenderView::Binding* binding = view_->FindBinding(p);
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(binding->enabled);
  EXPECT_EQ(binding->camera, nullptr);
  // A count of kRefCountBias means a single holder, here the binding, so the raw pointer lives as
  // long as the view keeps it.
  EXPECT_EQ(p->GetRefCount(), kRefCountBias);
  EXPECT_EQ(p->GetOwner(), view_);

  // The address is only stored and compared. It is taken back at the end so the framework is not
  // left with a pointer to no object.
  RenderSystem* fake = reinterpret_cast<RenderSystem*>(0x1000);
  fw_.SetRenderSystem(fake);
  EXPECT_EQ(p->render_system, fake);
  fw_.SetRenderSystem(nullptr);
}

TEST_F(RenderViewTest, CreatePipelineWithoutFactoryFails) {
  SetRenderPipelineFactory(nullptr);
  EXPECT_EQ(view_->CreatePipeline(), nullptr);
  EXPECT_EQ(view_->GetPipelineCount(), 0u);
}

TEST_F(RenderViewTest, SetCameraChoosesTheDefaultPipeline) {
  RenderPipelineBase* p = view_->CreatePipeline();
  view_->SetCamera(camera_.Get(), p);
  EXPECT_EQ(view_->GetCamera(), camera_.Get());
  EXPECT_EQ(fw_.GetCamera(), camera_.Get());
  EXPECT_EQ(fw_.GetRenderQueueSet(), p);
  // One reference belongs to camera_, the other to the binding.
  EXPECT_EQ(camera_->GetRefCount(), kRefCountBias + 1);

  int not_bound = 0;
  // An address that matches no binding clears the default queue set, yet the camera chosen before
  // stays.
  view_->SetCamera(camera_.Get(), reinterpret_cast<RenderPipelineBase*>(&not_bound));
  EXPECT_EQ(fw_.GetRenderQueueSet(), nullptr);
  EXPECT_EQ(view_->GetCamera(), camera_.Get());

  SmartPtr<Camera> other = MakeSmart<Camera>();
  view_->SetCamera(other.Get(), p);
  EXPECT_EQ(camera_->GetRefCount(), kRefCountBias);
  EXPECT_EQ(view_->FindBinding(p)->camera.Get(), other.Get());
}

TEST_F(RenderViewTest, OnlyEnabledPipelinesWithACameraAreLaidOutAndPublished) {
  auto* a = static_cast<RecordingPipeline*>(view_->CreatePipeline());
  auto* b = static_cast<RecordingPipeline*>(view_->CreatePipeline());
  auto* c = static_cast<RecordingPipeline*>(view_->CreatePipeline());
  view_->SetCamera(camera_.Get(), a);
  view_->SetCamera(camera_.Get(), b);
  // b has a camera but is disabled, and c is enabled but has no camera, so each misses just one of
  // the two conditions.
  view_->SetEnabled(b, false);
  // c has no camera.
  LogicFrame();
  RenderFrame();
  EXPECT_EQ(log_, (std::vector<std::string>{"p1.layout", "p1.prepare", "p1.render"}));
  EXPECT_EQ(a->last_camera, camera_.Get());
  EXPECT_EQ(b->last_camera, nullptr);
  EXPECT_EQ(c->last_camera, nullptr);
  EXPECT_EQ(view_->GetCurrentPipeline(), nullptr);
}

// A recording pipeline placed in a fixed arena from its top down, so that
// every pipeline made lies below the one made before it.
class DescendingPipeline : public RecordingPipeline {
 public:
  using RecordingPipeline::RecordingPipeline;
  static constexpr size_t kSlots = 4;
  // Slots are handed out from the end: the first pipeline gets arena_[3], the second arena_[2],
  // the third arena_[1].
  static void* operator new(size_t size) {
    EXPECT_LE(size, sizeof(Slot));
    EXPECT_LT(used_, kSlots) << "arena slots";
    return &arena_[kSlots - 1 - used_++];
  }
  // The slots are static storage, so there is nothing to free; ResetArena makes them available
  // again.
  static void operator delete(void*) {}
  static void ResetArena() { used_ = 0; }

 private:
  // The size of DescendingPipeline is not known inside its own body, so the slot is sized from its
  // base with spare room, and operator new checks the real size.
  struct alignas(alignof(std::max_align_t)) Slot {
    unsigned char bytes[sizeof(RecordingPipeline) + 64];
  };
  static Slot arena_[kSlots];
  static size_t used_;
};
DescendingPipeline::Slot DescendingPipeline::arena_[DescendingPipeline::kSlots];
size_t DescendingPipeline::used_ = 0;

// Pipelines are laid out, prepared and drawn in the order they were made,
// whatever the order of their addresses.
TEST_F(RenderViewTest, PipelinesRunInCreationOrderNotAddressOrder) {
  DescendingPipeline::ResetArena();
  SetRenderPipelineFactory(
      [](Framework* fw, bool flag) -> RenderPipelineBase* { return new DescendingPipeline(fw, flag); });
  RenderPipelineBase* made[3];
  for (RenderPipelineBase*& p : made) {
    p = view_->CreatePipeline();
    view_->SetCamera(camera_.Get(), p);
  }
  // Confirms the premise: with ascending addresses, a view that sorted by address would pass as
  // well.
  ASSERT_GT(made[0], made[1]);
  ASSERT_GT(made[1], made[2]);
  LogicFrame();
  RenderFrame();
  // Each phase covers all three pipelines before the next phase starts.
  EXPECT_EQ(log_, (std::vector<std::string>{"p1.layout", "p2.layout", "p3.layout", "p1.prepare", "p2.prepare",
                                            "p3.prepare", "p1.render", "p2.render", "p3.render"}));
}

TEST_F(RenderViewTest, DroppedBatchesAreReleasedAndIdleRenderRedraws) {
  auto* p = view_->CreatePipeline();
  view_->SetCamera(camera_.Get(), p);

  LogicFrame();
  EXPECT_EQ(p->GetRefCount(), kRefCountBias + 1);  // binding + ready
  LogicFrame();                                    // batch 1 dropped back
  EXPECT_EQ(p->GetRefCount(), kRefCountBias + 2);  // binding + ready + returned
  LogicFrame();                                    // batch 1 released now
  // One reference is added and one released, so without a render half the count levels off at two
  // above the binding's.
  EXPECT_EQ(p->GetRefCount(), kRefCountBias + 2);

  log_.clear();
  RenderFrame();
  RenderFrame();  // nothing new: the same pipelines are prepared and drawn again
  EXPECT_EQ(log_, (std::vector<std::string>{"p1.prepare", "p1.render", "p1.prepare", "p1.render"}));

  // Disable it: empty frames drain every slot back to the binding's reference.
  view_->SetEnabled(p, false);
  // Three rounds are enough for empty batches to replace those that still hold the pipeline.
  for (int i = 0; i < 3; ++i) {
    LogicFrame();
    RenderFrame();
  }
  EXPECT_EQ(p->GetRefCount(), kRefCountBias);
}

// The probe reads the current pipeline from inside its own Render, since it is null again once
// drawing ends. This test goes through the framework's own frame calls instead of the fixture's
// helpers.
TEST_F(RenderViewTest, RenderRecordsThePipelineBeingDrawn) {
  struct Probe : RecordingPipeline {
    Probe(Framework* fw) : RecordingPipeline(fw, false), fw_(fw) {}
    void Render() override { seen = fw_->GetCurrentPipeline(); }
    Framework* fw_;
    RenderPipelineBase* seen = nullptr;
  };
  SetRenderPipelineFactory([](Framework* fw, bool) -> RenderPipelineBase* { return new Probe(fw); });
  auto* p = static_cast<Probe*>(view_->CreatePipeline());
  view_->SetCamera(camera_.Get(), p);
  fw_.Start();
  fw_.UpdateLogic(16);
  fw_.CommitFrame(16);
  fw_.DrawFrame(16);
  EXPECT_EQ(p->seen, p);
  EXPECT_EQ(fw_.GetCurrentPipeline(), nullptr);
  fw_.Stop();
}

}  // namespace
}  // namespace vitrel
