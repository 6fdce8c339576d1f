// Route-name groups queued from other threads while the logic thread
// applies the queues and collects the names every frame; and the same
// host threads while the view's frames lay the names out and draw them,
// post each collision pass its copies of the labels and a render thread
// draws what the last frame published.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "labels/manager/sources/tests/highlight_test_host.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"

namespace {

TEST(HighLightLabelMgrMtTest, GroupsArriveFromOtherThreadsWhileFramesRun) {
  highlight_test::TestHost host;
  veld::CZvHighLightLabelMgr mgr(&host);
  constexpr int32_t kThreads = 2;
  constexpr int32_t kRounds = 200;
  std::vector<veld::NaviRouteNameGroupRef> groups;
  for (int32_t i = 0; i < kThreads; ++i) {
    groups.push_back(route_test::MakeGroup(route_test::StraightRoute(41, 100, -2000),
                                           {{u"Elm", 0, 19, 1.0f, 0, 1}, {u"Oak", 18, 23, 2.0f, 0, 2}}, i == 0));
  }
  std::atomic<int32_t> done{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t r = 0; r < kRounds; ++r) {
        mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        if (r % 3 != 0) mgr.RemoveNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        std::this_thread::yield();
      }
      // Each thread ends with its group added.
      mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
      done.fetch_add(1);
    });
  }
  // The logic thread's frames, until both threads are through and one
  // more frame applied their last requests.
  int32_t frames = 0;
  bool last = false;
  while (!last) {
    last = done.load() == kThreads;
    mgr.processNaviRouteNameGroup();
    veld::BaseLabelHashMap labels;
    mgr.CollectNaviRouteNames(labels);
    for (const auto& entry : labels) ASSERT_TRUE(entry.second);
    ++frames;
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(frames, 0);
  EXPECT_EQ(0u, mgr.PendingAdds());
  ASSERT_EQ(static_cast<size_t>(kThreads), mgr.GetGroups().size());
  EXPECT_EQ(groups[0].Get(), mgr.GetGroups()[0].Get());  // the main route first
}

// The view's drawing side as the render thread sees it: a frame's glyph
// draws are copied as the layout hands them over (the label's arrays stay
// the logic thread's) and published at the frame's end in one swap.
class PublishingSink : public veld::LineLabelGlyphSink {
 public:
  struct Glyph {
    float x;
    float y;
    float alpha;
  };
  bool DrawLineGlyphs(vitrel::LayoutParameter*, const veld::LineLabelGlyphDraw& draw) override {
    for (size_t i = 0; i < draw.runs.size(); ++i) {
      frame_.push_back({draw.boxes[i].corners[0].x, draw.boxes[i].corners[0].y, draw.alpha});
    }
    return true;
  }
  void EndFrame() {
    auto published = std::make_shared<std::vector<Glyph>>(std::move(frame_));
    frame_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = std::move(published);
  }
  std::shared_ptr<const std::vector<Glyph>> Published() {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
  }

 private:
  std::vector<Glyph> frame_;
  std::mutex mutex_;
  std::shared_ptr<const std::vector<Glyph>> published_;
};

// A host with a framework of its own: the names are made for it and lay
// out through its camera.
class FrameworkHost : public highlight_test::TestHost {
 public:
  explicit FrameworkHost(vitrel::Framework* framework) : framework_(framework) {}
  vitrel::Framework* GetFramework() override { return framework_; }

 private:
  vitrel::Framework* framework_;
};

