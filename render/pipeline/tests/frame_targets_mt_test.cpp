// Frame targets and the main scene pass across the two threads: the logic
// thread resizes and relinks the targets and lays out stage 3001 every
// frame (dropping textures and frame buffers that queued render objects
// still hold), while the render thread acquires frames and draws the
// queued target commands against a recording render system.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/frame_target_pool.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/scene_pass.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_share_group.h"
#include "render/system/render_target.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// A render target that only counts (render thread only).
class FtmTarget : public RenderTarget {
 public:
  GPUOperateResult Create(const RenderTargetAttach*, uint32_t, int32_t) override {
    valid_ = true;
    return 0;
  }
  GPUOperateResult Attach(const RenderTargetAttach*, uint32_t) override { return 0; }
  bool IsValid() override { return valid_; }
  int32_t BeginRender(CubeFace, uint8_t) override { return 0; }
  void EndRender() override {}
  void Destroy() override {}

 private:
  bool valid_ = false;
};

class FtmSystem : public egl_test::FakeRenderSystem {
 public:
  FtmSystem() : FakeRenderSystem(kRenderSystemGLES3) {}
  RenderTarget* CreateRenderTarget() override { return new FtmTarget(); }
  void Clear(uint32_t, const Vector4f&, int32_t, float) override { ++clears; }
  void ClearBuffers(uint32_t, const Vector4f*, const int32_t*, int32_t, int32_t, float) override { ++clears; }
  int clears = 0;  // render thread only
};

// A renderer that counts its draws.
class FtmRenderer : public Renderer {
 public:
  void Render(RenderDrawParameter*) override { draws.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> draws{0};
};

TEST(FrameTargetsMtTest, LogicRelinksWhileRenderDrawsTheQueuedTargets) {
  FtmSystem rs;
  SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, true));
  StageRegistry* registry = context->GetStageRegistry();
  SmartPtr<MainScenePass> main = MakeSmart<MainScenePass>();
  main->SetContext(context.Get());
  main->SetRegistry(registry);
  ASSERT_NE(registry->Register(main->GetStageNode(), registry->GetFirstRoot()), StageRegistry::kInvalidIndex);
  SmartPtr<FtmRenderer> renderer = MakeSmart<FtmRenderer>();
  PipelineFrameTargets targets;
  main->SetTargets(&targets.SceneTargets());

  constexpr int kFrames = 400;
  std::atomic<bool> done{false};
  std::thread render([&] {
    RenderParameter parameter(nullptr, true);
    parameter.render_system = &rs;
    while (!done.load(std::memory_order_acquire)) {
      registry->Acquire(&parameter);
      registry->RenderRoots(&parameter);
    }
    registry->Acquire(&parameter);
    registry->RenderRoots(&parameter);
  });

  FrameTargetInputs in;
  in.surface_height = 64;
  in.final_stage = kStageFinalCopy;
  for (int frame = 0; frame < kFrames; ++frame) {
    // Post effects on and off, sizes changing: textures and frame buffers
    // are replaced while earlier frames' commands still hold them.
    in.post_stage = (frame % 3) != 0;
    in.fxaa = in.post_stage;
    in.composite = (frame % 2) == 0;
    in.final_stage = kStageFxaa;
    in.width = static_cast<int16_t>(32 + (frame % 5) * 8);
    in.height = 32;
    uint8_t rebuild = static_cast<uint8_t>(frame % 7 == 0);
    targets.Update(in, &rebuild);
    targets.Link(in, nullptr, 0);
    context->GetRendererList(1)->Push(renderer.Get());
    main->Execute();
    context->GetRendererList(1)->Clear();
    registry->EndLayout();
  }
  done.store(true, std::memory_order_release);
  render.join();
  EXPECT_GT(renderer->draws.load(), 0);
  EXPECT_GT(rs.clears, 0);
  // Every queued reference is dropped with the stage's node.
  main.Reset();
  EXPECT_EQ(renderer->GetRefCount(), kRefCountBias);
}

