// A view-side mediator and an item proxy over a real collision system (its
// thread not enabled, so passes run inside execute): the proxy's items
// collide, the delivery waits in the mediator's queue until the logic
// thread's step, and the results reach the overlay's items.
#include <gtest/gtest.h>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_item_proxy.h"
#include "collision/mediator/tests/mediator_test_support.h"

namespace veld {
namespace {

using collision::ICollisionItemPtr;
using collision::MapCollisionItem;
using collision::MapCollisionSystemImpl;
using testing::FakeCollisionView;
using testing::FakeOverlay;
using testing::FakeOverlayItem;

constexpr uint32_t kPassGroup = 1;
constexpr uint32_t kPassLayer = 2;

// Keeps the results it is handed on the logic thread.
class AppliedMediator : public CollisionBaseMediator {
 public:
  explicit AppliedMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {}
  ~AppliedMediator() override { leaveCollisionSystem(); }
  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource*) override { last = results; }
  ResultVector last;
};

// Point items at x = 100 + 10 * id: 20 x 20 boxes, so neighbours overlap.
class PointProxy : public CollisionItemProxy {
 public:
  using CollisionItemProxy::CollisionItemProxy;
  ICollisionItemPtr createCollisionItem(CollisionOverlaySource&, int32_t, const OverlayCollisionDefinition& d,
                                        int32_t id, bool& changed) override {
    ICollisionItemPtr item = vitrel::MakeSmart<MapCollisionItem>(collision::kTemplatePoint, 1u);
    item->setIdentity(d.groupId(), d.layerId(), static_cast<uint32_t>(id), -1, 0);
    item->setWorldPosition(100.0 + 10.0 * id, 100.0, 0.0);
    item->getPointData()->width = 20.0f;
    item->getPointData()->height = 20.0f;
    changed = true;
    return item;
  }
};

TEST(CollisionMediatorPassTest, ProxyItemsCollideAndTheirResultsReachTheOverlay) {
  FakeCollisionView view;
  view.mapState = 1500;
  AppliedMediator mediator(&view);
  MapCollisionSystemImpl system;
  system.addMediator(&mediator);
  auto calls = std::make_shared<collision::testing::ProjectionCalls>();
  collision::testing::CountingProxy projection(calls);
  system.setSystemProxy(&projection);

  FakeOverlay overlay;
  overlay.items = {FakeOverlayItem{1}, FakeOverlayItem{2}, FakeOverlayItem{9}};
  OverlayCollisionDefinition definition;
  definition.layer.groupId = kPassGroup;
  definition.layer.layerId = kPassLayer;
  definition.layer.collisionSets = 1;
  {
    PointProxy proxy(&mediator);
    std::vector<int32_t> touched;
    proxy.fillCollisionItem(overlay, definition, touched, 16.0f);
    ASSERT_EQ(3u, touched.size());
    ASSERT_EQ(3u, mediator.getCollisionItems().at(kPassGroup).at(kPassLayer).size());

    system.execute(collision::testing::viewParam(500, 500));
    // Queued on the collision side, not yet applied; the view was asked to
    // render.
    EXPECT_EQ(1u, mediator.pendingDeliveryCount());
    EXPECT_TRUE(mediator.last.empty());
    EXPECT_EQ(1, view.renders.load());

    bool busy = true;
    mediator.processPendingResults(nullptr, busy);
    EXPECT_FALSE(busy);
    ASSERT_EQ(3u, mediator.last.size());
    proxy.applyResults(overlay, mediator.last);
    // 1 and 2 overlap: exactly one of them stays; 9 is clear of both.
    ASSERT_EQ(3u, overlay.visibility.size());
    EXPECT_NE(overlay.visibility.at(1), overlay.visibility.at(2));
    EXPECT_TRUE(overlay.visibility.at(9));
  }
  // The proxy went: its items left the mediator.
  EXPECT_TRUE(mediator.getCollisionItems().at(kPassGroup).at(kPassLayer).empty());
  system.setSystemProxy(nullptr);
}

}  // namespace
}  // namespace veld
