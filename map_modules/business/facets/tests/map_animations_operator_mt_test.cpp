// The animations facet called from host threads: requests and named
// functions hop to the view's logic thread, where the pending records and
// the managers live.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/tests/map_message_manager_test_support.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {
namespace {

constexpr int32_t kStepAnimationDuration = 1000;

// Never ends.
class StepAnimation : public AnimationBase {
 public:
  StepAnimation() : AnimationBase(kStepAnimationDuration, InterpolatorDesc()) {}

 protected:
  void onDoAnimation(void*, double) override {}
  void doAnimationInner(uint32_t, void*) override {}
};

class MapAnimationsOperatorMtTest : public ::testing::Test {
 protected:
  MapAnimationsOperatorMtTest() : proxy_(&logic_, &gl_) {
    view_ = vitrel::MakeSmart<CMapView>(kEngine, &proxy_, gl_.threadId(), logic_.threadId());
    view_->createFacets();
    facet_ = GetMapAnimationsOperator(view_.Get());
  }
  ~MapAnimationsOperatorMtTest() override {
    // The view and its facets go on the logic thread, after its tasks.
    logic_.runSync([this] {
      facet_ = nullptr;
      view_ = nullptr;
    });
  }

  static constexpr int32_t kEngine = 4301;
  mgrtest::Executor logic_;
  mgrtest::Executor gl_;
  mgrtest::Proxy proxy_;
  vitrel::SmartPtr<CMapView> view_;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> facet_;
};

TEST_F(MapAnimationsOperatorMtTest, AddFromAHostThreadReturnsAtOnceAndQueuesOnTheLogicThread) {
  ASSERT_TRUE(facet_);
  // Hold the logic thread so that the posted request cannot run yet.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  logic_.post([gate] { gate.wait(); });

  MapAnimationData data;
  data.token = 2007;  // stays pending: no kind is made of it
  const uint32_t id = facet_->addAnimationData(data);
  EXPECT_NE(id, 0u);
  release.set_value();

  bool pending = false;
  logic_.runSync([&] { pending = facet_->isPending(id); });
  EXPECT_TRUE(pending);

  facet_->removeAnimationData(id);
  logic_.runSync([&] { pending = facet_->isPending(id); });
  EXPECT_FALSE(pending);
}

TEST_F(MapAnimationsOperatorMtTest, RequestsOfManyThreadsAllBecomeAnimationsWhileFramesRun) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 25;
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::promise<void> frames_done;
  // Frames keep turning requests into animations while hosts add more; once
  // the hosts are done, they run until no request is left.
  CMapPostureImpl posture;
  std::function<void()> frame;
  frame = [&] {
    if (facet_->processAnimationData(&posture)) ++created;
    view_->getAnimationController()->update();
    if (stop.load() && facet_->getPendingCount() == 0) {
      frames_done.set_value();
      return;
    }
    logic_.post(frame);
  };
  logic_.post(frame);

  std::vector<std::thread> hosts;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        MapAnimationData data;
        data.token = 2003 + (i % 4);
        data.duration = 1000;
        data.params[2] = 12.0;
        ids[t].push_back(facet_->addAnimationData(data));
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  // Every request has reached the logic thread once this returns; only then
  // may a frame that sees nothing pending end the loop.
  logic_.runSync([] {});
  stop.store(true);
  frames_done.get_future().wait();

  std::set<uint32_t> unique;
  for (const auto& list : ids) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kPerThread));
  size_t pending = 1;
  logic_.runSync([&] { pending = facet_->getPendingCount(); });
  EXPECT_EQ(pending, 0u);
  EXPECT_GE(created.load(), 1);
}

TEST_F(MapAnimationsOperatorMtTest, NamedFunctionCalledOffTheLogicThreadChangesTheListThere) {
  vitrel::SmartPtr<StepAnimation> animation = vitrel::MakeSmart<StepAnimation>();
  MapAnimationVector group = {animation};
  std::atomic<bool> running{true};
  // The logic thread advances the parallel list while a host adds to it.
  std::function<void()> frame;
  frame = [&] {
    CMapPostureImpl posture;
    facet_->doAnimationEx(&posture);
    if (running.load()) logic_.post(frame);
  };
  logic_.post(frame);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(MapNamedFunctionRegistry::Instance().call(CMapAnimationsManagerEx::AddKey(kEngine),
                                                          {MapNamedFunctionArg::Pointer(&group)}));
  }
  running.store(false);
  size_t size = 0;
  logic_.runSync([&] { size = facet_->getManagerEx()->getExListSize(); });
  EXPECT_EQ(size, 20u);
  MapNamedFunctionRegistry::Instance().call(CMapAnimationsManagerEx::RemoveAllKey(kEngine),
                                            {MapNamedFunctionArg::Pointer(&group), MapNamedFunctionArg::Bool(true)});
  logic_.runSync([&] { size = facet_->getManagerEx()->getExListSize(); });
  EXPECT_EQ(size, 19u);  // one entry per call: the first match goes
}

}  // namespace
}  // namespace veld