TEST(HighLightLabelMgrMtTest, HostThreadsChangeNamesWhileTheViewLaysOutCollidesAndDraws) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  auto camera = vitrel::MakeSmart<maco::MapCoreCamera>();
  line_label_test::SetUpCamera(*camera, 0.0f);
  camera->SetZoomLevel(16.0f);
  framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  PublishingSink sink;
  ASSERT_TRUE(veld::SetLineLabelGlyphSink(&framework, &sink));
  auto collisionCamera = camera->Clone();

  FrameworkHost host(&framework);
  auto owned = std::make_unique<veld::CZvHighLightLabelMgr>(&host);
  veld::CZvHighLightLabelMgr& mgr = *owned;
  constexpr int32_t kThreads = 2;
  constexpr int32_t kRounds = 150;
  // Frames after the hosts' last requests in which a name must lay out.
  constexpr int32_t kSettleFrames = 8;
  std::vector<veld::NaviRouteNameGroupRef> groups;
  for (int32_t i = 0; i < kThreads; ++i) {
    groups.push_back(route_test::MakeGroup(route_test::StraightRoute(41, 100, -2000, i * 300),
                                           {{u"Elm", 0, 19, 1.0f, 0, 1}, {u"Oak", 18, 23, 2.0f, 0, 2}}, i == 0));
  }

  // The collision thread: boxes the copies the last posted pass carries.
  std::mutex passLock;
  std::condition_variable passSignal;
  std::vector<veld::BaseLabelItemRef> pass;
  bool passPosted = false;
  bool stop = false;
  std::atomic<int32_t> boxedPasses{0};
  std::thread collision([&] {
    std::vector<veld::LabelCandidatePoint> points;
    for (;;) {
      std::vector<veld::BaseLabelItemRef> copies;
      {
        std::unique_lock<std::mutex> lock(passLock);
        passSignal.wait(lock, [&] { return stop || passPosted; });
        if (!passPosted) return;
        copies.swap(pass);
        passPosted = false;
      }
      for (const veld::BaseLabelItemRef& copy : copies)
        copy->AlongLine().CollectCandidateBoxes(collisionCamera.Get(), &points);
      boxedPasses.fetch_add(1);
    }
  });
  // The render thread: draws whatever the last frame published.
  std::atomic<bool> rendering{true};
  std::atomic<int32_t> renderedFrames{0};
  std::atomic<float> renderedSum{0.0f};
  std::thread render([&] {
    while (rendering.load()) {
      std::shared_ptr<const std::vector<PublishingSink::Glyph>> frame = sink.Published();
      if (frame) {
        float sum = 0.0f;
        for (const PublishingSink::Glyph& g : *frame) sum += g.x + g.y + g.alpha;
        renderedSum.store(sum);
        renderedFrames.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });
  // The host threads change the names through the manager's queue.
  std::atomic<int32_t> done{0};
  std::vector<std::thread> hosts;
  for (int32_t t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int32_t r = 0; r < kRounds; ++r) {
        mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        if (r % 3 != 0) mgr.RemoveNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        std::this_thread::yield();
      }
      mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
      done.fetch_add(1);
    });
  }

  // The logic thread's frames: apply the queue, place and collect the
  // names, post the collision pass its copies, lay the names out and
  // publish what they drew; until the hosts are through, one more frame
  // applied their last requests and a frame drew.
  int32_t laidOut = 0;
  int32_t settle = 0;
  bool last = false;
  while (!last || (laidOut == 0 && settle++ < kSettleFrames)) {
    last = done.load() == kThreads;
    mgr.processNaviRouteNameGroup();
    veld::BaseLabelHashMap labels;
    mgr.CollectNaviRouteNames(labels);
    std::vector<veld::BaseLabelItemRef> copies;
    for (const auto& entry : labels) {
      vitrel::SmartPtr<veld::BaseLabelItem> copy = entry.second->AlongLine().TakeCollisionCopy(&framework);
      EXPECT_TRUE(copy);
      if (copy) copies.push_back(copy);
    }
    {
      std::lock_guard<std::mutex> lock(passLock);
      pass = std::move(copies);
      passPosted = true;
    }
    passSignal.notify_one();
    for (const auto& entry : labels) {
      entry.second->alpha = 1.0f;
      vitrel::LayoutParameter lp(&framework);
      if (entry.second->LayoutWithAlpha(&lp, 1.0f)) ++laidOut;
    }
    sink.EndFrame();
  }
  for (std::thread& t : hosts) t.join();
  {
    std::lock_guard<std::mutex> lock(passLock);
    stop = true;
  }
  passSignal.notify_one();
  collision.join();
  // The render thread reads a published frame before it stops.
  engine_test::WaitUntil([&] { return renderedFrames.load() != 0; });
  rendering.store(false);
  render.join();

  EXPECT_GT(laidOut, 0);
  EXPECT_GT(boxedPasses.load(), 0);
  EXPECT_EQ(0u, mgr.PendingAdds());
  EXPECT_EQ(static_cast<size_t>(kThreads), mgr.GetGroups().size());
  veld::SetLineLabelGlyphSink(&framework, nullptr);
  owned.reset();
  groups.clear();
  framework.Uninit();
}

}  // namespace
