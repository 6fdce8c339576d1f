// The animations facet on its view's logic thread: camera animation data
// becomes template animations of the view's controller; removal by id and
// by time; the notices its observers get.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"

namespace veld {
namespace {

struct Notices : IMapAnimationOperatorObserver {
  std::vector<MapAnimationOperatorNotice> list;
  void onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) override { list.push_back(notice); }
};

MapAnimationData Data(int32_t token, std::map<int32_t, double> params = {}) {
  MapAnimationData data;
  data.token = token;
  data.duration = 100;
  data.params = std::move(params);
  data.userData = 77;
  return data;
}

class MapAnimationsOperatorTest : public ::testing::Test {
 protected:
  MapAnimationsOperatorTest() {
    const uint64_t self = orvo_app::GetMessageThreadFactory()->currentThreadId();
    // This thread is the view's logic thread: the facet runs everything at
    // once.
    view_ = vitrel::MakeSmart<CMapView>(kEngine, nullptr, self, self);
    view_->createFacets();
    facet_ = GetMapAnimationsOperator(view_.Get());
  }
  Animation::MapAnimationController* controller() { return view_->getAnimationController(); }

  static constexpr int32_t kEngine = 4201;
  vitrel::SmartPtr<CMapView> view_;
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> facet_;
  CMapPostureImpl posture_;
};

TEST_F(MapAnimationsOperatorTest, CameraDataBecomesTemplateAnimationsInIdOrder) {
  ASSERT_TRUE(facet_);
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(facet_->getFacetId(), 14);
  EXPECT_EQ(facet_->getEngineId(), kEngine);
  Notices notices;
  facet_->addObserver(&notices);

  const uint32_t zoom = facet_->addAnimationData(Data(kMapAnimationTokenZoom, {{2, 12.0}, {8, 100.0}, {9, 80.0}}));
  // Without a target zoom the animation is still made (its zoom track
  // writes nothing).
  const uint32_t bare = facet_->addAnimationData(Data(kMapAnimationTokenZoom));
  const uint32_t unknown = facet_->addAnimationData(Data(2007));
  EXPECT_LT(zoom, bare);
  EXPECT_LT(bare, unknown);
  EXPECT_EQ(facet_->getPendingCount(), 3u);

  EXPECT_FALSE(facet_->processAnimationData(nullptr));
  EXPECT_TRUE(facet_->processAnimationData(&posture_));
  EXPECT_EQ(controller()->getPendingCount(), 2u);
  // Token 2007 has no kind: it stays pending frame after frame.
  EXPECT_TRUE(facet_->isPending(unknown));
  EXPECT_FALSE(facet_->processAnimationData(&posture_));
  EXPECT_TRUE(facet_->isPending(unknown));

  // The controller's next update starts them; the relay reports each as
  // added (operation 3, status 1) with the request's token and datum.
  controller()->update();
  ASSERT_GE(notices.list.size(), 2u);
  EXPECT_EQ(notices.list[0].getAnimationId(), zoom);
  EXPECT_EQ(notices.list[0].getOperation(), 3);
  EXPECT_EQ(notices.list[0].getStatus(), 1);
  EXPECT_EQ(notices.list[0].getToken(), kMapAnimationTokenZoom);
  EXPECT_EQ(notices.list[0].getUserData(), 77u);
  EXPECT_EQ(notices.list[0].getEngineId(), kEngine);
  EXPECT_EQ(notices.list[1].getAnimationId(), bare);

  // Removing a pending id drops it without a notice.
  const size_t before = notices.list.size();
  facet_->removeAnimationData(unknown);
  EXPECT_EQ(facet_->getPendingCount(), 0u);
  EXPECT_EQ(notices.list.size(), before);
  facet_->removeObserver(&notices);
}

TEST_F(MapAnimationsOperatorTest, RemovalByTimeKeepsLaterRequests) {
  Notices notices;
  facet_->addObserver(&notices);
  const uint32_t early = facet_->addAnimationData(Data(2007));
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  const uint64_t cut = static_cast<uint64_t>(qtk::WallClockMillis());
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  const uint32_t late = facet_->addAnimationData(Data(2007));

  facet_->removeAnimationsBefore(cut, 5);
  EXPECT_FALSE(facet_->isPending(early));
  EXPECT_TRUE(facet_->isPending(late));
  // The dropped request is told as removed by time: all removed (1),
  // status 5. The sequential manager adds its own summary (operation 1).
  bool told = false;
  for (const MapAnimationOperatorNotice& n : notices.list) {
    if (n.getAnimationId() == early) {
      told = true;
      EXPECT_EQ(n.getOperation(), 1);
      EXPECT_EQ(n.getStatus(), 5);
      EXPECT_EQ(n.getToken(), 2007);
    }
    EXPECT_NE(n.getAnimationId(), late);
  }
  EXPECT_TRUE(told);

  // Finishing drops the rest with notices of event type 4 (operation 2).
  notices.list.clear();
  facet_->finishAllAnimations(0);
  EXPECT_EQ(facet_->getPendingCount(), 0u);
  ASSERT_EQ(notices.list.size(), 1u);
  EXPECT_EQ(notices.list[0].getAnimationId(), late);
  EXPECT_EQ(notices.list[0].getOperation(), 2);
  EXPECT_EQ(notices.list[0].getStatus(), 5);
  facet_->removeObserver(&notices);
}

// A paused request stays pending; resumed, it becomes an animation. A
// running one pauses and resumes in the controller, and its observers hear
// statuses 7 and 8, which no observer takes for an end.
TEST_F(MapAnimationsOperatorTest, PausedRequestsWaitAndRunningOnesPauseInTheController) {
  Notices notices;
  facet_->addObserver(&notices);
  const uint32_t id = facet_->addAnimationData(Data(kMapAnimationTokenZoom, {{2, 12.0}}));
  facet_->pauseAnimationData(id, true);
  EXPECT_FALSE(facet_->processAnimationData(&posture_));
  EXPECT_TRUE(facet_->isPending(id));
  facet_->pauseAnimationData(id, false);
  EXPECT_TRUE(facet_->processAnimationData(&posture_));
  EXPECT_FALSE(facet_->isPending(id));
  controller()->update();
  notices.list.clear();

  facet_->pauseAnimationData(id, true);
  facet_->pauseAnimationData(id, false);
  ASSERT_EQ(2u, notices.list.size());
  EXPECT_EQ(id, notices.list[0].getAnimationId());
  EXPECT_EQ(kMapAnimEventPaused, notices.list[0].getStatus());
  EXPECT_EQ(kMapAnimEventResumed, notices.list[1].getStatus());
  // An id of neither kind tells nothing.
  facet_->pauseAnimationData(id + 1000, true);
  EXPECT_EQ(2u, notices.list.size());
  facet_->removeObserver(&notices);
}

TEST(MapAnimationNoticeRelayTest, EventTypesMapToOperationAndStatus) {
  const struct {
    int32_t type, operation, status;
  } table[] = {{1, 3, 1}, {2, 0, 3}, {3, 0, 0}, {4, 2, 5}, {5, 1, 5}, {6, 1, 5}, {7, 0, 7}, {8, 0, 8}, {0, 0, 0}};
  for (const auto& row : table) {
    MapAnimationEvent event;
    event.eventType = row.type;
    event.id = 9;
    event.token = 2004;
    event.trace = 3;
    event.elementType = 1;
    event.count = 4;
    event.userData = 11;
    const MapAnimationOperatorNotice n = MapAnimationNoticeRelay::NoticeOf(event, 42);
    EXPECT_EQ(n.getOperation(), row.operation) << row.type;
    EXPECT_EQ(n.getStatus(), row.status) << row.type;
    EXPECT_EQ(n.getAffected(), 4);
    EXPECT_EQ(n.getCountBefore(), 0);
    EXPECT_EQ(n.getCountAfter(), 0);
    EXPECT_EQ(n.getEngineId(), 42);
    EXPECT_EQ(n.getAnimationId(), 9u);
    EXPECT_EQ(n.getTrace(), 3);
    EXPECT_EQ(n.getReserved(), nullptr);
  }
}

TEST(MapAnimationsOperatorBareTest, WithoutAViewNothingIsCreated) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> facet = vitrel::MakeSmart<CMapAnimationsOperatorImpl>(nullptr);
  EXPECT_EQ(facet->getEngineId(), -1);
  facet->addAnimationData(Data(kMapAnimationTokenZoom, {{2, 10.0}}));
  EXPECT_EQ(facet->getPendingCount(), 1u);
  CMapPostureImpl posture;
  // No controller: the request waits.
  EXPECT_FALSE(facet->processAnimationData(&posture));
  EXPECT_EQ(facet->getPendingCount(), 1u);
  EXPECT_EQ(facet->getAnimationCount(), 0);
}

}  // namespace
}  // namespace veld
