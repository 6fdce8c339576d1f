/*
 * Runs a mediator, a labels manager and the fakes under two threads, one delivering collision
 * results and the other applying them. Labels are collected and registered before the second
 * thread starts, because the results refer to them by key. Deliveries then queue up in the
 * mediator while the main thread keeps draining them, and the totals are checked after the join
 * and one last drain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "collision/core/collision_system.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/collision/label/tests/label_collision_fakes.h"
#include "platform/tests/wait_until.h"

namespace label_collision_test {
namespace {

// A thread standing in for the collision thread delivers results (glyph
// prefetch, queueing) while the logic thread applies them to the labels and
// the labels manager: every delivery is applied, each label hands its glyphs
// over once, and nothing races (ThreadSanitizer).
TEST(LabelCollisionMediatorMtTest, DeliveriesWhileTheLogicThreadApplies) {
  constexpr uint64_t kLabels = 200;
  constexpr int kDeliveries = 400;
  // Declared before the mediator so that it is destroyed after it.
  veld::collision::MapCollisionSystemImpl system;
  FakeManagerHost managerHost;
  FakeViewHost view;
  veld::MapPreframeDataSource preframe;
  auto owned = std::make_unique<FakeCollector>();
  // Ownership moves into the manager below; this pointer stays usable for as long as the manager
  // lives.
  FakeCollector* collector = owned.get();
  veld::LabelsManager manager(&managerHost, std::move(owned));
  const int32_t rect[4] = {0, 0, kScreenSize, kScreenSize};
  manager.Viewport().SetScreenRect(rect, 0, 0);
  manager.Viewport().SetCurrentZoom(15.0f);
  manager.Viewport().SetLastRefreshZoom(15.0f);
  veld::LabelCollisionMediator mediator(&view, nullptr, std::make_unique<FakeServices>(&manager));
  system.addMediator(&mediator);
  mediator.onDefinitionHook();

  std::vector<FakeLabelRef> labels;
  for (uint64_t key = 1; key <= kLabels; ++key) {
    labels.push_back(MakeLabel(key));
    collector->next.emplace(key, veld::BaseLabelItemRef(labels.back().Get()));
  }
  // Collect first, then refresh: the refresh registers the labels the manager has just gathered.
  manager.ProcessAllGirdsLabels(false, true);
  mediator.refresh(&preframe);
  ASSERT_EQ(mediator.labelEntryCount(), kLabels);

  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread collisionThread([&] {
    started.store(true);
    for (int i = 0; i < kDeliveries; ++i) {
      std::vector<veld::collision::MapCollisionResult> results;
      for (uint64_t key = 1; key <= kLabels; ++key) {
        veld::collision::MapCollisionResult r;
        r.identity.groupId = veld::kLabelCollisionGroupId;
        r.identity.layerId = veld::kLabelLayerId;
        r.identity.itemId = key;
        // Each key is hidden in one delivery of three: key 1 is shown for i = 0 and 1 and hidden
        // for i = 2. Every label is therefore shown by the second delivery, and the last one, i =
        // 399, hides only the multiples of 3.
        r.shown = (key + static_cast<uint64_t>(i)) % 3 != 0;
        results.push_back(r);
      }
      mediator.onCollisionResult(results);
      if (i % 16 == 0) std::this_thread::yield();
    }
    done.store(true);
  });

  // Draining begins once the other thread is running, so the two loops can overlap.
  engine_test::WaitUntil([&] { return started.load(); });
  while (!done.load()) {
    bool busy = true;
    mediator.processPendingResults(&preframe, busy);
    std::this_thread::yield();
  }
  collisionThread.join();
  // Results queued after the loop's last drain but before done was seen are still waiting; without
  // this pass the pending count could be above zero.
  bool busy = true;
  mediator.processPendingResults(&preframe, busy);

  EXPECT_EQ(mediator.pendingDeliveryCount(), 0u);
  EXPECT_EQ(mediator.deliveryCount(), static_cast<uint64_t>(kDeliveries));
  // Each label was shown in about two thirds of the 400 deliveries, yet may hand its glyphs over
  // just once.
  for (const FakeLabelRef& label : labels) EXPECT_EQ(label->glyphHandOvers, 1) << label->key;
  EXPECT_FALSE(manager.GetShowKeys(0).empty());
}

}  // namespace
}  // namespace label_collision_test
