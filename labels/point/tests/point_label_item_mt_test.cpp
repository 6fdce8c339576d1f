// Card builds of point labels run on the view's pool while the logic thread
// hands the results over: a build that finished on a worker and one still
// running (finished at hand-over from its snapshot) give the same geometry,
// and labels released while their builds run leave the workers nothing to
// touch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/poi/point_label_services.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/math/camera.h"

namespace point_label_item_mt_test {

constexpr int kLabels = 64;
constexpr int kRounds = 20;

struct PooledView {
  PooledView() {
    ok = framework.Init();
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetFloat(vitrel::kFloatStateZoom, 12.0f);
    framework.Start();
    pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
    ok = ok && pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1);
    pool->StartThreadPool();
    vitrel::AsyncState::Start(pool.Get());
    ok = ok && framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get());
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    for (int32_t level = 1; level <= 20; ++level) holder->PutRecord(level, 0, 0, record);
    provider.PutStyle(maco::StyleKeyOf(10, 20), 1, 0, holder);
  }
  ~PooledView() {
    framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
    pool->Shut();
    pool->DestroyThreadPool();
    framework.Stop();
    framework.Uninit();
  }

  vitrel::SmartPtr<veld::PointLabelItem> MakeLabel(int i) {
    auto item = veld::PointLabelFactory::Create(&framework, &provider, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1);
    if (item) {
      item->SetUtf8Text(("Stop " + std::to_string(i)).c_str(), nullptr, false, nullptr);
      item->SetWorldPosition(100.0 * i, 50.0, 0.0f);
    }
    return item;
  }

  bool ok = false;
  vitrel::Framework framework;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool;
  maco::LabelStyleProvider provider{1};
};

TEST(PointLabelItemMtTest, BuildsOnThePoolAndAtHandOverGiveTheSameGeometry) {
  PooledView view;
  ASSERT_TRUE(view.ok);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<vitrel::SmartPtr<veld::PointLabelItem>> labels;
    for (int i = 0; i < kLabels; ++i) {
      labels.push_back(view.MakeLabel(i));
      ASSERT_TRUE(labels.back());
      labels.back()->collision().Prepare(&view.framework, false);
      EXPECT_TRUE(labels.back()->collision().cardResults().IsInFlight());
    }
    // Half of the hand-overs race the workers; the rest come later.
    std::vector<veld::CardCollisionRect> rects;
    std::vector<veld::CardCollisionPoint> points;
    for (int i = 0; i < kLabels; ++i) {
      if (i == kLabels / 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      rects.clear();
      points.clear();
      ASSERT_TRUE(labels[i]->collision().FetchCardResult(&view.framework, &rects, &points)) << round << "/" << i;
      ASSERT_EQ(1u, rects.size());
      EXPECT_EQ(4u, points.size());
      EXPECT_FALSE(labels[i]->collision().cardResults().IsInFlight());
    }
  }
}

TEST(PointLabelItemMtTest, LabelsReleasedWhileTheirBuildsRun) {
  PooledView view;
  ASSERT_TRUE(view.ok);
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kLabels; ++i) {
      auto label = view.MakeLabel(i);
      ASSERT_TRUE(label);
      label->collision().Prepare(&view.framework, false);
    }
  }
  // The pool finishes what was posted after the labels are gone.
  view.pool->Shut();
}

}  // namespace point_label_item_mt_test

namespace {

// The view configuration's names: every index names "Alt".
class AltNames : public veld::MultiNameProvider {
 public:
  bool getMultiName(int32_t, std::string& out) const override {
    out = "Alt";
    return true;
  }
};

// The logic thread swaps the view's name sources while the label thread
// reads them for card names: a reader sees either source whole.
TEST(PointLabelNameSourcesMtTest, NameSourcesSwapWhileCardsReadThem) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  veld::ViewPointLabels labels(7);
  ASSERT_TRUE(labels.Install(&framework));
  AltNames names;
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_acquire)) {
      const veld::MultiNameProvider* found = veld::ViewMultiNamesOf(&framework);
      const bool breaks = veld::ViewChineseBreaksOf(&framework);
      std::string name;
      if (found != nullptr && found->getMultiName(1, name) && name == "Alt") seen.fetch_add(1);
      (void)breaks;
    }
  });
  for (int round = 0; round < 2000; ++round) labels.SetNameSources(round % 2 == 0 ? &names : nullptr, round % 3 == 0);
  labels.SetNameSources(&names, true);
  engine_test::WaitUntil([&] { return seen.load() != 0; });
  stop.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(&names, veld::ViewMultiNamesOf(&framework));
  EXPECT_TRUE(veld::ViewChineseBreaksOf(&framework));
  labels.Uninstall();
  framework.Uninit();
}

