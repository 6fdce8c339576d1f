// Textures shared between two views on a headless OpenGL ES 3 context: the
// first view decodes into the shared texture and both bind to it once a
// frame end created it; a failed shared decode ends the waiting binds and
// the next request starts over; a bind whose texture never appears gives
// up after its last pass.
#include "map_modules/framework/view_framework/binders/shared_texture_manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/texture_resource_manager.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"

namespace {

using maco::TextureResourceRef;

// Common type 3 is texture type 5, "lineround.data": shareable, from the
// style by name.
constexpr int32_t kSharedCommonType = 3;
constexpr char kSharedFile[] = "lineround.data";
constexpr int32_t kSharedSurface = 16;
constexpr int32_t kSharedBudgetMs = 16;

// One view's services: the style file's bytes and the view's logic thread,
// whose posts wait in a queue until the test runs them.
class SharedViewHost : public OrvoTextureBinderHost {
 public:
  bool RequestResource(veld::TextureResourceRequest* request, std::vector<uint8_t>* bytes) override {
    ++requests;
    const std::string name = request->name != nullptr ? request->name : "";
    if (request->restype != maco::kResTypeStyle || name != kSharedFile || file.empty()) return false;
    bytes->assign(file.begin(), file.end());
    return true;
  }
  int32_t GetResourceSetHash() override { return 0; }
  std::string GetTrafficTextureName() override { return maco::kDefaultTrafficTextureName; }
  bool PostToLogicThread(std::function<void()> work, int32_t /*delayMillis*/) override {
    posts.push_back(std::move(work));
    return true;
  }
  veld::MapModeState GetMapModeState() override { return veld::MapModeState(); }
  bool IsAltTmcPaletteOn() override { return false; }
  bool GetTmcLineStyle(int32_t, veld::TmcLineStyle*) override { return false; }

  // Runs what is posted now (not what those posts post again).
  int32_t RunPosts() {
    std::deque<std::function<void()>> now;
    now.swap(posts);
    for (auto& work : now) work();
    return static_cast<int32_t>(now.size());
  }

  std::string file;
  int32_t requests = 0;
  std::deque<std::function<void()>> posts;
};

// A started task proxy that keeps its tasks until the test runs them.
class SharedHoldingProxy : public vitrel::Task {
 public:
  bool AddTask(zrc::Task* task) override {
    held.push_back(vitrel::SmartPtr<zrc::Task>(task));
    return true;
  }
  void RunAll() {
    for (auto& task : held) task->Run();
    held.clear();
  }
  std::vector<vitrel::SmartPtr<zrc::Task>> held;
};

// A view: its render framework on the shared context, texture manager and
// binder.
struct SharedView {
  void Start(vitrel::RenderSystem* rs, veld::SharedTextureManager* shared) {
    ASSERT_TRUE(framework.Init());
    framework.GetStateMachine()->SetupEntries();
    framework.SetRenderSystem(rs);
    textures = std::make_unique<zrc::MapTextureResourceManager>(framework.GetResourceQueue());
    binder = vitrel::MakeSmart<OrvoTextureBinder>(&framework, textures.get());
    binder->SetHost(&host);
    binder->SetSharedTextureManager(shared);
  }
  void Stop() {
    if (!binder) return;
    binder->ReleaseRegistration();
    binder = nullptr;
    textures.reset();
  }
  TextureResourceRef Require() { return binder->RequireTexture(kSharedCommonType, nullptr); }

  vitrel::Framework framework;
  std::unique_ptr<zrc::MapTextureResourceManager> textures;
  vitrel::SmartPtr<OrvoTextureBinder> binder;
  SharedViewHost host;
};

class SharedTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSharedSurface, &rs_)) GTEST_SKIP() << "no headless GL";
    ASSERT_TRUE(bmd::MakeFixtureIconPng(2, &png_));
    shared_.SetEnabled(true);
    a_.Start(rs_.Get(), &shared_);
    b_.Start(rs_.Get(), &shared_);
    a_.host.file = png_;
    b_.host.file = png_;
  }
  void TearDown() override {
    a_.Stop();
    b_.Stop();
    rs_ = nullptr;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  std::string png_;
  veld::SharedTextureManager shared_;
  SharedView a_;
  SharedView b_;
};