// Pipelines of two render systems on logic threads of their own join,
// take storages of two sizes and leave at once: each pipeline takes the
// storage of its description and its render system's, and every pool goes
// with its last user.
TEST(FrameTargetPoolMt, PipelinesJoinTakeAndLeaveOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  testing_support::BareRenderSystem devices[2];
  std::atomic<int> wrong{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      RenderSystem* device = &devices[t % 2];
      started.fetch_add(1);
      engine_test::WaitUntil([&] { return started.load() >= kThreads; });
      for (int i = 0; i < kRounds; ++i) {
        SmartPtr<FrameTargetPool> pool = FrameTargetPool::Join(device);
        const uint16_t width = static_cast<uint16_t>(16 + (i + t) % 2 * 16);
        SmartPtr<RenderTextureStorage> storage =
            pool->Take(kFrameTargetOcclusion, kGraphicsFormatR8, width, 8, kRenderTextureUsageColor);
        if (pool->GetRenderSystem() != device || storage->GetDesc().width != width ||
            storage->GetDesc().format != kGraphicsFormatR8 || pool->Users() < 1) {
          wrong.fetch_add(1);
        }
        storage = nullptr;
        FrameTargetPool::Leave(pool.Get());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // No pool is left: the next one is new, with one user.
  SmartPtr<FrameTargetPool> pool = FrameTargetPool::Join(&devices[0]);
  EXPECT_EQ(pool->Users(), 1);
  EXPECT_EQ(pool->HeldCount(), 0u);
  FrameTargetPool::Leave(pool.Get());
}

// Devices of one share group join and leave on GL threads of their own
// while the others look the group up: pipelines of members drawing on one
// thread get that thread's pool of the group, a member is told only of the
// members drawing on its thread, and the group goes with its last member.
TEST(FrameTargetPoolMt, ShareGroupMembersJoinLeaveAndLookUpOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  constexpr uint64_t kDrawThreads[2] = {1001, 1002};
  testing_support::BareRenderSystem root;
  testing_support::BareRenderSystem members[kThreads];
  int contexts[kThreads + 1] = {};
  RenderShareGroup::Join(&root, &contexts[kThreads], nullptr);
  RenderShareGroup::SetThread(&root, kDrawThreads[0]);
  SmartPtr<RenderShareGroup> group;
  uint64_t root_thread = 0;
  ASSERT_TRUE(RenderShareGroup::Of(&root, &group, &root_thread));
  std::atomic<int> wrong{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      RenderSystem* member = &members[t];
      const uint64_t draw_thread = kDrawThreads[t % 2];
      started.fetch_add(1);
      engine_test::WaitUntil([&] { return started.load() >= kThreads; });
      for (int i = 0; i < kRounds; ++i) {
        RenderShareGroup::Join(member, &contexts[t], &contexts[kThreads]);
        RenderShareGroup::SetThread(member, draw_thread);
        SmartPtr<FrameTargetPool> pool = FrameTargetPool::Join(member);
        if (pool->GetShareGroup() != group.Get() || !pool->Serves(member)) wrong.fetch_add(1);
        struct Told {
          const testing_support::BareRenderSystem* members;
          int parity;
          bool root_told;
          bool other_thread_told;
        } told{members, t % 2, false, false};
        RenderShareGroup::ForEachOther(
            member,
            [](RenderSystem* other, void* user) {
              Told* seen = static_cast<Told*>(user);
              for (int k = 0; k < kThreads; ++k) {
                if (other != &seen->members[k]) continue;
                if (k % 2 != seen->parity) seen->other_thread_told = true;
                return;
              }
              seen->root_told = true;
            },
            &told);
        if (told.other_thread_told || told.root_told != (t % 2 == 0)) wrong.fetch_add(1);
        FrameTargetPool::Leave(pool.Get());
        RenderShareGroup::Leave(member);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(group->MemberCount(), 1);
  group = nullptr;
  RenderShareGroup::Leave(&root);
  EXPECT_EQ(RenderShareGroup::LiveGroupCount(), 0u);
}

// Maps of one share group drawing on one thread lay their frames out on
// logic threads of their own: each pipeline takes the shadow atlas's and
// the screen-space shadow's storages of the group's pool while the others
// take, keep and let go of theirs, and all get the one storage of each.
TEST(FrameTargetPoolMt, ShareGroupPipelinesTakeTheStageStoragesOnSeveralLogicThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  constexpr uint64_t kDrawThread = 1001;
  testing_support::BareRenderSystem members[kThreads];
  int contexts[kThreads] = {};
  for (int t = 0; t < kThreads; ++t) {
    RenderShareGroup::Join(&members[t], &contexts[t], t == 0 ? nullptr : &contexts[0]);
    RenderShareGroup::SetThread(&members[t], kDrawThread);
  }
  FrameTargetInputs in;
  in.width = 64;
  in.height = 32;
  std::unique_ptr<PipelineFrameTargets> pipelines[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    pipelines[t] = std::make_unique<PipelineFrameTargets>();
    pipelines[t]->UsePoolOf(&members[t]);
  }
  std::atomic<int> wrong{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  const RenderTextureStorage* last[kThreads][2] = {};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      PipelineFrameTargets& targets = *pipelines[t];
      started.fetch_add(1);
      engine_test::WaitUntil([&] { return started.load() >= kThreads; });
      for (int i = 0; i < kRounds; ++i) {
        targets.Update(in, nullptr);
        // Now and then an atlas of another size, as a settings change makes.
        const int32_t edge = (i + t) % 5 == 0 ? 128 : 64;
        RenderTextureStorage* atlas = targets.StageStorage(kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8,
                                                           edge, edge, kRenderTextureUsageDepth);
        RenderTextureStorage* shadow =
            targets.StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, 64, 32, kRenderTextureUsageColor);
        if (atlas == nullptr || shadow == nullptr || atlas->GetDesc().width != edge ||
            shadow->GetDesc().format != kGraphicsFormatR8) {
          wrong.fetch_add(1);
        }
      }
      last[t][0] = targets.StageStorage(kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8, 64, 64,
                                        kRenderTextureUsageDepth);
      last[t][1] = targets.StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, 64, 32, kRenderTextureUsageColor);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(last[t][0], last[0][0]) << t;
    EXPECT_EQ(last[t][1], last[0][1]) << t;
  }
  for (int t = 0; t < kThreads; ++t) {
    pipelines[t].reset();
    RenderShareGroup::Leave(&members[t]);
  }
  EXPECT_EQ(RenderShareGroup::LiveGroupCount(), 0u);
}

}  // namespace
}  // namespace vitrel