// Each logic frame publishes a new frame context, swaps the name sources and
// runs the frame (the label side finds the occlusion tester after the cull
// and drops it after the layout), then posts its collision pass, which
// carries a copy of the context taken at the post.
// The collision thread reads only its copies while the next frames replace
// the published context and its camera: every copy it reads is the frame
// it was taken from, whole, and holds that frame's camera.
TEST(PointLabelFrameContextMtTest, CollisionPassesReadTheirCopiesWhileTheLogicThreadUpdatesServices) {
  constexpr int kFrames = 400;
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  veld::ViewPointLabels labels(7);
  framework.Start();
  ASSERT_TRUE(labels.Install(&framework));
  ASSERT_EQ(&labels.GetServices(), maco::GetPointLabelServices(&framework));
  AltNames names;

  struct Pass {
    int frame = 0;
    std::shared_ptr<const maco::FrameContext> context;
    const vitrel::Camera* camera = nullptr;
  };
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<Pass> queue;
  bool done = false;
  int read = 0;
  int wrong = 0;
  std::thread collision([&] {
    for (;;) {
      Pass pass;
      {
        std::unique_lock<std::mutex> lock(mutex);
        posted.wait(lock, [&] { return done || !queue.empty(); });
        if (queue.empty()) return;
        pass = std::move(queue.front());
        queue.pop_front();
      }
      const maco::FrameContext& frame = *pass.context;
      const float zoom = static_cast<float>(pass.frame % 20);
      const bool whole = frame.pose.known && frame.pose.zoom == zoom && frame.area.styleZoom == zoom &&
                         frame.mapState.mapState == pass.frame && frame.pose.viewport[2] == pass.frame &&
                         frame.camera.Get() == pass.camera;
      // The pass projects through the frame's camera.
      if (whole) (void)frame.camera->GetOrigin();
      if (!whole) ++wrong;
      ++read;
    }
  });

  std::unique_ptr<maco::FrameContext> published;
  for (int i = 0; i < kFrames; ++i) {
    // The frame's context, built and published on the logic thread; the
    // previous one (and its camera, but for the copies) goes.
    auto context = std::make_unique<maco::FrameContext>();
    const float zoom = static_cast<float>(i % 20);
    context->area = maco::MakeVisibleArea(maco::ViewQuad{}, maco::RectD{0, 0, 10, 10}, maco::RectD{}, zoom);
    context->camera = vitrel::MakeSmart<vitrel::Camera>();
    context->mapState.mapState = i;
    context->pose.known = true;
    context->pose.zoom = zoom;
    context->pose.viewport[2] = i;
    if (!maco::SetFrameContext(&framework, context.get())) {
      ADD_FAILURE() << "no frame context published";
      break;
    }
    published = std::move(context);
    labels.SetNameSources(i % 2 == 0 ? &names : nullptr, i % 3 == 0);
    framework.UpdateLogic(0);
    Pass pass;
    pass.frame = i;
    pass.context = maco::CopyFrameContext(&framework);
    pass.camera = published->camera.Get();
    if (pass.context == nullptr) {
      ADD_FAILURE() << "no copy of the frame context";
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(pass));
    }
    posted.notify_one();
    EXPECT_EQ(nullptr, labels.GetServices().occlusion) << "the tester outlived its frame";
  }
  // The view withdraws its last context while passes may still read theirs.
  EXPECT_TRUE(maco::SetFrameContext(&framework, nullptr));
  published.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  posted.notify_one();
  collision.join();
  EXPECT_EQ(kFrames, read);
  EXPECT_EQ(0, wrong) << "collision passes read a context other than their frame's";
  labels.Uninstall();
  framework.Stop();
  framework.Uninit();
}

}  // namespace