TEST_F(SharedTextureTest, TwoViewsDecodeOnceAndBothBindAfterAFrameEnd) {
  TextureResourceRef first = a_.Require();
  TextureResourceRef second = b_.Require();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.Get(), second.Get());
  // The first view decoded (inline) into the shared texture and published
  // it; the second view never asked for the bytes.
  EXPECT_EQ(1, a_.host.requests);
  EXPECT_EQ(0, b_.host.requests);
  EXPECT_EQ(1u, shared_.GetPublishedCount());
  EXPECT_EQ(1u, shared_.GetTextureCount());
  // Both wait for the shared texture; a request meanwhile starts nothing.
  EXPECT_EQ(maco::kTextureStateLoading, first->GetState());
  EXPECT_EQ(maco::kTextureStateLoading, second->GetState());
  b_.Require();
  EXPECT_EQ(0, b_.host.requests);
  EXPECT_EQ(1u, b_.host.posts.size());
  // Before a frame end nothing binds: the binds ask again.
  EXPECT_EQ(1, a_.host.RunPosts());
  EXPECT_EQ(maco::kTextureStateLoading, first->GetState());

  // A frame end of either view creates the texture on the shared context.
  b_.binder->OnFrameEnd();
  EXPECT_EQ(0u, shared_.GetPublishedCount());
  a_.host.RunPosts();
  b_.host.RunPosts();
  EXPECT_EQ(maco::kTextureStateLoaded, first->GetState());
  EXPECT_EQ(maco::kTextureStateLoaded, second->GetState());
  ASSERT_NE(nullptr, first->GetTexture().Get());
  // Each view's bind wrapper makes its texture over the shared one.
  for (SharedView* view : {&a_, &b_}) {
    view->framework.GetResourceQueue()->Flush();
    view->framework.GetResourceQueue()->Process(kSharedBudgetMs);
  }
  EXPECT_TRUE(first->GetTexture()->IsValid());
  EXPECT_TRUE(second->GetTexture()->IsValid());
  EXPECT_EQ(first->GetTexture()->GetHandle(), second->GetTexture()->GetHandle());
  // Loaded: later requests find the wrappers as they are.
  EXPECT_EQ(first.Get(), a_.Require().Get());
  EXPECT_TRUE(a_.host.posts.empty());
  EXPECT_EQ(1, a_.host.requests);
}

TEST_F(SharedTextureTest, AFailedSharedDecodeEndsTheWaitingBindsAndTheNextRequestStartsOver) {
  // The first view decodes on its pool: the second view's bind waits.
  auto proxy = vitrel::MakeSmart<SharedHoldingProxy>();
  ASSERT_TRUE(a_.framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, proxy.Get()));
  ASSERT_TRUE(vitrel::AsyncState::Start(proxy.Get()));
  a_.framework.GetStateMachine()->SetBool(maco::kBoolStateDecodeAsync, true);
  a_.framework.GetStateMachine()->SetBool(maco::kBoolStateDecodeStarted, true);
  a_.host.file = png_.substr(0, png_.size() / 2);  // a truncated PNG

  TextureResourceRef first = a_.Require();
  TextureResourceRef second = b_.Require();
  EXPECT_EQ(1u, proxy->held.size());
  EXPECT_EQ(maco::kTextureStateLoading, second->GetState());
  proxy->RunAll();
  EXPECT_EQ(0u, shared_.GetTextureCount());
  EXPECT_EQ(0u, shared_.GetPublishedCount());
  // The waiting binds end in state 0.
  a_.host.RunPosts();
  b_.host.RunPosts();
  EXPECT_TRUE(a_.host.posts.empty());
  EXPECT_TRUE(b_.host.posts.empty());
  EXPECT_EQ(maco::kTextureStateIdle, second->GetState());
  EXPECT_NE(maco::kTextureStateLoaded, first->GetState());

  // The second view's next request decodes itself (its bytes are whole).
  EXPECT_EQ(second.Get(), b_.Require().Get());
  EXPECT_EQ(1, b_.host.requests);
  b_.binder->OnFrameEnd();
  b_.host.RunPosts();
  EXPECT_EQ(maco::kTextureStateLoaded, second->GetState());
  a_.framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
}

TEST_F(SharedTextureTest, ABindWhoseTextureNeverAppearsGivesUpAfterItsLastPass) {
  TextureResourceRef first = a_.Require();
  int32_t passes = 0;
  while (!a_.host.posts.empty()) passes += a_.host.RunPosts();
  // The first try ran in the request, the rest from the logic thread.
  EXPECT_EQ(maco::kSharedBindMaxPasses - 1, passes);
  EXPECT_EQ(maco::kTextureStateIdle, first->GetState());
}

TEST(SharedTextureManagerTest, OffOrWithoutARenderSystemNothingIsShared) {
  veld::SharedTextureManager shared;
  bool first = true;
  EXPECT_FALSE(shared.Get(1, nullptr, &first));
  EXPECT_FALSE(first);
  shared.SetEnabled(true);
  EXPECT_FALSE(shared.Get(1, nullptr, &first));
  EXPECT_EQ(veld::SharedTextureManager::BindState::kGivenUp, shared.GetBindState(1, nullptr));
  shared.Publish(nullptr);
  EXPECT_EQ(0u, shared.GetPublishedCount());
}

}  // namespace
